// The product's entry in the system's list of installed programs, as both
// programs read and remove it. An entry may belong to another installation or
// to another installer altogether, so it is read before anything is taken.
#pragma once

#include <windows.h>

#include "common/install_scope.h"
#include "common/removal.h"
#include "common/uninstall_entry.h"

// A plain aggregate, all false and empty when made with "= {}": with member
// initializers GCC builds each one by copying an all-zero template of its
// 3 KB, stored in the programs.
struct EntryFacts {
    bool Exists;
    char UninstallString[UninstallStringCapacity];
    char InstallLocation[PathCapacity];
    bool RecordsMade;  // FoldersMade is there as a number
    DWORD FoldersMade;
    char GroupMade[PathCapacity];
    bool HasShortcutScope;  // ShortcutScope is there as text
    char ShortcutScopeText[16];

    // What the entry records of the folders its install made (common/removal.h).
    MadeRecord Made() const;
    // Where its install made the shortcuts (common/install_scope.h);
    // `machineEntry`: the entry was read from HKEY_LOCAL_MACHINE.
    RecordedScope Scope(bool machineEntry) const;
};

// Reads an entry; values that are missing or not text read as empty.
EntryFacts ReadEntry(HKEY root, const char* keyPath);

// Deletes the values the installer writes, then the key when no sub-key is
// left below it: a sub-key is another program's entry ("Acme" and "Acme\Tool").
// Then each key above it, up to the Uninstall key itself, that is left empty.
void RemoveEntryValues(HKEY root, const char* keyPath);

// Whether any entry under the machine's Uninstall key, of this product or
// another, nested ones included, claims `folder` (with its trailing
// backslash): its InstallLocation or its UninstallString's folder argument
// names it. With `exceptProgram`, an entry whose command starts that
// program does not count. Read with read access only; only administrators
// write there.
bool MachineEntryClaims(const char* folder, const char* exceptProgram = nullptr);

// Whether an entry under the Uninstall key other than `exceptName` starts
// `program` (names compared as Windows compares them).
bool AnotherEntryStarts(HKEY root, const char* exceptName, const char* program);
