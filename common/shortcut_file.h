// What a shortcut file (.lnk) on the machine says about itself: where it
// points, and so whose it is.
#pragma once

#include <cstddef>

// How a shortcut file recorded its target: in UTF-16 (given here in UTF-8),
// or only in the ANSI code page of the machine that made it (given as
// recorded, for the Windows side to convert).
enum class ShortcutTextForm { Utf8, AnsiCodePage };

// The target path of a shortcut file (the Shell Link format): the local base
// path and common suffix of its link information, their UTF-16 forms where
// the file has them. False when the file is not a shortcut or does not
// record a local path; then nobody can tell where it points, and a removal
// leaves it alone.
bool ReadShortcutTarget(const unsigned char* bytes, std::size_t size, char* target, std::size_t capacity,
                        ShortcutTextForm* form = nullptr);

// Where a shortcut file's item ID list lies: `offset` and `length` of its
// items with the terminating empty one, each item inside the file. False
// when it has none or it is damaged. The shell reads the list's names in
// UTF-16 where the link information holds only the ANSI code page's.
bool FindShortcutIdList(const unsigned char* bytes, std::size_t size, std::size_t& offset, std::size_t& length);

// The working folder a shortcut file records (its string data), in UTF-8;
// false when it records none, or records it in the ANSI code page only.
bool ReadShortcutWorkingFolder(const unsigned char* bytes, std::size_t size, char* folder, std::size_t capacity);

// Where a target recorded in the ANSI code page of some system
// (`recorded`) lies inside `folder` (UTF-8, with its trailing backslash) as
// that code page could spell it: every ASCII character the same, letter case
// aside; every other character of the folder one byte beyond ASCII, or "?"
// (what a code page puts in the place of a letter: its own letter of that
// byte, or its default character). The length in bytes of the folder's part
// of `recorded`, or 0 when it does not follow the folder.
std::size_t AnsiPathFollowsFolder(const char* recorded, const char* folder);

// Whose a shortcut file is that lies where the install makes one of its own.
enum class ShortcutOwner {
    Nobody,           // there is no file of that name: the run makes it
    Product,          // it points into the product folder: this product's, made again
    OldInstallation,  // it points into the folder of the earlier installation of this
                      // product that the run replaces: made again, pointing into the new one
    Others,           // it points elsewhere, or nobody can tell where: never touched
};

// `target` is where the shortcut points, empty when it cannot be read;
// `productDir` and `oldDir` are folders with their trailing backslash, and
// `oldDir` is empty when the run replaces no installation in another folder
// (the one the product's own Uninstall entry named).
ShortcutOwner WhoseShortcut(bool exists, const char* target, const char* productDir, const char* oldDir);
