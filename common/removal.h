// What a removal may take, decided from the logs and what the machine shows:
// the folders a log's names pass through, how far up the product folder goes,
// whether an Uninstall entry is this installation's own, which of a log's
// shortcuts may lie on the desktop. Both programs carry the decisions out;
// nothing here touches the machine. Names are compared as in names.h; whose a
// shortcut file is, in shortcut_file.h; what an upgrade drops, upgrade_plan.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/install_log.h"

// A folder below the product folder: the first Length characters of the
// FileName of entry Entry (no trailing backslash).
struct FolderRef {
    std::uint16_t Entry;
    std::uint16_t Length;  // in bytes of the UTF-8 name: up to three a character
};

// A name of at most 99 characters passes through at most 49 folders.
inline constexpr std::size_t MaxListedFolders = MaxEntries * (MaxEntryText / 2);

// Every folder that a listed name passes through, each once (names compared
// as Windows compares them), deepest first, so that each is removed before
// its parent. With `only`, just the entries i where only[i] is true count.
// Returns the number of folders written to `folders`.
std::size_t ListFoldersOf(const InstallLog& log, const bool* only, FolderRef* folders, std::size_t capacity);

// Reorders such a list for removal in one walk from the product folder: each
// folder still before its parent, and the folders below one folder one after
// the other, deepest first, before the next folder beside it. Removing them in
// this order, each is reached from the folders the last one was reached
// through, instead of from the product folder again.
void OrderForOneWalk(const InstallLog& log, FolderRef* folders, std::size_t count);

// How many folders, the product folder first and then its parents, belong to
// the product: the product folder, and when `programDir` ends with the whole
// `folderName` (the installer's proposal was kept) each level of it, e.g. 2
// for "C:\Program Files\Acme\Tool\" and "Acme\Tool". A destination of the
// user's own choice is 1: its parents are the user's.
unsigned ProductFolderLevels(const char* programDir, const char* folderName);

// What the product's own Uninstall entry records of the folders its install
// made (common/texts.h FoldersMadeValue, GroupMadeValue). The entry lies
// where only those who may remove the installation write: HKEY_LOCAL_MACHINE
// for a machine-wide install, the user's own hive for a per-user one; the
// installed Install.log lies in the product folder and may have been edited,
// so it only narrows what the record allows.
struct MadeRecord {
    bool Recorded = false;      // the entry holds the record; an earlier kit's has none
    unsigned FolderLevels = 0;  // levels made, the product folder first
    const char* Group = "";     // the group folder made, as GroupName; empty when none
};

// How many folders, the product folder first, a removal may take (each
// only when empty): the product folder always, and a level above it only
// where both the log's FolderName (ProductFolderLevels) and the record say it
// is the product's. Without a record, the product folder alone.
unsigned RemovableFolderLevels(const char* programDir, const char* folderName, const MadeRecord& made);

// Whether a removal may take the (empty) group folder `groupName`: when the
// record names it as made by the install. Without a record (an earlier
// kit's install), only when it held a shortcut of the product that this run
// deleted: a folder of the user's that never held one stays.
bool MayRemoveGroupFolder(const char* groupName, const MadeRecord& made, bool heldProductShortcut);

// What an install records: the levels it made now, or, where it made none
// and replaces the installation in this very folder (`sameFolder`: the
// entry it found names it), what that one recorded.
unsigned FolderLevelsToRecord(unsigned madeNow, bool sameFolder, const MadeRecord& old);

// Whether an install records its group `groupName` as made: it made it now,
// or the installation it replaces (`replaced`: in this folder or moved from
// another) recorded that very group as made.
bool GroupToRecord(bool madeNow, const char* groupName, bool replaced, const MadeRecord& old);

// Whether an Uninstall entry belongs to the installation in `programDir`:
// the folder its UninstallString gives to the uninstaller (the first
// argument) or its InstallLocation names that folder.
bool EntryNamesFolder(const char* uninstallString, const char* installLocation, const char* programDir);

// Whether a command (an UninstallString) starts `program`, letter case aside.
bool CommandStartsProgram(const char* command, const char* program);

// A caption with a folder part ("Tools\Editor") is made in the product's
// group only: the desktop's folders are not the product's.
bool MayHaveDesktopShortcut(const char* caption);

// Whether any entry of the log can have a desktop shortcut: a caption entry
// for a program file whose caption has no folder part. A run whose logs have
// none leaves the desktop folder unlooked-up (a shell call that costs more
// than the rest of a small product's install).
bool ListsDesktopShortcuts(const InstallLog& log);
