// The Windows side of the text model (common/text_encoding.h): the programs
// hold UTF-8; the NT family's calls take UTF-16, converted here at the call;
// the Windows 95 family's calls take the ANSI code page, converted exactly or
// not at all.
#pragma once

#include <windows.h>

#include <cstddef>

#include "common/paths.h"
#include "common/text_encoding.h"

// Room for the longest paths the programs build in UTF-16.
inline constexpr std::size_t WidePathCapacity = 1024;

// The number of characters before the terminating NUL: lstrlenW is one of
// the calls the Windows 95 family may leave unimplemented.
std::size_t WideLength(const wchar_t* text);

// UTF-8 to UTF-16. A text that is not UTF-8 or does not fit gives an empty
// one, which every call refuses as a name: never another name.
void ToWide(const char* text, wchar_t* wide, std::size_t capacity);
template <std::size_t N> void ToWide(const char* text, wchar_t (&wide)[N]) {
    ToWide(text, wide, N);
}

// UTF-16 to UTF-8; empty when it does not fit.
void ToUtf8(const wchar_t* wide, char* text, std::size_t capacity);
template <std::size_t N> void ToUtf8(const wchar_t* wide, char (&text)[N]) {
    ToUtf8(wide, text, N);
}

// A Windows-1252 text (texts.h) in UTF-16, for the window and box calls.
void Windows1252ToWide(const char* text, wchar_t* wide, std::size_t capacity);

// The Windows 95 family's form of a text: UTF-16 into the ANSI code page
// with no best-fit character, refused when the system had to put its default
// character anywhere or when converting back does not give the same text.
// "Dvořák" on a Windows-1252 system is refused, never "Dvorak". False, with
// `ansi` empty and the error ERROR_NO_UNICODE_TRANSLATION, when refused.
bool ToAnsiExactly(const wchar_t* wide, char* ansi, std::size_t capacity);
bool ToAnsiExactly(const char* utf8, char* ansi, std::size_t capacity);

// A text to be shown by the Windows 95 family (a box, a field): in the ANSI
// code page, a character it lacks as its default character, never as a
// similar one.
void ToAnsiForShowing(const wchar_t* wide, char* ansi, std::size_t capacity);
void ToAnsiForShowing(const char* utf8, char* ansi, std::size_t capacity);

// What a call of the Windows 95 family gave, in the ANSI code page, as UTF-8.
void AnsiToUtf8(const char* ansi, char* text, std::size_t capacity);
template <std::size_t N> void AnsiToUtf8(const char* ansi, char (&text)[N]) {
    AnsiToUtf8(ansi, text, N);
}

// The program's command line in UTF-8: GetCommandLineW on the NT family,
// GetCommandLineA in the ANSI code page on the Windows 95 family. Read once.
const char* ProgramCommandLine();

// A name for one call, in the form the running family takes. `Ok` is false
// (and the text empty) when the name has no such form; the caller's call
// then fails with ERROR_NO_UNICODE_TRANSLATION (Refused).
struct WideName {
    explicit WideName(const char* utf8);
    wchar_t Text[WidePathCapacity];
    bool Ok;
};
struct AnsiName {
    explicit AnsiName(const char* utf8);
    explicit AnsiName(const wchar_t* wide);
    // A double-byte code page takes up to two bytes for a UTF-16 unit.
    char Text[2 * WidePathCapacity];
    bool Ok;
};

// Sets ERROR_NO_UNICODE_TRANSLATION and answers `failed`: a name that has no
// exact form for the call.
template <typename Result> Result Refused(Result failed) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return failed;
}

// Bounded appending and the folder rule of the single-byte helpers.
bool AppendWide(wchar_t* dest, std::size_t capacity, const wchar_t* source);
template <std::size_t N> bool AppendWide(wchar_t (&dest)[N], const wchar_t* source) {
    return AppendWide(dest, N, source);
}
template <std::size_t N> bool AppendWide(wchar_t (&dest)[N], const char* source) {
    wchar_t wide[WidePathCapacity];
    ToWide(source, wide);
    return AppendWide(dest, N, wide);
}
// The length of a path's folder part: up to and including its last
// backslash; 0 when it has none.
std::size_t WideFolderLength(const wchar_t* path);

template <std::size_t N> bool AppendWideBackslash(wchar_t (&dest)[N]) {
    std::size_t length = WideLength(dest);
    if (length == 0 || dest[length - 1] == L'\\') return true;
    return AppendWide(dest, N, L"\\");
}
