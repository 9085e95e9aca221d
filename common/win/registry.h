// The one way both programs open, read and write registry keys by name.
// - Every open asks for KEY_ALL_ACCESS, also where the caller only reads: a
//   key the user may read but not write counts as one that cannot be opened.
//   That is how the installer tells a machine-wide from a per-user install.
// - A missing value reads as empty text; REG_SZ and REG_EXPAND_SZ data are
//   taken as stored (not expanded) and cut at the first NUL; any other type
//   is a fatal error, as is a failed write.
// - Names and text are UTF-8: in UTF-16 on the NT family, in the ANSI code
//   page on the Windows 95 family, where a name or a value that has no exact
//   form there is not written (a write fails) and not found (an open fails).
#pragma once

#include <windows.h>

#include <cstddef>

#include "common/text_encoding.h"

// A key's name holds at most 255 characters.
inline constexpr std::size_t SubKeyNameCapacity = Utf8BytesFor(255) + 1;

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Opens an existing key; never creates one.
    bool OpenOnly(HKEY root, const char* path);
    // Opens an existing key to read it only: for the machine's keys, which a
    // standard user may read but not change.
    bool OpenToRead(HKEY root, const char* path);
    // Opens the key, creating it and every missing key on its path.
    bool OpenOrCreate(HKEY root, const char* path);

    // Replaces `text` with the value's text, cut at a character to fit.
    void ReadString(const char* name, char* text, std::size_t capacity);
    template <std::size_t N> void ReadString(const char* name, char (&text)[N]) {
        ReadString(name, text, N);
    }

    // Reads a value of another program's key, which may hold anything: false
    // (and empty text) when it is missing or not text, never a fatal error.
    bool ReadText(const char* name, char* text, std::size_t capacity);
    template <std::size_t N> bool ReadText(const char* name, char (&text)[N]) {
        return ReadText(name, text, N);
    }

    // Reads a REG_DWORD value of another program's key: false when it is
    // missing or of another type, never a fatal error.
    bool ReadNumber(const char* name, DWORD& number);

    // The name of sub-key `index`; false past the last.
    bool SubKeyName(DWORD index, char (&name)[SubKeyNameCapacity]);

    // The open key, for reading a value of a type the rules above do not cover.
    HKEY Handle() const { return key_; }

    // Deletes a value; a missing one is no failure.
    void DeleteValue(const char* name);

    // Writes a REG_SZ value, its terminating NUL counted.
    void WriteString(const char* name, const char* value);
    // Writes a REG_DWORD value.
    void WriteDword(const char* name, DWORD value);

    // Deletes a key that has no sub-key; one with sub-keys stays, silently.
    static bool DeleteIfNoSubKeys(HKEY root, const char* path);
    // Deletes a key that holds neither a sub-key nor a value.
    static bool DeleteIfEmpty(HKEY root, const char* path);

private:
    void Close();

    HKEY key_ = nullptr;
};
