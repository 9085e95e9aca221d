// The welcome window's folder browser.
#pragma once

#include <windows.h>

#include "common/paths.h"

// The folder browser (SHBrowseForFolder) with the fixed title `title`
// (Windows-1252): the folder chosen, in UTF-8; false when none was. The
// browser's UTF-16 form on the NT family, its ANSI one on the Windows 95
// family.
bool BrowseForFolder(HWND owner, const char* title, char (&chosen)[PathCapacity]);
