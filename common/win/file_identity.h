// Whether two paths name the very same file, whatever their spelling (case,
// short names, a folder reached twice): same volume and same file index.
#pragma once

#include <windows.h>

bool IsSameFile(HANDLE file, const char* otherPath);
bool IsSameFile(const char* path, const char* otherPath);

// A junction or a symbolic link: removing through it would reach elsewhere.
bool IsReparsePoint(const char* path);
