// What an install does, decided before it does it: from the log, the
// choices of the welcome window (or of a silent run) and a listing of what
// is already on the machine. The installer carries the plan out and notes
// every step; nothing here touches the machine.
//
// The plan is made in the run's three moments:
//  1. before the product folder is made: which of its levels the run makes
//     (PlanProductFolder);
//  2. once it is there: where each listed file goes, which are the
//     distribution's own, which replace something and are set aside first,
//     the folders made for them, and the journal's records of it all
//     (PlanFiles);
//  3. once the files are in place and the shell's folders are known: every
//     shortcut with its file name and what it starts, and their records
//     (PlanShortcuts).
// Each moment's records join the journal before the changes they announce.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/install_log.h"
#include "common/journal.h"
#include "common/paths.h"
#include "common/removal.h"
#include "common/shortcut_file.h"
#include "common/text_encoding.h"

// A folder of at most 259 characters and a listed name of at most 99.
inline constexpr std::size_t InstallPathCapacity = 2 * PathCapacity;

// A folder field of the welcome window holds at most 255 characters (UTF-16
// units): what a 256-unit WM_GETTEXT gives back; in UTF-8 up to three bytes
// each.
inline constexpr std::size_t ChoiceTextUnits = 255;
inline constexpr std::size_t ChoiceTextCapacity = Utf8BytesFor(ChoiceTextUnits) + 1;

// A destination typed into the field or given by "-dir" is read whole up to
// this many units, far past every limit of a path (common/path_limits.h),
// so that one too long is refused as it is, never cut to what fits.
inline constexpr std::size_t DestinationUnits = 1023;
inline constexpr std::size_t DestinationCapacity = Utf8BytesFor(DestinationUnits) + 1;

// What the run is asked to do: filled by the welcome window when "Próximo >"
// is pressed, or by a silent run with what the window proposes.
struct InstallChoices {
    char Source[ChoiceTextCapacity];        // the distribution folder
    char Destination[DestinationCapacity];  // the product folder, as typed or proposed
    bool DesktopShortcuts;                 // the box for desktop shortcuts
    bool StartProgram;                     // the box for starting the program at the end
    bool Silent;                           // "-silent"
    bool NoBoxes;                          // "-noboxes": no window, no message box
    bool NoDesktop;                        // "-nodesktop": no desktop shortcut, whatever the box says
    bool NoExec;                           // "-noexec": the files tagged EXEC! are not opened
};

// A silent run's choices: the distribution folder and the proposed product
// folder as the window's fields would hold them (cut to 255 characters), both
// boxes checked, as each is right after it is made.
void ProposedChoices(InstallChoices& choices, const char* source, const char* proposedTarget);

// Whether the run makes desktop shortcuts: the box, unless "-nodesktop".
bool WantsDesktopShortcuts(const InstallChoices& choices);

// The folders an install writes to, each with its trailing backslash.
struct InstallFolders {
    const char* Source;   // the distribution folder
    const char* Product;  // the product folder
    const char* Windows;  // the Windows folder
    bool PerUser;         // a per-user install
};

// Where the uninstaller goes: a machine-wide install puts it into the
// Windows folder, where it outlives the product folder it removes; a
// per-user install into the product folder, the only one of the user's.
const char* UninstallerFolder(const InstallFolders& folders);

// Where a listed file goes: the uninstaller's (DEINST!) where
// UninstallerFolder says, every other into the product folder.
const char* FolderOf(const LogEntry& entry, const InstallFolders& folders);

// The suffix a run gives what it sets aside: AsideMark and `seed` in 8
// hexadecimal digits.
void ComposeAsideSuffix(char (&suffix)[AsideSuffixLength + 1], unsigned long seed);

// Where `path` is kept while the run lasts: beside it, its own name and the
// run's suffix. The journal's aside record and the rename use this one name.
// False when it does not fit.
bool ComposeAsideName(char* aside, std::size_t capacity, const char* path, const char* suffix);
template <std::size_t N> bool ComposeAsideName(char (&aside)[N], const char* path, const char* suffix) {
    return ComposeAsideName(aside, N, path, suffix);
}

// What is at a path on the machine.
enum class PathKind { Missing, File, Folder };

