// The two shell folders both programs place and remove shortcuts in.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <cstddef>

#include "common/install_scope.h"
#include "common/win/wide_text.h"

// The current user's Start-menu "Programs" folder as stored under
// HKCU\...\Explorer\Shell Folders, in UTF-16, as stored (not expanded, no
// backslash added); empty when the key or the value is missing.
void GetProgramsFolder(wchar_t (&folder)[WidePathCapacity]);
// Another value of that key ("Local AppData", "AppData"), the same way.
// Read in UTF-16 on the NT family, in the ANSI code page on the Windows 95
// family.
void GetShellFolder(const wchar_t* value, wchar_t (&folder)[WidePathCapacity]);

// The product's Start-menu group, as both programs' runs find it:
// `programs` is the "Programs" folder with a backslash, `group` that, the
// log's group name and a backslash. Both stay empty when the "Programs"
// folder is unknown: a relative path would put shortcuts in the current
// folder, often the read-only distribution medium. The NT family reads the
// value as GetProgramsFolder does; the Windows 95 family through the
// registry layer (registry.h), where a value that is no string is fatal.
void LookUpGroupFolder(const char* groupName, wchar_t (&programs)[WidePathCapacity],
                       wchar_t (&group)[WidePathCapacity]);

// LookUpGroupFolder for the shortcuts of `scope`: the user's "Programs"
// folder as above, or the all-users Start menu's (CSIDL_COMMON_PROGRAMS,
// asked of the shell). Both stay empty when that folder is unknown.
void LookUpGroupFolderOf(ShortcutScope scope, const char* groupName, wchar_t (&programs)[WidePathCapacity],
                         wchar_t (&group)[WidePathCapacity]);

// The desktop folder of `scope` (CSIDL_DESKTOPDIRECTORY or
// CSIDL_COMMON_DESKTOPDIRECTORY), in UTF-8, without a backslash added;
// empty when unknown.
void GetDesktopFolderOf(ShortcutScope scope, char (&folder)[PathCapacity]);

// Whether the system has an all-users Start menu folder and desktop folder
// (the NT family; the Windows 95 family has neither).
bool HasCommonShortcutFolders();

// Tells the shell that the file `path` was made or deleted (SHCNE_CREATE,
// SHCNE_DELETE), or a folder's contents changed (SHCNE_UPDATEDIR), naming it
// in UTF-16 or in the ANSI code page; `flags` adds SHCNF_FLUSH.
void NotifyShell(LONG event, const wchar_t* path, UINT flags = 0);

// The file-system path of a special folder (a CSIDL), in UTF-8; empty when
// the folder has none or cannot be found.
void GetSpecialFolder(HWND owner, int csidl, char (&folder)[PathCapacity]);

// The file-system path of a shell item list (SHGetPathFromIDList), in UTF-8.
bool PathOfItemList(LPCITEMIDLIST list, char (&path)[PathCapacity]);

// Starts `file` (UTF-8) with the "runas" verb and `parameters` (UTF-8), for
// the process to be waited for: its handle, or null with the system's error
// in `error` (ERROR_CANCELLED when the user refused).
HANDLE StartAsAdministrator(const char* file, const char* parameters, DWORD& error);

// ShellExecute with the fixed verb `verb` on `file` (UTF-8) in `folder`
// (UTF-8; null for none), shown normally: its result (above 32 when done).
// A name with no exact form on the Windows 95 family is not found.
HINSTANCE OpenWithShell(HWND owner, const char* verb, const char* file, const char* folder);
