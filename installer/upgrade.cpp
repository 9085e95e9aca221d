#include "installer/upgrade.h"

#include <windows.h>

#include "common/command_line.h"
#include "common/exit_codes.h"
#include "common/install_plan.h"
#include "common/labels.h"
#include "common/names.h"
#include "common/removal.h"
#include "common/texts.h"
#include "common/upgrade_plan.h"
#include "common/win/fatal.h"
#include "common/win/by_handle.h"
#include "common/win/file_identity.h"
#include "common/win/file_ops.h"
#include "common/win/install_log_win.h"
#include "common/win/in_use.h"
#include "common/win/journal_win.h"
#include "common/win/pending_restart_win.h"
#include "common/win/removal_win.h"
#include "common/win/shell_folders.h"
#include "common/win/transcript.h"
#include "common/win/uninstall_entry_win.h"
#include "common/win/wide_text.h"
#include "installer/install_shortcuts.h"
#include "installer/installer_state.h"
#include "installer/ownership.h"

namespace {

constexpr std::size_t FilePathCapacity = 2 * PathCapacity;

InstallLog OldLog;  // the log found in the destination
bool HasOldLog;
// The old log with each name where the file lies once the install has set
// folders aside (FollowFoldersSetAside): what the removals in the
// destination go by.
InstallLog RemovedLog;
InstallLog MovedLog;  // the log of the same product in another folder
char MovedDir[PathCapacity];
bool HasMoved;

// The shortcuts an earlier installation's log gives.
PlannedShortcut OldShortcuts[MaxShortcuts];

// The shortcuts this run made, in UTF-8, one after the other.
char MadeLinks[(2 * MaxEntries + 1) * FilePathCapacity];
std::size_t MadeLinksUsed;

bool IsMade(const char* link) {
    for (std::size_t at = 0; at < MadeLinksUsed; at += TextLength(MadeLinks + at) + 1) {
        if (SameName(MadeLinks + at, link)) return true;
    }
    return false;
}

// An old shortcut goes unless this run made it again, and only when it
// points into the old installation's folder. True when it was deleted.
bool DeleteOldShortcut(const wchar_t* link, const char* folder) {
    char utf8Link[FilePathCapacity];
    ToUtf8(link, utf8Link);
    if (IsMade(utf8Link)) return false;
    if (EraseShortcutInto(link, folder) != ShortcutFate::Deleted) return false;
    NoteWide("old shortcut deleted: ", link);
    return true;
}

// What the product's entry as it was before this run recorded of the
// folders the installation in `folder` made; nothing when it names another
// folder.
MadeRecord RecordOf(const char* folder) {
    const EntryFacts& entry = EntryBeforeInstall();
    if (!entry.Exists || !EntryNamesFolder(entry.UninstallString, entry.InstallLocation, folder)) return {};
    return entry.Made();
}

// Where the installation in `folder` made its shortcuts: the scope its
// entry as it was before this run recorded, or the user's folders where the
// entry names another folder or records none (an earlier kit's). The
// value is input: one the installer never writes reads as the user's
// folders, noted.
ShortcutScope OldScopeOf(const char* folder) {
    const EntryFacts& entry = EntryBeforeInstall();
    if (!entry.Exists || !EntryNamesFolder(entry.UninstallString, entry.InstallLocation, folder)) {
        return ShortcutScope::User;
    }
    RecordedScope recorded = entry.Scope(!PerUserInstall);
    static bool noted;
    if (!recorded.Recognised && !noted) {
        noted = true;
        Note("the entry's shortcut scope is not the installer's: the old shortcuts are looked for in the user's folders");
    }
    return recorded.Scope;
}

// The Start menu's "Programs" folder and the desktop folder (each with its
// backslash, empty when unknown) where the earlier installation in `folder`
// made its shortcuts: this run's own where the scopes agree, else those of
// the old scope, the desktop only when the old log can have shortcuts there.
struct OldShortcutFolders {
    wchar_t Programs[WidePathCapacity];
    wchar_t Desktop[WidePathCapacity];
    bool SameScope;
};

void FindOldShortcutFolders(const char* folder, const InstallLog& old, const wchar_t* programs,
                            const wchar_t* desktop, OldShortcutFolders& found) {
    ShortcutScope scope = OldScopeOf(folder);
    found.SameScope = scope == ShortcutsScope();
    found.Programs[0] = L'\0';
    found.Desktop[0] = L'\0';
    if (found.SameScope) {
        AppendWide(found.Programs, programs);
        AppendWide(found.Desktop, desktop);
        return;
    }
    wchar_t group[WidePathCapacity];
    LookUpGroupFolderOf(scope, old.GroupName, found.Programs, group);
    if (!ListsDesktopShortcuts(old)) return;
    char utf8Desktop[PathCapacity];
    GetDesktopFolderOf(scope, utf8Desktop);
    ToWide(utf8Desktop, found.Desktop);
    if (found.Desktop[0] != L'\0') AppendWideBackslash(found.Desktop);
}

void Join(wchar_t (&path)[WidePathCapacity], const wchar_t* folder, const char* name, const char* extension = "") {
    path[0] = L'\0';
    AppendWide(path, folder);
    AppendWide(path, name);
    AppendWide(path, extension);
}

void RemoveOldShortcuts(const char* folder, const InstallLog& old, const wchar_t* runPrograms,
                        const wchar_t* runDesktop, bool wholeProduct) {
    static OldShortcutFolders where;
    FindOldShortcutFolders(folder, old, runPrograms, runDesktop, where);
    const wchar_t* programs = where.Programs;
    const wchar_t* desktop = where.Desktop;
    wchar_t group[WidePathCapacity] = L"";
    if (programs[0] != L'\0') {
        Join(group, programs, old.GroupName);
        AppendWideBackslash(group);
    }
    bool deletedFromGroup = false;
    std::size_t count = ListShortcuts(old, {true, desktop[0] != L'\0'}, OldShortcuts, MaxShortcuts);
    for (std::size_t k = 0; k < count; ++k) {
        const PlannedShortcut& shortcut = OldShortcuts[k];
        bool inGroup = shortcut.Folder == LinkFolder::Group;
        if (inGroup && group[0] == L'\0') continue;
        wchar_t link[WidePathCapacity];
        Join(link, inGroup ? group : desktop, shortcut.Name);
        bool deleted = DeleteOldShortcut(link, folder);
        if (inGroup) deletedFromGroup |= deleted;
    }
    // The group this run uses stays; in the other scope's Start menu it is
    // another folder.
    if (group[0] == L'\0' || (!wholeProduct && where.SameScope && SameName(old.GroupName, Log.GroupName))) return;
    group[WideLength(group) - 1] = L'\0';
    // The old log names the group; only the old entry tells whether the
    // installation made that folder.
    if (!MayRemoveGroupFolder(old.GroupName, RecordOf(folder), deletedFromGroup)) {
        NoteWide("old group folder kept: ", group, ": the earlier installation did not make it");
        return;
    }
    if (AttributesOf(group) != INVALID_FILE_ATTRIBUTES && (AttributesOf(group) & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
        RemoveFolderByName(group)) {
        NoteWide("old group folder removed: ", group);
    }
}

const char* NewUninstallerName() {
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        if (ClassifyLabel(Log.Entries[i].Label.Text) == LabelKind::Deinst) return Log.Entries[i].FileName.Text;
    }
    return "";
}

// The old uninstaller in the Windows folder goes when the new one has
// another name, the product's own entry as it was before this run (naming
// the installation replaced, `folder`) started it, it is this kit's, and no
// other product's entry starts it. The old log only names the file: an
// uninstaller no entry of this product started is somebody else's.
void RemoveOldUninstaller(const LogEntry& entry, const char* folder) {
    if (SameName(entry.FileName.Text, NewUninstallerName())) return;
    char path[FilePathCapacity];
    TargetOf(entry, path);
    if (AttributesOf(path) == INVALID_FILE_ATTRIBUTES) return;
    const EntryFacts& own = EntryBeforeInstall();
    if (!own.Exists || !EntryNamesFolder(own.UninstallString, own.InstallLocation, folder) ||
        !CommandStartsProgram(own.UninstallString, path)) {
        Note("not deleted: ", path, ": no entry of this product started it");
        return;
    }
    if (!IsKitUninstaller(path) || AnotherEntryStarts(HKEY_LOCAL_MACHINE, Log.FolderName, path)) return;
    if (!EraseFile(path)) WaitForRestartAfter(path, GetLastError());
}

void RemoveOldFiles(const char* folder, const InstallLog& old, const bool* only) {
    for (unsigned i = 1; i <= old.EntryCount; ++i) {
        if (only != nullptr && !only[i]) continue;
        const LogEntry& entry = old.Entries[i];
        if (IsUninstallerInWindowsFolder(entry)) RemoveOldUninstaller(entry, folder);
        char path[FilePathCapacity];
        CopyText(path, folder);
        AppendText(path, entry.FileName.Text);
        // One a running program took since the check goes at the next restart.
        if (!EraseFile(path, folder)) WaitForRestartAfter(path, GetLastError());
    }
    RemoveListedFolders(folder, old, only);
}

}  // namespace

