// The two shell folders both programs place and remove shortcuts in.
#pragma once

#include <windows.h>

#include <cstddef>

#include "common/win/wide_text.h"

// The current user's Start-menu "Programs" folder as stored under
// HKCU\...\Explorer\Shell Folders, in UTF-16, as stored (not expanded, no
// backslash added); empty when the key or the value is missing.
void GetProgramsFolder(wchar_t (&folder)[WidePathCapacity]);
// Another value of that key ("Local AppData", "AppData"), the same way.
void GetShellFolder(const wchar_t* value, wchar_t (&folder)[WidePathCapacity]);

// The file-system path of a special folder (a CSIDL); empty when the folder
// has none or cannot be found.
void GetSpecialFolder(HWND owner, int csidl, char (&folder)[MAX_PATH]);
