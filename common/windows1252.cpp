#include "common/windows1252.h"

#include <cstdio>

#include "common/text_encoding.h"

namespace {

int ByteFor(char32_t codePoint) {
    if (codePoint < 0x20 || codePoint == 0x7F) return -1;
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    if (codePoint >= 0xA0 && codePoint <= 0xFF) return static_cast<int>(codePoint);
    for (int byte = 0x80; byte < 0xA0; ++byte) {
        char32_t defined = Windows1252CodePoint(static_cast<unsigned char>(byte));
        if (defined != static_cast<char32_t>(byte) && defined == codePoint) return byte;
    }
    return -1;
}

void AppendUtf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, EncodeUtf8(c, bytes));
}

}  // namespace

bool Utf8ToWindows1252(const std::string& utf8, std::string& out, ConversionFailure* failure) {
    out.clear();
    std::size_t column = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        ++column;
        char32_t codePoint = 0;
        bool decoded = DecodeUtf8(utf8.data(), utf8.size(), pos, codePoint);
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
    for (char c : text) AppendUtf8(out, Windows1252CodePoint(static_cast<unsigned char>(c)));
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