void FindOldInstallations() {
    HasOldLog = LoadInstallLogIn(TargetDir, OldLog);
    if (HasOldLog) CopyMemory(&RemovedLog, &OldLog, sizeof OldLog);
    if (HasOldLog) Note("an earlier installation is replaced: ", TargetDir);
    const EntryFacts& entry = EntryBeforeInstall();
    HasMoved = false;
    if (!entry.Exists || entry.UninstallString[0] == '\0' ||
        EntryNamesFolder(entry.UninstallString, entry.InstallLocation, TargetDir)) {
        return;
    }
    // An entry that is still here with a command is this kit's: another
    // program's was refused before.
    char folder[MaxArgumentLength + 2];
    if (entry.InstallLocation[0] != '\0') {
        CopyText(folder, entry.InstallLocation);
    } else {
        GetArgument(entry.UninstallString, 1, reinterpret_cast<char(&)[MaxArgumentLength + 1]>(folder));
    }
    if (!AppendBackslash(folder) || !CopyText(MovedDir, folder)) return;
    // A per-user entry is the user's to write: a folder that a machine-wide
    // entry claims is that installation's, which a per-user run never takes.
    if (PerUserInstall && MachineEntryClaims(MovedDir)) {
        Note("not removed: ", MovedDir, ": the per-user entry names a folder a machine-wide entry claims");
        return;
    }
    HasMoved = LoadInstallLogIn(MovedDir, MovedLog) && SameName(MovedLog.FolderName, Log.FolderName);
    if (HasMoved) Note("the same product in another folder is removed once this install is done: ", MovedDir);
}