// What the plan asks the machine; the installer answers from the file
// system, a test from a table.
class InstallListing {
public:
    virtual PathKind KindOf(const char* path) = 0;
    // The last component of `path`, which is there, as the file system spells
    // it (letter case included); false when it cannot tell.
    virtual bool NameOnDisk(const char* path, char* name, std::size_t capacity) = 0;
    // Whether two paths name the very same file, whatever their spelling.
    virtual bool IsSameFile(const char* path, const char* otherPath) = 0;
    // Whether the file at `target` (which is there; its folder of ours is its
    // first `insideFrom` characters) already holds exactly what the copy from
    // `source` would write: the same bytes, a plain file with one name and no
    // attribute of its own, reached without a link. False whenever it cannot
    // tell.
    virtual bool HoldsSameContent(const char* source, const char* target, std::size_t insideFrom) = 0;
    // The longest path below the folder at `folder` (which is there), relative
    // to it and in UTF-8, the longest as Windows counts (UTF-16 units), into
    // `relative`; false when the folder holds nothing or that cannot be told.
    // Links on the way are not followed.
    virtual bool LongestBelow(const char* folder, char* relative, std::size_t capacity) = 0;

protected:
    ~InstallListing() = default;
};

// What becomes of listed file i.
struct PlannedFile {
    bool InProductFolder;  // else in the Windows folder (a machine-wide uninstaller)
    bool OwnSource;        // the distribution's own file, already in place: neither set aside nor copied
    bool Unchanged;        // already there with the very bytes and the spelling the copy would give: left as it is
    bool Replaces;         // something is there: set aside before the copy, put back if the run fails
    bool ReplacesFolder;   // what is there is a folder: set aside whole, with what it holds
};

// One record the run journals: what Kind means is in common/journal.h.
// - Folder, Entry 0: the first Length characters of the product folder;
// - Folder, Entry i: the first Length characters of entry i's target;
// - New: entry i's target;
// - Aside: the first Length characters of entry i's target (the whole
//   target, or a level of it where the new version has a folder and a file
//   is there), its last component spelt as on the disk (DiskName), so that
//   a rollback gives the old one back under its own name; its aside name by
//   ComposeAsideName; OfFolder when it is a folder, set aside whole;
// - Entry: the product's Uninstall entry (ComposeUninstallKey).
struct PlannedRecord {
    JournalKind Kind;
    std::uint16_t Entry;
    std::uint16_t Length;
    std::uint16_t DiskName;  // Aside: 1 + its index in InstallPlan::DiskNames; 0: as the log spells it
    bool OfFolder;
};

// A file set aside for every entry, and a level of a few.
inline constexpr std::size_t MaxDiskNames = 2 * MaxEntries;
using DiskNameText = char[Utf8BytesFor(MaxEntryText) + 1];

// Every level of the product folder, and for each of 200 entries each of
// its at most 49 folders and the file itself.
inline constexpr std::size_t MaxPlannedRecords = PathCapacity / 2 + 1 + MaxEntries * (MaxEntryText / 2 + 1);

struct InstallPlan {
    const InstallLog* Log;
    InstallFolders Folders;
    char AsideSuffix[AsideSuffixLength + 1];
    bool FreshProductFolder;  // the product folder was not there: nothing below it is asked about
    PlannedFile Files[MaxEntries + 1];  // slots 1 to the log's entry count
    PlannedRecord Records[MaxPlannedRecords];
    std::size_t RecordCount;
    DiskNameText DiskNames[MaxDiskNames];
    std::size_t DiskNameCount;
};

// Moment 1: starts the plan, with the levels of the product folder that are
// not there yet, the highest first. The strings given must outlive the plan.
void PlanProductFolder(InstallPlan& plan, const InstallLog& log, const InstallFolders& folders,
                       const char* asideSuffix, InstallListing& listing);

// Moment 2: adds the entry record (when the log names an entry) and, for
// every listed file in log order, the missing folders on its way (each entry
// its own, as they are made one entry at a time) and a new or an aside
// record. A file where the new version needs a folder (a level of its name)
// is set aside first, once, before that folder's record: an upgrade where a
// file became a folder; a folder where the new version has a file is set
// aside whole: one where a folder became a file. `productFolderMayBeSource`: the product folder was there and may be
// the distribution folder itself; then, as always in the Windows folder, a
// target is checked for being its own source, which is left as it is.
void PlanFiles(InstallPlan& plan, bool productFolderMayBeSource, InstallListing& listing);

