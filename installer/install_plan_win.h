// The Windows half of the install plan (common/install_plan.h) for the
// files: the file system answers what the plan asks, and the plan's records
// go into the journal (common/win/journal_win.h). The shortcuts' half is in
// install_shortcuts.h.
#pragma once

#include <cstddef>

#include <windows.h>

#include "common/install_plan.h"
#include "common/paths.h"
#include "common/text_encoding.h"

// What is at a path, its name as the disk spells it (the name a search of
// its folder finds), and whether two paths name one file, as the file system
// tells it now.
// A file's kind and its name come from one search of its folder: the plan
// asks for the name of what it found right after asking for its kind. A
// folder asked about a second time is read whole, once, and what it holds
// then answers for the names spelt as the disk spells them; any other name
// is searched for on its own, so a name the reading missed is still found.
class FileSystemListing final : public InstallListing {
public:
    FileSystemListing();
    PathKind KindOf(const char* path) override;
    bool NameOnDisk(const char* path, char* name, std::size_t capacity) override;
    bool IsSameFile(const char* path, const char* otherPath) override;
    bool HoldsSameContent(const char* source, const char* target, std::size_t insideFrom) override;
    bool LongestBelow(const char* folder, char* relative, std::size_t capacity) override;

private:
    char lastPath_[2 * PathCapacity] = "";  // the path the last search found
    char lastName_[Utf8BytesFor(MAX_PATH)] = "";
    DWORD lastAttributes_ = INVALID_FILE_ATTRIBUTES;
};

// The plan's records from `first` on, into the journal; the entry record of
// the hive the install writes to.
void JournalPlanned(const InstallPlan& plan, std::size_t first);
