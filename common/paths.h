// Bounded text and path helpers shared by both programs. Every buffer is a
// fixed array; nothing is ever written past its end: an operation that does
// not fit leaves the buffer as it was and reports false.
#pragma once

#include <cstddef>

// Room for a Windows path of MAX_PATH characters with its terminating zero.
inline constexpr std::size_t PathCapacity = 260;

std::size_t TextLength(const char* text);

// Replaces `dest` with `source`.
bool CopyText(char* dest, std::size_t capacity, const char* source);
template <std::size_t N> bool CopyText(char (&dest)[N], const char* source) {
    return CopyText(dest, N, source);
}

// Appends `source` to the zero-terminated text in `dest`.
bool AppendText(char* dest, std::size_t capacity, const char* source);
template <std::size_t N> bool AppendText(char (&dest)[N], const char* source) {
    return AppendText(dest, N, source);
}

// Appends a backslash when the text is not empty and does not already end
// with one: the form in which every folder path of the kit is kept.
bool AppendBackslash(char* dest, std::size_t capacity);
template <std::size_t N> bool AppendBackslash(char (&dest)[N]) {
    return AppendBackslash(dest, N);
}

// Length of the folder part of a path: everything up to and including its
// last backslash or colon; 0 when it has neither.
std::size_t FolderPartLength(const char* path);

// Why a name from Install.log could reach outside the folder it is meant for.
enum class PathProblem {
    None,
    Rooted,          // begins with a backslash or slash: the drive's root or a UNC path
    Colon,           // a drive ("C:x") or an alternate data stream ("x:y")
    ParentComponent, // a component that Windows reads as ".."
};

// Checks a relative name (a file name, a group name, a shortcut caption) that
// is appended to a folder. Windows strips trailing dots and blanks from each
// component, so "..", ". ." and "... " all climb a level; any component made
// of dots and blanks only, with two dots or more, is refused.
PathProblem CheckRelativePath(const char* path);
