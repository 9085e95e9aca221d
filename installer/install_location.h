// Where the product goes and how the system learns to remove it.
#pragma once

#include "common/paths.h"

// Decides between a machine-wide and a per-user install and gives the base
// folder under which the product folder is proposed, ending with a backslash
// unless empty:
// - HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion opens with full access:
//   its ProgramFilesDir; PerUserInstall false;
// - else HKCU\Volatile Environment opens with full access: its APPDATA;
//   PerUserInstall true;
// - else "c:\programs\" and PerUserInstall stays false.
// A value that is missing gives an empty base folder. A value longer than a
// path is given cut to a path's length, which the loader refuses as leaving
// no room; WholeBaseFolder keeps it whole.
void FindBaseFolder(char (&baseFolder)[PathCapacity]);

// The registry value FindBaseFolder read ("ProgramFilesDir", "APPDATA"), so
// that a message can name it; null when neither key opened and the kit's own
// default was taken.
const char* BaseFolderValueName();
// The base folder as the value gave it, with its final backslash.
const char* WholeBaseFolder();

// Registers the product in the system's list of installed programs: the key
// Uninstall\<FolderName> with DisplayName and UninstallString (see
// uninstall_entry.h), under HKEY_LOCAL_MACHINE with the uninstaller in the
// Windows folder, or per-user under HKEY_CURRENT_USER with the uninstaller in
// the product folder. A failed write is fatal. A log
// whose FolderName is empty names no entry of its own, so nothing is written.
void WriteUninstallEntry(const char* uninstallerFileName, const char* targetDir);

// Takes back an entry written by this run whose uninstaller could never run.
void RemoveUninstallEntry();

// The rest of what the system's list of installed programs shows: the quiet
// uninstall command, the product folder, the icon, the size and that the
// product can be neither changed nor repaired. A failed write is fatal.
void WriteUninstallDetails(const char* uninstallerFileName, const char* targetDir, const char* iconFile,
                           unsigned long long installedBytes);

// What the install made (common/texts.h FoldersMadeValue, GroupMadeValue,
// ShortcutScopeValue): the folder levels, the product folder first, the
// group folder (empty when it made none), and whether the shortcuts are the
// all-users ones (the value is deleted otherwise, so that an upgrade never
// keeps an earlier installation's). A failed write is fatal.
void WriteMadeRecord(unsigned foldersMade, const char* groupMade, bool allUsersShortcuts);
