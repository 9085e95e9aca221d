// Names as Windows compares them: file, folder and key names match without
// regard to letter case.
#pragma once

#include <cstddef>

// The capital Windows compares a letter as: the simple uppercase mapping of
// the ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters; every
// other character stands for itself.
char32_t FoldCase(char32_t c);

// The next character of the UTF-8 text `text` (of `length` bytes) from
// `pos`, folded, and `pos` moved past it. A byte that is no UTF-8 stands for
// itself, as a value above every character (0x110000 + the byte), so that
// it matches nothing but the same byte.
char32_t NextFolded(const char* text, std::size_t length, std::size_t& pos);

// The order of two names, letter case aside, character by character; a name
// before a longer one it begins. Negative, 0 or positive.
int CompareFolded(const char* a, std::size_t aLength, const char* b, std::size_t bLength);

bool SameName(const char* a, const char* b);

// Whether `path` lies inside `folder` (a folder path with its trailing
// backslash), letter case aside. The folder itself is not inside itself.
bool IsInsideFolder(const char* path, const char* folder);

// Whether the first `length` bytes of `a` and `b` are the same name's.
bool SamePrefix(const char* a, const char* b, std::size_t length);
