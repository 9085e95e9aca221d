#include "common/win/wide_text.h"

#include "common/win/file_ops.h"
#include "common/win/run_time_call.h"

std::size_t WideLength(const wchar_t* text) {
    std::size_t length = 0;
    while (text[length] != L'\0') ++length;
    return length;
}

void ToWide(const char* text, wchar_t* wide, std::size_t capacity) {
    Utf8ToUtf16(text, wide, capacity);
}

void ToUtf8(const wchar_t* wide, char* text, std::size_t capacity) {
    Utf16ToUtf8(wide, text, capacity);
}

void Windows1252ToWide(const char* text, wchar_t* wide, std::size_t capacity) {
    std::size_t i = 0;
    for (; text[i] != '\0' && i + 1 < capacity; ++i) {
        wide[i] = static_cast<wchar_t>(Windows1252CodePoint(static_cast<unsigned char>(text[i])));
    }
    if (capacity > 0) wide[i] = L'\0';
}

bool ToAnsiExactly(const wchar_t* wide, char* ansi, std::size_t capacity) {
    ansi[0] = '\0';
    if (wide[0] == L'\0') return true;
    BOOL usedDefault = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, ansi, static_cast<int>(capacity),
                                    nullptr, &usedDefault);
    // The first Windows 95 knows no WC_NO_BEST_FIT_CHARS; the round trip
    // below refuses a best-fit character there.
    if (bytes == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        usedDefault = FALSE;
        bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, static_cast<int>(capacity), nullptr, &usedDefault);
    }
    wchar_t back[WidePathCapacity];
    bool exact = bytes > 0 && !usedDefault &&
                 MultiByteToWideChar(CP_ACP, 0, ansi, -1, back, WidePathCapacity) > 0;
    for (std::size_t i = 0; exact; ++i) {
        if (back[i] != wide[i]) exact = false;
        if (wide[i] == L'\0') break;
    }
    if (exact) return true;
    ansi[0] = '\0';
    return Refused(false);
}

bool ToAnsiExactly(const char* utf8, char* ansi, std::size_t capacity) {
    wchar_t wide[WidePathCapacity];
    ansi[0] = '\0';
    if (!Utf8ToUtf16(utf8, wide, WidePathCapacity)) return Refused(false);
    return ToAnsiExactly(wide, ansi, capacity);
}

void ToAnsiForShowing(const wchar_t* wide, char* ansi, std::size_t capacity) {
    int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, ansi, static_cast<int>(capacity), nullptr,
                                    nullptr);
    if (bytes == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, static_cast<int>(capacity), nullptr, nullptr);
    }
    if (bytes == 0 && capacity > 0) ansi[0] = '\0';
}

void ToAnsiForShowing(const char* utf8, char* ansi, std::size_t capacity) {
    static wchar_t wide[4096];
    Utf8ToUtf16(utf8, wide, 4096);
    ToAnsiForShowing(wide, ansi, capacity);
}

void AnsiToUtf8(const char* ansi, char* text, std::size_t capacity) {
    wchar_t wide[WidePathCapacity];
    text[0] = '\0';
    if (MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, WidePathCapacity) == 0) return;
    Utf16ToUtf8(wide, text, capacity);
}

WideName::WideName(const char* utf8) : Ok(Utf8ToUtf16(utf8, Text, WidePathCapacity)) {}

AnsiName::AnsiName(const char* utf8) : Ok(ToAnsiExactly(utf8, Text, sizeof Text)) {}

AnsiName::AnsiName(const wchar_t* wide) : Ok(ToAnsiExactly(wide, Text, sizeof Text)) {}

std::size_t WideFolderLength(const wchar_t* path) {
    std::size_t length = WideLength(path);
    while (length > 0 && path[length - 1] != L'\\') --length;
    return length;
}

bool AppendWide(wchar_t* dest, std::size_t capacity, const wchar_t* source) {
    std::size_t used = WideLength(dest);
    std::size_t length = WideLength(source);
    if (used + length >= capacity) return false;
    CopyMemory(dest + used, source, (length + 1) * sizeof(wchar_t));
    return true;
}

const char* ProgramCommandLine() {
    // The longest command line Windows passes: 32767 UTF-16 units.
    static char commandLine[Utf8BytesFor(32768)];
    static bool read = false;
    if (read) return commandLine;
    read = true;
    using CommandLineFunction = LPWSTR(WINAPI*)();
    auto wide = HasUnicodeFiles() ? FindCall<CommandLineFunction>("kernel32.dll", "GetCommandLineW") : nullptr;
    if (wide != nullptr) {
        Utf16ToUtf8(wide(), commandLine, sizeof commandLine);
    } else {
        // The Windows 95 family's is at most a few hundred bytes, each a
        // character of the ANSI code page or half of one.
        static wchar_t converted[4096];
        if (MultiByteToWideChar(CP_ACP, 0, GetCommandLineA(), -1, converted, 4096) > 0) {
            Utf16ToUtf8(converted, commandLine, sizeof commandLine);
        }
    }
    return commandLine;
}
