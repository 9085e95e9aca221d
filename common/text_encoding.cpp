#include "common/text_encoding.h"

namespace {

// Unicode of the bytes 0x80 to 0x9F; 0 where Windows-1252 defines no character.
constexpr char16_t High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The bytes of the UTF-8 form of `length` Windows-1252 bytes.
std::size_t Utf8SizeOf1252(const char* text, std::size_t length) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = Windows1252CodePoint(static_cast<unsigned char>(text[i]));
        size += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
    return size;
}

}  // namespace

bool DecodeUtf8(const char* text, std::size_t length, std::size_t& pos, char32_t& codePoint) {
    if (pos >= length) return false;
    unsigned char lead = static_cast<unsigned char>(text[pos]);
    std::size_t extra;
    char32_t minimum;
    char32_t value;
    if (lead < 0x80) {
        codePoint = lead;
        ++pos;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, minimum = 0x80, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, minimum = 0x800, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, minimum = 0x10000, value = lead & 0x07;
    } else {
        return false;
    }
    if (extra >= length - pos) return false;  // the sequence is cut off
    for (std::size_t i = 1; i <= extra; ++i) {
        unsigned char next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    codePoint = value;
    pos += extra + 1;
    return true;
}

std::size_t EncodeUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

char32_t Windows1252CodePoint(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0 && High[byte - 0x80] != 0) return High[byte - 0x80];
    return byte;
}

bool AppendWindows1252Bytes(char* dest, std::size_t capacity, const char* text, std::size_t length) {
    std::size_t used = 0;
    while (used < capacity && dest[used] != '\0') ++used;
    if (used >= capacity || Utf8SizeOf1252(text, length) >= capacity - used) return false;
    for (std::size_t i = 0; i < length; ++i) {
        used += EncodeUtf8(Windows1252CodePoint(static_cast<unsigned char>(text[i])), dest + used);
    }
    dest[used] = '\0';
    return true;
}

bool AppendWindows1252(char* dest, std::size_t capacity, const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    return AppendWindows1252Bytes(dest, capacity, text, length);
}

bool CopyWindows1252(char* dest, std::size_t capacity, const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    // Measured first, so that a text that does not fit leaves `dest` as it was.
    if (Utf8SizeOf1252(text, length) >= capacity) return false;
    dest[0] = '\0';
    return AppendWindows1252Bytes(dest, capacity, text, length);
}

std::size_t Utf16LengthOf(const char* text, std::size_t length) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < length;) {
        char32_t c = 0;
        if (DecodeUtf8(text, length, pos, c)) {
            units += c >= 0x10000 ? 2 : 1;
        } else {
            ++units;
            ++pos;
        }
    }
    return units;
}

std::size_t Utf16Length(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    return Utf16LengthOf(text, length);
}

void CutToFit(char* text, std::size_t capacity) {
    if (capacity == 0) return;
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    for (std::size_t pos = 0; pos < length;) {
        std::size_t start = pos;
        char32_t c = 0;
        if (!DecodeUtf8(text, length, pos, c)) pos = start + 1;
        if (pos > capacity - 1) {
            text[start] = '\0';
            return;
        }
    }
}

void CutToUnits(char* text, std::size_t units) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    std::size_t counted = 0;
    for (std::size_t pos = 0; pos < length;) {
        std::size_t start = pos;
        char32_t c = 0;
        std::size_t size = DecodeUtf8(text, length, pos, c) && c >= 0x10000 ? 2 : 1;
        if (pos == start) ++pos;
        if (counted + size > units) {
            text[start] = '\0';
            return;
        }
        counted += size;
    }
}
