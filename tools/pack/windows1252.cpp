#include "tools/pack/windows1252.h"

#include <cstdio>

namespace {

// Unicode of the bytes 0x80 to 0x9F; 0 where Windows-1252 defines no character.
constexpr char32_t High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Reads one UTF-8 sequence at `pos`; false for bytes that are not UTF-8
// (stray continuation bytes, overlong forms, surrogates, beyond U+10FFFF).
bool DecodeOne(const std::string& text, std::size_t& pos, char32_t& codePoint) {
    unsigned char lead = static_cast<unsigned char>(text[pos]);
    int extra;
    char32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        ++pos;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, minimum = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, minimum = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return false;
    }
    if (pos + extra >= text.size()) return false;  // the sequence is cut off
    for (int i = 1; i <= extra; ++i) {
        unsigned char next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) return false;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return false;
    pos += extra + 1;
    return true;
}

int ByteFor(char32_t codePoint) {
    if (codePoint < 0x20 || codePoint == 0x7F) return -1;
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    if (codePoint >= 0xA0 && codePoint <= 0xFF) return static_cast<int>(codePoint);
    for (int i = 0; i < 32; ++i) {
        if (High[i] != 0 && High[i] == codePoint) return 0x80 + i;
    }
    return -1;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

bool Utf8ToWindows1252(const std::string& utf8, std::string& out, ConversionFailure* failure) {
    out.clear();
    std::size_t column = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        ++column;
        char32_t codePoint = 0;
        bool decoded = DecodeOne(utf8, pos, codePoint);
        int byte = decoded ? ByteFor(codePoint) : -1;
        if (byte < 0) {
            if (failure != nullptr) {
                failure->Column = column;
                failure->CodePoint = decoded ? codePoint : static_cast<unsigned char>(utf8[pos]);
                failure->InvalidUtf8 = !decoded;
            }
            return false;
        }
        out += static_cast<char>(byte);
    }
    return true;
}

std::string Windows1252ToUtf8(const std::string& text) {
    std::string out;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        char32_t codePoint = byte >= 0x80 && byte < 0xA0 && High[byte - 0x80] != 0 ? High[byte - 0x80] : byte;
        AppendUtf8(out, codePoint);
    }
    return out;
}

std::string CodePointName(char32_t codePoint) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
    return name;
}

std::string CharacterName(char32_t codePoint) {
    std::string name = "\"";
    AppendUtf8(name, codePoint);
    return name + "\" (" + CodePointName(codePoint) + ")";
}

std::string FoldCase1252(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 'a' && byte <= 'z') byte -= 0x20;
        else if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) byte -= 0x20;
        else if (byte == 0x9A || byte == 0x9C || byte == 0x9E) byte -= 0x10;
        else if (byte == 0xFF) byte = 0x9F;
        c = static_cast<char>(byte);
    }
    return out;
}