// The paths of entry i and of a file or folder record (an aside record's
// as the disk spells it); false when one does not fit.
bool ComposeSource(const InstallPlan& plan, unsigned entry, char (&path)[InstallPathCapacity]);
bool ComposeTarget(const InstallPlan& plan, unsigned entry, char (&path)[InstallPathCapacity]);
bool ComposeRecordPath(const InstallPlan& plan, const PlannedRecord& record, char (&path)[InstallPathCapacity]);

// Where a shortcut lies.
enum class LinkFolder : std::uint8_t { Group, Desktop };

struct PlannedShortcut {
    LinkFolder Folder;
    std::uint16_t Entry;                     // what it starts: this entry's file in the product folder
    char Name[Utf8BytesFor(MaxEntryText) + sizeof ".lnk"];  // its file name in the folder: "<caption>.lnk", "Uninstall.lnk"
};

inline constexpr std::size_t MaxShortcuts = 2 * MaxEntries;

struct ShortcutRules {
    bool UninstallLink;     // DEINST! gives the group's "Uninstall.lnk"
    bool DesktopShortcuts;  // programs get a desktop shortcut too
};

// The shortcuts a log gives, in log order, an entry's group shortcut before
// its desktop shortcut:
// - a caption: "<caption>.lnk" in the group; on the desktop too with
//   DesktopShortcuts, when its file is a program (IsProgramFile) and the
//   caption has no folder part (MayHaveDesktopShortcut);
// - DEINST!: "Uninstall.lnk" in the group, with UninstallLink;
// - the other tags: none.
// Returns how many were written, at most `capacity`.
std::size_t ListShortcuts(const InstallLog& log, const ShortcutRules& rules, PlannedShortcut* shortcuts,
                          std::size_t capacity);

// The program started at the end, when the box asks for it: the last caption
// entry whose file is a program, whether or not it gets a desktop shortcut;
// 0 when there is none.
unsigned ProgramToStart(const InstallLog& log);

// What the shortcut plan asks the machine.
class ShortcutListing {
public:
    // Whether the group folder is missing, with no junction or symbolic link
    // on its way from the "Programs" folder: then the run makes it.
    virtual bool GroupToMake() = 0;
    // Whether the shortcut's file would be written through a junction or a
    // symbolic link below the "Programs" folder or the desktop folder.
    virtual bool ReachedThroughLink(const PlannedShortcut& shortcut) = 0;
    virtual ShortcutOwner OwnerOf(const PlannedShortcut& shortcut) = 0;

protected:
    ~ShortcutListing() = default;
};

// A shortcut record: Folder with no shortcut (Shortcut == MaxShortcuts) is
// the group folder; New and Aside name shortcut `Shortcut`, whose aside name
// is ComposeAsideName of its file.
struct PlannedShortcutRecord {
    JournalKind Kind;
    std::uint16_t Shortcut;
};

struct ShortcutPlan {
    bool GroupKnown;    // the "Programs" folder is known: the group's shortcuts are made
    bool DesktopKnown;  // the desktop folder is known
    PlannedShortcut Shortcuts[MaxShortcuts];
    std::size_t Count;
    PlannedShortcutRecord Records[MaxShortcuts + 1];
    std::size_t RecordCount;
};

// Moment 3: the shortcuts of the log (ListShortcuts: "Uninstall.lnk" for a
// per-user install, desktop shortcuts when chosen and the desktop folder is
// known), and their records: the group folder first when the run makes it;
// then each shortcut that is not reached through a link, new where there is
// none, set aside where one of the product's is, none where another
// program's or the user's is (it is never touched). A group shortcut needs
// the group: without the "Programs" folder there is none.
void PlanShortcuts(ShortcutPlan& plan, const InstallLog& log, bool perUser, bool desktopShortcuts, bool groupKnown,
                   bool desktopKnown, ShortcutListing& listing);
