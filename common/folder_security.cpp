#include "common/folder_security.h"

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Windows-1252 upper case to lower case: ASCII, the letters from 0xC0 to 0xDE
// but the multiplication sign, and the three pairs above 0x80.
unsigned char Lower(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) return static_cast<unsigned char>(u + 0x20);
    if (u == 0x8A || u == 0x8C || u == 0x8E) return static_cast<unsigned char>(u + 0x10);
    if (u == 0x9F) return 0xFF;
    return u;
}

// A part of a path that Windows takes as it is written: not empty, not only
// dots and blanks, no trailing dot or blank, no colon.
bool IsPlainPart(const char* part, std::size_t length) {
    if (length == 0) return false;
    bool onlyDots = true;
    for (std::size_t i = 0; i < length; ++i) {
        if (part[i] == ':') return false;
        if (part[i] != '.' && part[i] != ' ') onlyDots = false;
    }
    return !onlyDots && part[length - 1] != '.' && part[length - 1] != ' ';
}

// Whether every part of `path` up to its end (one trailing separator allowed)
// is plain. An empty path has no parts and answers false.
bool HasOnlyPlainParts(const char* path) {
    if (*path == '\0') return false;
    while (*path != '\0') {
        std::size_t length = 0;
        while (path[length] != '\0' && !IsSeparator(path[length])) ++length;
        if (!IsPlainPart(path, length)) return false;
        path += length;
        if (*path != '\0') ++path;
    }
    return true;
}

// The length of a usable protected folder without its trailing separators,
// or 0: it must be "X:\" followed by plain parts, so that an empty value or a
// drive's root never makes a whole drive count as protected.
std::size_t UsableLength(const char* root) {
    if (root == nullptr || root[0] == '\0' || root[1] != ':' || !IsSeparator(root[2])) return 0;
    if (!HasOnlyPlainParts(root + 3)) return 0;
    std::size_t length = 3;
    while (root[length] != '\0') ++length;
    while (IsSeparator(root[length - 1])) --length;
    return length;
}

bool IsBelow(const char* folder, const char* root) {
    std::size_t length = UsableLength(root);
    if (length == 0) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (IsSeparator(root[i]) ? !IsSeparator(folder[i]) : Lower(folder[i]) != Lower(root[i])) return false;
    }
    return IsSeparator(folder[length]) && HasOnlyPlainParts(folder + length + 1);
}

}  // namespace

bool IsBelowProtectedFolder(const char* folder, const char* const* protectedFolders, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (IsBelow(folder, protectedFolders[i])) return true;
    }
    return false;
}
