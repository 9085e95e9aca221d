// Text conversions of the packaging tool, on the table and the decoder of
// text_encoding.h. A person writes the description in UTF-8 and Linux file
// names are UTF-8; Install.log holds Windows-1252 bytes. One place converts,
// and tells exactly which character cannot be converted.
#pragma once

#include <cstddef>
#include <string>

struct ConversionFailure {
    std::size_t Column = 0;     // 1-based character (not byte) position in the text
    char32_t CodePoint = 0;     // the character that has no Windows-1252 byte
    bool InvalidUtf8 = false;   // the bytes at Column are no UTF-8 at all
};

// Converts UTF-8 text to Windows-1252. Control characters (below 0x20, 0x7F
// and 0x80 to 0x9F) have no place in any text of the log and count as not
// convertible. Returns false and fills `failure` at the first character that
// cannot be converted.
bool Utf8ToWindows1252(const std::string& utf8, std::string& out, ConversionFailure* failure);

// Windows-1252 bytes as UTF-8, for messages on a terminal.
std::string Windows1252ToUtf8(const std::string& text);

// "U+00E9"
std::string CodePointName(char32_t codePoint);

// The character itself in double quotes and its code: "é" (U+00E9).
std::string CharacterName(char32_t codePoint);

// Upper-cases the letters of Windows-1252 text as Windows compares file names:
// a-z, the accented letters and the four letters of 0x8A to 0x9F.
std::string FoldCase1252(const std::string& text);
