#include "common/paths.h"

#include <cstring>

std::size_t TextLength(const char* text) {
    return std::strlen(text);
}

bool CopyText(char* dest, std::size_t capacity, const char* source) {
    std::size_t n = std::strlen(source);
    if (n >= capacity) return false;
    std::memcpy(dest, source, n + 1);
    return true;
}

bool AppendText(char* dest, std::size_t capacity, const char* source) {
    std::size_t used = std::strlen(dest);
    std::size_t n = std::strlen(source);
    if (used + n >= capacity) return false;
    std::memcpy(dest + used, source, n + 1);
    return true;
}

bool AppendBackslash(char* dest, std::size_t capacity) {
    std::size_t used = std::strlen(dest);
    if (used == 0 || dest[used - 1] == '\\') return true;
    return AppendText(dest, capacity, "\\");
}

std::size_t FolderPartLength(const char* path) {
    std::size_t length = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '\\' || path[i] == ':') length = i + 1;
    }
    return length;
}

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// A component of dots and blanks only, with at least two dots.
bool ClimbsUp(const char* begin, const char* end) {
    int dots = 0;
    for (const char* p = begin; p != end; ++p) {
        if (*p == '.') ++dots;
        else if (*p != ' ') return false;
    }
    return dots >= 2;
}

}  // namespace

PathProblem CheckRelativePath(const char* path) {
    if (IsSeparator(path[0])) return PathProblem::Rooted;
    if (std::strchr(path, ':') != nullptr) return PathProblem::Colon;
    const char* component = path;
    for (const char* p = path;; ++p) {
        if (*p == '\0' || IsSeparator(*p)) {
            if (ClimbsUp(component, p)) return PathProblem::ParentComponent;
            if (*p == '\0') return PathProblem::None;
            component = p + 1;
        }
    }
}