const char* ReplacedInstallationFolder() {
    return HasMoved ? MovedDir : "";
}

bool OldInstallationsListDesktopShortcuts() {
    return (HasOldLog && ListsDesktopShortcuts(OldLog)) || (HasMoved && ListsDesktopShortcuts(MovedLog));
}

void MadeShortcut(const wchar_t* link) {
    char utf8Link[FilePathCapacity];
    ToUtf8(link, utf8Link);
    std::size_t length = TextLength(utf8Link);
    if (MadeLinksUsed + length + 1 > sizeof MadeLinks) return;
    CopyMemory(MadeLinks + MadeLinksUsed, utf8Link, length + 1);
    MadeLinksUsed += length + 1;
}

void FollowFoldersSetAside(const InstallPlan& plan) {
    if (!HasOldLog) return;
    static char names[MaxEntries][2][sizeof(ShortString::Text)];
    static FolderSetAside folders[MaxEntries];
    std::size_t count = 0;
    std::size_t base = TextLength(TargetDir);
    for (std::size_t k = 0; k < plan.RecordCount && count < MaxEntries; ++k) {
        const PlannedRecord& record = plan.Records[k];
        char path[InstallPathCapacity];
        char aside[InstallPathCapacity];
        if (record.Kind != JournalKind::Aside || !record.OfFolder || !plan.Files[record.Entry].InProductFolder ||
            !ComposeRecordPath(plan, record, path) || !ComposeAsideName(aside, path, plan.AsideSuffix) ||
            !CopyText(names[count][0], path + base) || !CopyText(names[count][1], aside + base)) {
            continue;
        }
        folders[count] = {names[count][0], names[count][1]};
        ++count;
    }
    if (count == 0) return;
    for (unsigned i = 1; i <= OldLog.EntryCount; ++i) {
        if (IsUninstallerInWindowsFolder(OldLog.Entries[i])) continue;
        ShortString& name = RemovedLog.Entries[i].FileName;
        if (!RelocatedName(OldLog.Entries[i].FileName.Text, folders, count, name.Text, sizeof name.Text)) {
            // Too long a name below the aside name: the file stays with the
            // folder set aside, which then stays too.
            CopyText(name.Text, OldLog.Entries[i].FileName.Text);
        }
        name.Length = static_cast<std::uint16_t>(TextLength(name.Text));
    }
}

