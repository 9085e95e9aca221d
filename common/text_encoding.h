// The text model of the kit. Inside both programs and the core every `char`
// text is UTF-8: paths, the names read from a log, registry values, the
// journal and the transcript. Text changes form only at the edges:
//
// - Install.log, an installed log and the stamp hold Windows-1252 bytes on
//   disk, whatever the system's code page; they become UTF-8 once, when read,
//   through the table here (never through the system's code page).
// - The fixed texts of texts.h are Windows-1252 bytes in the binaries; they
//   become UTF-8 where they join a message, or UTF-16 where they are shown.
// - The NT family's calls take UTF-16 (common/win/system_text.h); the Windows
//   95 family's take the ANSI code page, converted from UTF-16 exactly or not
//   at all.
//
// Everything here is bounded and portable: no <windows.h>, no allocation.
#pragma once

#include <cstddef>

// Reads the UTF-8 sequence at text[pos], never past text[length - 1]. Strict:
// stray continuation bytes, overlong forms, surrogates, values beyond
// U+10FFFF and sequences cut off by `length` are refused, `pos` unchanged.
bool DecodeUtf8(const char* text, std::size_t length, std::size_t& pos, char32_t& codePoint);

// Writes `codePoint` as UTF-8 into `out` (room for 4 bytes); the bytes written.
std::size_t EncodeUtf8(char32_t codePoint, char* out);

// The Unicode character of a Windows-1252 byte. The five bytes Windows-1252
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for U+0081 and so
// on, as Windows' own conversion gives them.
char32_t Windows1252CodePoint(unsigned char byte);

// Appends the Windows-1252 text `text` to the zero-terminated UTF-8 text in
// `dest`. False, `dest` as it was, when it does not fit.
bool AppendWindows1252(char* dest, std::size_t capacity, const char* text);
template <std::size_t N> bool AppendWindows1252(char (&dest)[N], const char* text) {
    return AppendWindows1252(dest, N, text);
}
// The same over the first `length` bytes of `text`, which may hold zeros.
bool AppendWindows1252Bytes(char* dest, std::size_t capacity, const char* text, std::size_t length);

// Replaces `dest` with the Windows-1252 text `text` in UTF-8.
bool CopyWindows1252(char* dest, std::size_t capacity, const char* text);
template <std::size_t N> bool CopyWindows1252(char (&dest)[N], const char* text) {
    return CopyWindows1252(dest, N, text);
}

// The bytes of the longest UTF-8 form of a text of `units` UTF-16 units:
// three bytes for each (a character beyond U+FFFF takes two units and four
// bytes). A buffer that must hold a path at Windows' limit counts with it.
inline constexpr std::size_t Utf8BytesFor(std::size_t units) {
    return 3 * units;
}

// How many UTF-16 units Windows counts in the UTF-8 text: what MAX_PATH and
// every other length limit of Windows is measured in. A byte that is no
// UTF-8 counts as one unit (the conversion makes it U+FFFD).
std::size_t Utf16Length(const char* text);
std::size_t Utf16LengthOf(const char* text, std::size_t length);

// Cuts the UTF-8 text at a character so that it fits `capacity` bytes with
// its terminating zero; a text that fits stays whole.
void CutToFit(char* text, std::size_t capacity);
// Cuts it after at most `units` UTF-16 units, at a character.
void CutToUnits(char* text, std::size_t units);

// UTF-8 to UTF-16 into `out` (`capacity` units with the terminating zero).
// False, with `out` empty, when the text is not UTF-8 or does not fit: a
// path is never given to the system altered. `Unit` is char16_t in the
// portable core and wchar_t on Windows.
template <typename Unit> bool Utf8ToUtf16(const char* text, Unit* out, std::size_t capacity) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    std::size_t used = 0;
    for (std::size_t pos = 0; pos < length;) {
        char32_t c = 0;
        if (!DecodeUtf8(text, length, pos, c)) break;
        std::size_t units = c >= 0x10000 ? 2 : 1;
        if (used + units >= capacity) break;
        if (units == 2) {
            c -= 0x10000;
            out[used++] = static_cast<Unit>(0xD800 + (c >> 10));
            out[used++] = static_cast<Unit>(0xDC00 + (c & 0x3FF));
        } else {
            out[used++] = static_cast<Unit>(c);
        }
        if (pos == length) {
            out[used] = 0;
            return true;
        }
    }
    if (capacity > 0) out[0] = 0;
    return length == 0 && capacity > 0;
}

// UTF-16 to UTF-8 into `out` (`capacity` bytes with the terminating zero).
// A surrogate without its partner, which Windows allows in a name, becomes
// U+FFFD. False, with `out` empty, when it does not fit.
template <typename Unit> bool Utf16ToUtf8(const Unit* text, char* out, std::size_t capacity) {
    std::size_t used = 0;
    for (std::size_t i = 0; text[i] != 0; ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && static_cast<char16_t>(text[i + 1]) >= 0xDC00 &&
            static_cast<char16_t>(text[i + 1]) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        char bytes[4];
        std::size_t count = EncodeUtf8(c, bytes);
        if (used + count >= capacity) {
            if (capacity > 0) out[0] = '\0';
            return false;
        }
        for (std::size_t k = 0; k < count; ++k) out[used++] = bytes[k];
    }
    if (capacity == 0) return false;
    out[used] = '\0';
    return true;
}
