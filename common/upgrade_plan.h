// An upgrade's decisions: what of the old version the new one no longer
// lists, what of it the install sets aside where the new version has a
// folder in place of a file or a file in place of a folder, and where the
// old files lie once it has.
#pragma once

#include <cstddef>

#include "common/install_log.h"

// What becomes of a file of the old version.
enum class OldFileFate {
    Kept,          // the new log lists it: replaced by the copy
    Dropped,       // the new log does not list it: removed once the new version is in place
    BecomesFolder  // the new log has a folder of that name (a level of one of its names): the
                   // install sets the file aside in the same journal, and the commit deletes it
};

// The fate of each entry of the old log (indexed like old.Entries), names
// compared as Windows compares them. Slot 0 and the slots past the old log's
// entries are Kept.
void PlanOldFiles(const InstallLog& oldLog, const InstallLog& newLog, OldFileFate (&fates)[MaxEntries + 1]);

// Marks in `dropped` each entry of the old log whose fate is Dropped.
void PlanDroppedFiles(const InstallLog& oldLog, const InstallLog& newLog, bool (&dropped)[MaxEntries + 1]);

// A folder below the product folder that the install set aside whole, where
// the new version has a file: its name and the name it was set aside under,
// both relative to the product folder.
struct FolderSetAside {
    const char* Name;
    const char* Aside;
};

// Where the old version's file `name` lies once the install has set
// `folders` aside: below the aside name of the folder it was in, or where it
// was. False when the new name does not fit `capacity`.
bool RelocatedName(const char* name, const FolderSetAside* folders, std::size_t count, char* relocated,
                   std::size_t capacity);