void JournalOldVersionRemovals(const wchar_t* runPrograms, const wchar_t* runDesktop) {
    if (!HasOldLog) return;
    static OldShortcutFolders where;
    FindOldShortcutFolders(TargetDir, OldLog, runPrograms, runDesktop, where);
    const wchar_t* programsFolder = where.Programs;
    const wchar_t* desktopFolder = where.Desktop;
    static bool dropped[MaxEntries + 1];
    PlanDroppedFiles(OldLog, Log, dropped);
    for (unsigned i = 1; i <= OldLog.EntryCount; ++i) {
        if (!dropped[i]) continue;
        const LogEntry& entry = OldLog.Entries[i];
        char path[FilePathCapacity];
        if (IsUninstallerInWindowsFolder(entry) && !SameName(entry.FileName.Text, NewUninstallerName())) {
            TargetOf(entry, path);
            JournalRemove(path);
        }
        CopyText(path, TargetDir);
        AppendText(path, RemovedLog.Entries[i].FileName.Text);
        JournalRemove(path);
    }
    static FolderRef folders[MaxListedFolders];
    std::size_t count = ListFoldersOf(RemovedLog, dropped, folders, MaxListedFolders);
    std::size_t base = TextLength(TargetDir);
    for (std::size_t k = 0; k < count; ++k) {
        char folder[FilePathCapacity];
        CopyText(folder, TargetDir);
        if (base + folders[k].Length >= sizeof folder) continue;
        CopyMemory(folder + base, RemovedLog.Entries[folders[k].Entry].FileName.Text, folders[k].Length);
        folder[base + folders[k].Length] = '\0';
        JournalRemoveFolder(folder);
    }
    wchar_t group[WidePathCapacity] = L"";
    if (programsFolder[0] != L'\0') {
        Join(group, programsFolder, OldLog.GroupName);
        AppendWideBackslash(group);
    }
    std::size_t links = ListShortcuts(OldLog, {true, desktopFolder[0] != L'\0'}, OldShortcuts, MaxShortcuts);
    for (std::size_t k = 0; k < links; ++k) {
        const PlannedShortcut& shortcut = OldShortcuts[k];
        bool inGroup = shortcut.Folder == LinkFolder::Group;
        if (inGroup && group[0] == L'\0') continue;
        wchar_t link[WidePathCapacity];
        char utf8Link[FilePathCapacity];
        Join(link, inGroup ? group : desktopFolder, shortcut.Name);
        ToUtf8(link, utf8Link);
        if (!IsMade(utf8Link)) JournalRemoveWide(link);
    }
    if (group[0] != L'\0' && (!where.SameScope || !SameName(OldLog.GroupName, Log.GroupName)) &&
        MayRemoveGroupFolder(OldLog.GroupName, RecordOf(TargetDir), false)) {
        group[WideLength(group) - 1] = L'\0';
        JournalRemoveFolderWide(group);
    }
}

void RemoveOldInstallations(const wchar_t* programsFolder, const wchar_t* desktopFolder) {
    if (HasOldLog) {
        static bool dropped[MaxEntries + 1];
        PlanDroppedFiles(OldLog, Log, dropped);
        RemoveOldFiles(TargetDir, RemovedLog, dropped);
        RemoveOldShortcuts(TargetDir, OldLog, programsFolder, desktopFolder, false);
    }
    if (HasMoved) {
        RemoveOldFiles(MovedDir, MovedLog, nullptr);
        RemoveProductFolders(MovedDir, RemovableFolderLevels(MovedDir, MovedLog.FolderName, RecordOf(MovedDir)));
        RemoveOldShortcuts(MovedDir, MovedLog, programsFolder, desktopFolder, true);
    }
}

namespace {

// The first file of `log` in `folder` that the removal takes (those marked in
// `only`, or all) which a running program holds.
const char* RemovedFileInUse(const char* folder, const InstallLog& log, const bool* only) {
    static char path[FilePathCapacity];
    for (unsigned i = 1; i <= log.EntryCount; ++i) {
        if (only != nullptr && !only[i]) continue;
        const LogEntry& entry = log.Entries[i];
        if (IsUninstallerInWindowsFolder(entry) && !SameName(entry.FileName.Text, NewUninstallerName())) {
            TargetOf(entry, path);
            if (IsInUse(path)) return path;
        }
        CopyText(path, folder);
        AppendText(path, entry.FileName.Text);
        if (IsInUse(path)) return path;
    }
    return nullptr;
}

}  // namespace

const char* FileToRemoveInUse() {
    if (HasOldLog) {
        static OldFileFate fates[MaxEntries + 1];
        static bool taken[MaxEntries + 1];
        PlanOldFiles(OldLog, Log, fates);
        for (unsigned i = 0; i <= MaxEntries; ++i) taken[i] = fates[i] != OldFileFate::Kept;
        if (const char* file = RemovedFileInUse(TargetDir, OldLog, taken)) return file;
    }
    return HasMoved ? RemovedFileInUse(MovedDir, MovedLog, nullptr) : nullptr;
}
