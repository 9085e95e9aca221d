// Whether two paths name the very same file, whatever their spelling (case,
// short names, a folder reached twice): same volume and same file index.
#pragma once

#include <windows.h>

#include <cstddef>

bool IsSameFile(HANDLE file, const char* otherPath);
bool IsSameFile(const char* path, const char* otherPath);

// A junction or a symbolic link: removing through it would reach elsewhere.
bool IsReparsePoint(const char* path);

// Whether a folder (named without its trailing backslash) is a junction or a
// symbolic link: a reparse point whose tag makes it stand for another name,
// or one whose tag the system does not tell (Wine shows a Unix link so). A
// folder that is a reparse point of another kind, such as a cloud
// placeholder (a desktop kept by OneDrive), is a folder of its own.
bool IsLinkedFolder(const wchar_t* folder);

// Whether a path, below its first `insideFrom` characters (a folder of ours
// with its trailing backslash), passes through a junction or a symbolic link
// that already exists: every folder component, split at backslashes and
// slashes alike, and with `includeLast` the final component too.
bool PassesReparsePoint(const char* path, std::size_t insideFrom, bool includeLast);

// Whether writing to `path` would land outside the folder of ours that its
// first `insideFrom` characters name: a junction or a symbolic link in a
// folder component, or an existing file that is a link. Links that do not
// show in the attributes (Wine's symbolic links to files) are caught by the
// existing file's final path, where the system can tell it (Vista onwards).
bool LeadsOutside(const char* path, std::size_t insideFrom);
