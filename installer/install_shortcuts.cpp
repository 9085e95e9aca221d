#include "installer/install_shortcuts.h"

#include <shlobj.h>

#include "common/removal.h"
#include "common/texts.h"
#include "common/win/file_handle.h"
#include "common/win/file_ops.h"
#include "common/win/file_identity.h"
#include "common/win/journal_win.h"
#include "common/win/registry.h"
#include "common/win/removal_win.h"
#include "common/win/shell_folders.h"
#include "common/win/system_account.h"
#include "common/win/transcript.h"
#include "common/win/wide_text.h"
#include "installer/installer_state.h"
#include "installer/set_aside.h"
#include "installer/shortcut.h"
#include "installer/upgrade.h"

namespace {

wchar_t ProgramsDir[WidePathCapacity];  // the Start menu's "Programs" folder; empty when unknown
wchar_t GroupDir[WidePathCapacity];     // empty when the "Programs" folder is unknown
wchar_t DesktopDir[WidePathCapacity];   // empty when the desktop folder is unknown
bool GroupMadeNow;                      // this run made the group folder
ShortcutScope Scope = ShortcutScope::User;
unsigned MadeIn[2];                     // the shortcuts made, by LinkFolder

// The group folder without its final backslash.
void GroupFolder(wchar_t (&group)[WidePathCapacity]) {
    CopyMemory(group, GroupDir, sizeof GroupDir);
    if (group[0] != L'\0') group[WideLength(group) - 1] = L'\0';
}

// The first folder that is a junction or a symbolic link on the way to
// `path`, from the folder its first `baseLength` characters name (the Start
// menu's "Programs" folder or the desktop folder, with its backslash) down to
// the folder `path` lies in; its length, or 0 when there is none. Nothing is
// ever made through one: it would land wherever the link leads.
std::size_t LinkedLevel(const wchar_t* path, std::size_t baseLength) {
    wchar_t level[WidePathCapacity];
    std::size_t length = WideLength(path);
    if (baseLength == 0 || length >= WidePathCapacity) return 0;
    CopyMemory(level, path, (length + 1) * sizeof(wchar_t));
    for (std::size_t i = baseLength - 1; i < length; ++i) {
        if (level[i] != L'\\') continue;
        level[i] = L'\0';
        bool linked = IsLinkedFolder(level);
        level[i] = L'\\';
        if (linked) return i;
    }
    return 0;
}

// Whether the shortcut `link` would be written through a link at the group
// or a level below it, the "Programs" folder or the desktop folder
// (`baseFolder`); noted in the transcript when `note`.
bool ReachedThroughLink(const wchar_t* link, const wchar_t* baseFolder, bool note) {
    std::size_t linked = LinkedLevel(link, WideLength(baseFolder));
    if (linked == 0) return false;
    if (note) {
        wchar_t folder[WidePathCapacity];
        CopyMemory(folder, link, linked * sizeof(wchar_t));
        folder[linked] = L'\0';
        NoteWide("shortcut not made: ", link, ": a folder on its way is a junction or a symbolic link");
        NoteWide("not entered, a junction or a symbolic link: ", folder);
    }
    return true;
}

const wchar_t* BaseFolderOf(const PlannedShortcut& shortcut) {
    return shortcut.Folder == LinkFolder::Group ? ProgramsDir : DesktopDir;
}

// The shortcut's file: its folder (the group or the desktop) and its name.
void LinkOf(const PlannedShortcut& shortcut, wchar_t (&link)[WidePathCapacity]) {
    link[0] = L'\0';
    AppendWide(link, shortcut.Folder == LinkFolder::Group ? GroupDir : DesktopDir);
    AppendWide(link, shortcut.Name);
}

void AsideLinkOf(const PlannedShortcut& shortcut, const char* asideSuffix, wchar_t (&aside)[WidePathCapacity]) {
    char name[sizeof shortcut.Name + AsideSuffixLength];
    ComposeAsideName(name, shortcut.Name, asideSuffix);
    aside[0] = L'\0';
    AppendWide(aside, shortcut.Folder == LinkFolder::Group ? GroupDir : DesktopDir);
    AppendWide(aside, name);
}

// Whose the shortcut file of that name is (common/removal.h), from where it
// points. One that points into the earlier installation this run replaces in
// another folder is the product's own: it is made again, into the new folder.
ShortcutOwner OwnerOf(const wchar_t* link) {
    if (AttributesOf(link) == INVALID_FILE_ATTRIBUTES) return ShortcutOwner::Nobody;
    // A shortcut made for a file holds its target's path in the first few
    // hundred bytes; 16 KiB is far more than any the kit makes.
    static unsigned char bytes[16384];
    char target[PathCapacity] = "";
    FileHandle file(OpenByName(link, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
    DWORD size = 0;
    if (!file.IsValid() || !ReadFile(file.Get(), bytes, sizeof bytes, &size, nullptr) ||
        !ReadShortcutTargetUtf8(bytes, size, target)) {
        target[0] = '\0';
    }
    return WhoseShortcut(true, target, TargetDir, ReplacedInstallationFolder());
}

// The shell's folders as the plan sees them.
class ShellFoldersListing final : public ShortcutListing {
public:
    bool GroupToMake() override {
        wchar_t group[WidePathCapacity];
        GroupFolder(group);
        return AttributesOf(group) == INVALID_FILE_ATTRIBUTES && LinkedLevel(GroupDir, WideLength(ProgramsDir)) == 0;
    }
    bool ReachedThroughLink(const PlannedShortcut& shortcut) override {
        wchar_t link[WidePathCapacity];
        LinkOf(shortcut, link);
        return ::ReachedThroughLink(link, BaseFolderOf(shortcut), false);
    }
    ShortcutOwner OwnerOf(const PlannedShortcut& shortcut) override {
        wchar_t link[WidePathCapacity];
        LinkOf(shortcut, link);
        return ::OwnerOf(link);
    }
};

void NotifyCreated(const wchar_t* link) {
    NotifyShell(SHCNE_CREATE, link);
    wchar_t folder[WidePathCapacity];
    CopyMemory(folder, link, (WideLength(link) + 1) * sizeof(wchar_t));
    folder[WideFolderLength(folder)] = L'\0';
    NotifyShell(SHCNE_UPDATEDIR, folder, SHCNF_FLUSH);
}

bool SaveStartMenuShortcut(const wchar_t* link, const char* target) {
    return SaveProgramShortcut(link, target, TargetDir);
}

bool SaveDesktopShortcut(const wchar_t* link, const char* target) {
    return SaveProgramShortcut(link, target, TargetDir);
}

}  // namespace

namespace {

ScopeFacts FactsOfThisRun() {
    ScopeFacts facts;
    facts.PerUser = PerUserInstall;
    facts.AllUsersSwitch = AllUsersAsked;
    if (!PerUserInstall) {
        // The shell is asked only when the all-users folders may be used.
        facts.RunsAsSystem = RunsAsLocalSystem();
        facts.CommonFoldersKnown = (facts.AllUsersSwitch || facts.RunsAsSystem) && HasCommonShortcutFolders();
    }
    return facts;
}

}  // namespace

ShortcutScope ScopeThisRunTakes() {
    return ::DecideShortcutScope(FactsOfThisRun());
}

void DecideShortcutScope() {
    ScopeFacts facts = FactsOfThisRun();
    if (PerUserInstall && AllUsersAsked) Note("-allusers ignored: a per-user install makes the user's own shortcuts");
    if (facts.RunsAsSystem) Note("run by the local system account");
    Scope = ::DecideShortcutScope(facts);
    if (Scope == ShortcutScope::User && !PerUserInstall && (facts.AllUsersSwitch || facts.RunsAsSystem)) {
        Note("the system has no all-users Start menu: the shortcuts go to the user's");
    }
    if (Scope == ShortcutScope::AllUsers) Note("shortcuts for all users: the all-users Start menu and desktop");
}

ShortcutScope ShortcutsScope() {
    return Scope;
}

// GroupDir: the "Programs" folder, the group, a backslash; both empty when
// the "Programs" folder is unknown, and no group shortcut is made.
void FindGroupFolder() {
    LookUpGroupFolderOf(Scope, Log.GroupName, ProgramsDir, GroupDir);
}

void FindDesktopFolder(bool wanted) {
    DesktopDir[0] = L'\0';
    if (!wanted) return;
    char desktop[PathCapacity];
    GetDesktopFolderOf(Scope, desktop);
    ToWide(desktop, DesktopDir);
    AppendWideBackslash(DesktopDir);
}

const wchar_t* ProgramsFolder() {
    return ProgramsDir;
}

const wchar_t* DesktopFolder() {
    return DesktopDir;
}

void PlanAndJournalShortcuts(ShortcutPlan& plan, bool desktopShortcuts, const char* asideSuffix) {
    ShellFoldersListing listing;
    PlanShortcuts(plan, Log, PerUserInstall, desktopShortcuts, GroupDir[0] != L'\0', DesktopDir[0] != L'\0', listing);
    for (std::size_t k = 0; k < plan.RecordCount; ++k) {
        const PlannedShortcutRecord& record = plan.Records[k];
        if (record.Kind == JournalKind::Folder) {
            wchar_t group[WidePathCapacity];
            GroupFolder(group);
            char utf8Group[2 * PathCapacity];
            ToUtf8(group, utf8Group);
            JournalFolder(utf8Group);
            continue;
        }
        const PlannedShortcut& shortcut = plan.Shortcuts[record.Shortcut];
        wchar_t link[WidePathCapacity];
        LinkOf(shortcut, link);
        if (record.Kind == JournalKind::New) {
            JournalNewWide(link);
            continue;
        }
        wchar_t aside[WidePathCapacity];
        AsideLinkOf(shortcut, asideSuffix, aside);
        JournalAsideWide(link, aside);
    }
}

void CreateGroupFolder() {
    if (GroupDir[0] == L'\0') return;
    if (LinkedLevel(GroupDir, WideLength(ProgramsDir)) != 0) return;
    wchar_t group[WidePathCapacity];
    GroupFolder(group);
    GroupMadeNow = MakeFolderByName(group, nullptr);
}

bool GroupFolderMadeNow() {
    return GroupMadeNow;
}

void MakeShortcuts(const ShortcutPlan& plan, const char* asideSuffix) {
    for (std::size_t k = 0; k < plan.Count; ++k) {
        const PlannedShortcut& shortcut = plan.Shortcuts[k];
        if (shortcut.Folder == LinkFolder::Group && !plan.GroupKnown) continue;
        wchar_t link[WidePathCapacity];
        LinkOf(shortcut, link);
        if (ReachedThroughLink(link, BaseFolderOf(shortcut), true)) continue;
        // Asked again as it is made: a shortcut of that name that points
        // elsewhere is another program's, or the user's, and is never
        // overwritten.
        ShortcutOwner owner = OwnerOf(link);
        if (owner == ShortcutOwner::Others) {
            NoteWide("shortcut not made: ", link, ": a shortcut of that name points elsewhere");
            continue;
        }
        char name[sizeof shortcut.Name + AsideSuffixLength];
        if (owner != ShortcutOwner::Nobody && ComposeAsideName(name, shortcut.Name, asideSuffix)) {
            SetAside(link, WideFolderLength(link), name);
        }
        char target[2 * PathCapacity];
        CopyText(target, TargetDir);
        AppendText(target, Log.Entries[shortcut.Entry].FileName.Text);
        bool saved = shortcut.Folder == LinkFolder::Group ? SaveStartMenuShortcut(link, target)
                                                          : SaveDesktopShortcut(link, target);
        NoteWide(saved ? "shortcut made: " : "shortcut not made: ", link);
        if (saved) MadeShortcut(link);
        if (saved) ++MadeIn[static_cast<unsigned>(shortcut.Folder)];
        NotifyCreated(link);
    }
}

unsigned ShortcutsMade(LinkFolder folder) {
    return MadeIn[static_cast<unsigned>(folder)];
}
