// The one way both programs open, read and write registry keys by name.
// - Every open asks for KEY_ALL_ACCESS, also where the caller only reads: a
//   key the user may read but not write counts as one that cannot be opened.
//   That is how the installer tells a machine-wide from a per-user install.
// - A missing value reads as empty text; REG_SZ and REG_EXPAND_SZ data are
//   taken as stored (not expanded) and cut at the first NUL; any other type
//   is a fatal error, as is a failed write.
#pragma once

#include <windows.h>

#include <cstddef>

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Opens an existing key; never creates one.
    bool OpenOnly(HKEY root, const char* path);
    // Opens the key, creating it and every missing key on its path.
    bool OpenOrCreate(HKEY root, const char* path);

    // Replaces `text` with the value's text, cut to capacity - 1 characters.
    void ReadString(const char* name, char* text, std::size_t capacity);
    template <std::size_t N> void ReadString(const char* name, char (&text)[N]) {
        ReadString(name, text, N);
    }

    // Writes a REG_SZ value, its terminating NUL counted.
    void WriteString(const char* name, const char* value);
    // Writes a REG_DWORD value.
    void WriteDword(const char* name, DWORD value);

    // Deletes a key with all its sub-keys: each sub-key before its parent,
    // the sub-keys of one key from the last to the first, the key itself
    // last. Keys are opened with full access; whatever cannot be opened or
    // deleted stays, silently.
    static void DeleteTree(HKEY root, const char* path);

private:
    void Close();

    HKEY key_ = nullptr;
};
