// Taking back what an installation put on the machine, one file or folder at
// a time, each step in the transcript. Used by the uninstaller, and by the
// installer where it replaces or puts back an installation.
#pragma once

#include <windows.h>

#include <cstddef>

#include "common/install_log.h"

// Deletes a listed file. A read-only file is the product's all the same: the
// attribute is cleared first, and set again when the file stays (in use, no
// access). True when the file is gone (a missing file counts); else the
// system's error is left for GetLastError.
//
// With `folder` (a folder of ours with its trailing backslash), the file is
// reached level by level through handles (see by_handle.h), checked to be no
// link and to lie inside the folder's final path, and deleted through that
// very handle: no swap of a folder on the way can redirect it (the NT
// family; the Windows 95 family deletes by name after the path checks, see
// file_ops.h).
bool EraseFile(const char* file, const char* folder = nullptr);

// Removes a folder only when it is empty, never through a link. True when
// the folder is gone (a missing one counts), or goes at the next restart
// with the files in use it holds (pending_restart_win.h); a kept folder is
// noted with why.
bool RemoveFolderIfEmpty(const char* folder);

// Removes, deepest first and each only when empty, every folder below `base`
// (a folder with its trailing backslash) that a listed name passes through;
// with `only`, just those of the entries i where only[i] is true. A folder on
// a link, or below one, is never touched: each is reached level by level
// through handles and removed through its own.
void RemoveListedFolders(const char* base, const InstallLog& log, const bool* only);

// Removes the product folder `programDir` (with its trailing backslash) and
// the levels above it that belong to the product, `levels` in all, the
// product folder first (RemovableFolderLevels in common/removal.h): each by
// `removeLevel`, by default only when empty, and no further up than the
// first that stays.
using FolderRemoval = bool (*)(const char* folder);
void RemoveProductFolders(const char* programDir, unsigned levels, FolderRemoval removeLevel = RemoveFolderIfEmpty);

// Whether the shortcut file `link` points to a file inside `folder` (with
// its trailing backslash). A missing file, or one that is not a shortcut or
// does not record its target, does not.
bool ShortcutPointsInto(const wchar_t* link, const char* folder);

// What became of a shortcut asked to go.
enum class ShortcutFate { Missing, Deleted, NotOurs, Failed };

// Deletes the shortcut file `link` when it points to a file inside `folder`
// (with its trailing backslash). Where the system allows, it is reached
// through handles from the folder it lies in, and read and deleted through
// one handle: the shortcut checked is the one deleted.
ShortcutFate EraseShortcutInto(const wchar_t* link, const char* folder);

// The target of a shortcut file's bytes (ReadShortcutTarget) in UTF-8: a
// target recorded only in the ANSI code page is read in this system's.
bool ReadShortcutTargetUtf8(const unsigned char* bytes, std::size_t size, char (&target)[PathCapacity]);
