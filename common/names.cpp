#include "common/names.h"

#include "common/text_encoding.h"

#include <cstring>

namespace {

// Pairs in which the capital comes first at an even code point: most of
// Latin Extended-A, the Greek archaic letters and the Cyrillic additions.
bool InEvenPairs(char32_t c) {
    return (c >= 0x0100 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177) || (c >= 0x03D8 && c <= 0x03EF) ||
           (c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF) || (c >= 0x04D0 && c <= 0x052F);
}

// Pairs in which the capital comes first at an odd code point.
bool InOddPairs(char32_t c) {
    return (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E) || (c >= 0x04C1 && c <= 0x04CE);
}

struct Single {
    char32_t Small;
    char32_t Capital;
};

// The letters whose capital lies elsewhere.
constexpr Single Singles[] = {
    {0x00B5, 0x039C},  // micro sign: Greek capital mu
    {0x00FF, 0x0178},  // y with diaeresis
    {0x0131, 0x0049},  // dotless i
    {0x017F, 0x0053},  // long s
    {0x0371, 0x0370}, {0x0373, 0x0372}, {0x0377, 0x0376},
    {0x037B, 0x03FD}, {0x037C, 0x03FE}, {0x037D, 0x03FF},
    {0x03AC, 0x0386},  // alpha with tonos
    {0x03AD, 0x0388}, {0x03AE, 0x0389}, {0x03AF, 0x038A},
    {0x03C2, 0x03A3},  // final sigma
    {0x03CC, 0x038C}, {0x03CD, 0x038E}, {0x03CE, 0x038F},
    {0x03D0, 0x0392}, {0x03D1, 0x0398}, {0x03D5, 0x03A6}, {0x03D6, 0x03A0}, {0x03D7, 0x03CF},
    {0x03F0, 0x039A}, {0x03F1, 0x03A1}, {0x03F2, 0x03F9}, {0x03F3, 0x037F}, {0x03F5, 0x0395},
    {0x03F8, 0x03F7}, {0x03FB, 0x03FA},
    {0x04CF, 0x04C0},  // Cyrillic palochka
};

}  // namespace

char32_t FoldCase(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c >= 0x03B1 && c <= 0x03CB && c != 0x03C2) return c - 0x20;  // Greek alpha to upsilon with dialytika
    if (c >= 0x0430 && c <= 0x044F) return c - 0x20;                  // Cyrillic a to ya
    if (c >= 0x0450 && c <= 0x045F) return c - 0x50;                  // Cyrillic ie with grave to dzhe
    // Before the pairs: the dotless i lies among them but is no pair's.
    for (const Single& single : Singles) {
        if (single.Small == c) return single.Capital;
    }
    if (InEvenPairs(c)) return c & ~static_cast<char32_t>(1);
    if (InOddPairs(c)) return (c & 1) != 0 ? c : c - 1;
    return c;
}

char32_t NextFolded(const char* text, std::size_t length, std::size_t& pos) {
    char32_t c = 0;
    if (DecodeUtf8(text, length, pos, c)) return FoldCase(c);
    return 0x110000 + static_cast<unsigned char>(text[pos++]);
}

int CompareFolded(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < aLength && j < bLength) {
        char32_t aKey = NextFolded(a, aLength, i);
        char32_t bKey = NextFolded(b, bLength, j);
        if (aKey != bKey) return aKey < bKey ? -1 : 1;
    }
    if (i < aLength) return 1;
    if (j < bLength) return -1;
    return 0;
}

bool SamePrefix(const char* a, const char* b, std::size_t length) {
    return CompareFolded(a, length, b, length) == 0;
}

bool SameName(const char* a, const char* b) {
    return CompareFolded(a, std::strlen(a), b, std::strlen(b)) == 0;
}

bool IsInsideFolder(const char* path, const char* folder) {
    std::size_t folderLength = std::strlen(folder);
    if (folderLength == 0 || folder[folderLength - 1] != '\\') return false;
    // Character by character, as the folder's name may take other bytes in
    // the path's letter case (a long s is one byte as a capital).
    std::size_t pathLength = std::strlen(path);
    std::size_t i = 0;
    std::size_t j = 0;
    while (j < folderLength) {
        if (i >= pathLength || NextFolded(path, pathLength, i) != NextFolded(folder, folderLength, j)) return false;
    }
    return i < pathLength;
}
