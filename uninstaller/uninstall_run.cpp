#include "uninstaller/uninstall_run.h"

#include <windows.h>
#include <shlobj.h>

#include "common/exit_codes.h"
#include "common/labels.h"
#include "common/names.h"
#include "common/pending_restart.h"
#include "common/removal.h"
#include "common/text_encoding.h"
#include "common/texts.h"
#include "common/win/by_handle.h"
#include "common/win/fatal.h"
#include "common/win/file_identity.h"
#include "common/win/file_ops.h"
#include "common/win/in_use.h"
#include "common/win/journal_win.h"
#include "common/win/pending_restart_win.h"
#include "common/win/registry.h"
#include "common/win/removal_win.h"
#include "common/win/shell_folders.h"
#include "common/win/toolkit.h"
#include "common/win/transcript.h"
#include "common/win/uninstall_entry_win.h"
#include "common/win/wide_text.h"
#include "common/uninstall_entry.h"
#include "uninstaller/self_removal.h"
#include "uninstaller/uninstaller_state.h"

namespace {

constexpr std::size_t FilePathCapacity = 2 * PathCapacity;

unsigned FilesLeft;                  // listed files that could not be deleted
EntryFacts OwnEntry;                 // the product's entry that names ProgramDir, as the run found it
ShortcutScope Scope;                 // where the install made the shortcuts, as that entry records
bool DeletedFromGroup;               // a shortcut of the product was deleted from the group folder
wchar_t GroupDir[WidePathCapacity];  // empty when the "Programs" folder is unknown
char DesktopDir[PathCapacity];       // empty when the desktop folder is unknown

void Join(char (&path)[FilePathCapacity], const char* folder, const char* name) {
    CopyText(path, folder);
    AppendText(path, name);
}

char OwnFile[PathCapacity];  // the running program's file; empty when the system cannot tell

void FindOwnFile() {
    if (!OwnProgramFile(OwnFile)) OwnFile[0] = '\0';
}

// A per-user install left the uninstaller in the product folder, with the
// group's "Uninstall.lnk" pointing to it; the running uninstaller is then that
// very file.
bool IsInstalledUninstaller(const char* fileName) {
    if (OwnFile[0] == '\0') return false;
    char listed[FilePathCapacity];
    Join(listed, ProgramDir, fileName);
    return IsSameFile(OwnFile, listed);
}

bool RunsFromProductFolder() {
    return IsInsideFolder(OwnFile, ProgramDir);
}

// A folder between ProgramDir and a listed file that is a junction or a
// symbolic link, or a listed file that is a link to a file elsewhere, leads
// to files that are not the product's: nothing is deleted through it.
// The product's own log goes last of its files: until then a run killed
// midway leaves a folder the next uninstall can load, and finish.
bool IsTheLog(const char* fileName) {
    return SameName(fileName, texts::LogFileName);
}

void EraseListedFiles(bool theLog) {
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        const char* fileName = Log.Entries[i].FileName.Text;
        if (IsTheLog(fileName) != theLog) continue;
        char file[FilePathCapacity];
        Join(file, ProgramDir, fileName);
        // A link on the way, or a listed file that is itself a link to a
        // file elsewhere: deleting would reach what is not the product's.
        // EraseFile finds such a link on its own way.
        if (IsInstalledUninstaller(fileName)) {
            // The running uninstaller of a per-user install goes once it has
            // ended, and the product folder after it.
            RemoveAfterExit(OwnFile, false);
        } else if (!EraseFile(file, ProgramDir) && !WaitForRestartAfter(file, GetLastError())) {
            // A file a running program keeps goes at the next restart; any
            // other that stays is left.
            ++FilesLeft;
        }
    }
}

// The first listed file a running program holds; null when none is. The
// running uninstaller itself, when listed, is not asked about.
const char* ListedFileInUse() {
    static char file[FilePathCapacity];
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        const char* fileName = Log.Entries[i].FileName.Text;
        if (IsInstalledUninstaller(fileName)) continue;
        Join(file, ProgramDir, fileName);
        if (IsInUse(file)) return file;
    }
    return nullptr;
}

// Before anything goes, no listed file may be held by a running program:
// an uninstall stopped halfway would leave a product that no longer starts.
// A silent run ends with nothing removed; an interactive one asks for the
// program to be closed, and removes nothing when cancelled.
void CheckNothingInUse() {
    while (const char* file = ListedFileInUse()) {
        static char message[FilePathCapacity + 400];
        char pattern[400] = "";
        CopyWindows1252(pattern, texts::FileInUse);
        wsprintfA(message, pattern, file);
        Note("in use by a running program: ", file);
        if (SilentRun) {
            ShowComposedBox(nullptr, message, texts::FileInUseCaption, MB_OK | MB_ICONWARNING);
            EndProgram(ExitFileInUse);
        }
        if (ShowComposedBox(ProgressWindow, message, texts::FileInUseCaption,
                            MB_RETRYCANCEL | MB_ICONWARNING | MB_TASKMODAL) != IDRETRY) {
            Note("the uninstall was cancelled: nothing was removed");
            EndProgram(ExitSuccess);
        }
    }
}

// As the installer built it. Empty when the "Programs" folder is unknown:
// the group's shortcuts are then not looked for in the current folder.
void FindGroupFolder() {
    wchar_t programs[WidePathCapacity];
    LookUpGroupFolderOf(Scope, Log.GroupName, programs, GroupDir);
}

// Only a product with desktop shortcuts asks the shell for the folder.
void FindDesktopFolder() {
    DesktopDir[0] = '\0';
    if (!ListsDesktopShortcuts(Log)) return;
    GetDesktopFolderOf(Scope, DesktopDir);
    AppendBackslash(DesktopDir);
}

void NotifyFolderUpdated(const char* path) {
    char folder[FilePathCapacity];
    CopyText(folder, path);
    folder[FolderPartLength(folder)] = '\0';
    wchar_t wideFolder[WidePathCapacity];
    ToWide(folder, wideFolder);
    NotifyShell(SHCNE_UPDATEDIR, wideFolder, SHCNF_FLUSH);
}

// A shortcut of that name that points elsewhere is another program's, or
// the user's: it stays.
bool IsProductShortcut(const wchar_t* link) {
    if (ShortcutPointsInto(link, ProgramDir)) return true;
    if (AttributesOf(link) != INVALID_FILE_ATTRIBUTES) {
        NoteWide("shortcut kept: ", link, ": it does not point into the product folder");
    }
    return false;
}

void DeleteStartMenuLink(const wchar_t* link) {
    char utf8Link[FilePathCapacity];
    ToUtf8(link, utf8Link);
    if (!IsProductShortcut(link)) {
        // Nothing is deleted; the shell is told all the same, as after a
        // deletion that found nothing.
    } else {
        if (EraseShortcutInto(link, ProgramDir) == ShortcutFate::Deleted) {
            NoteWide("shortcut deleted: ", link);
            DeletedFromGroup = true;
        }
        NotifyShell(SHCNE_DELETE, link);
    }
    NotifyFolderUpdated(utf8Link);
}

void DeleteDesktopLink(const char* link) {
    wchar_t wideLink[WidePathCapacity];
    ToWide(link, wideLink);
    if (IsProductShortcut(wideLink) &&
        EraseShortcutInto(wideLink, ProgramDir) == ShortcutFate::Deleted) {
        Note("shortcut deleted: ", link);
    }
    NotifyShell(SHCNE_DELETE, wideLink);
    NotifyFolderUpdated(link);
}

void DeleteShortcuts() {
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        const LogEntry& entry = Log.Entries[i];
        LabelKind kind = ClassifyLabel(entry.Label.Text);
        wchar_t startMenuLink[WidePathCapacity];
        CopyMemory(startMenuLink, GroupDir, sizeof GroupDir);
        bool onDesktop = false;
        if (kind == LabelKind::Caption) {
            AppendWide(startMenuLink, entry.Label.Text);
            AppendWide(startMenuLink, texts::LinkExtension);
            onDesktop = IsProgramFile(entry.FileName.Text) && MayHaveDesktopShortcut(entry.Label.Text);
        } else if (kind == LabelKind::Deinst && IsInstalledUninstaller(entry.FileName.Text)) {
            AppendWide(startMenuLink, texts::UninstallLink);
        } else {
            continue;
        }
        if (GroupDir[0] != L'\0') DeleteStartMenuLink(startMenuLink);
        if (!onDesktop || DesktopDir[0] == '\0') continue;
        char desktopLink[FilePathCapacity];
        Join(desktopLink, DesktopDir, entry.Label.Text);
        AppendText(desktopLink, texts::LinkExtension);
        DeleteDesktopLink(desktopLink);
    }
}

void RemoveGroupFolder() {
    if (GroupDir[0] == L'\0') return;
    wchar_t group[WidePathCapacity];
    CopyMemory(group, GroupDir, sizeof GroupDir);
    group[WideLength(group) - 1] = L'\0';
    char utf8Group[FilePathCapacity];
    ToUtf8(group, utf8Group);
    // The log names the group; only the entry tells whether the install made
    // that folder.
    if (!MayRemoveGroupFolder(Log.GroupName, OwnEntry.Made(), DeletedFromGroup)) {
        Note("folder kept: ", utf8Group, ": the install did not make it");
    } else if (!IsReparsePoint(utf8Group)) {
        if (RemoveFolderByName(group)) Note("folder removed: ", utf8Group);
    }
    NotifyFolderUpdated(utf8Group);
}

// The product's entry that names this product folder, machine-wide first,
// as the installer left it: what it records of the folders the install made
// bounds the folders the uninstall takes, and it tells where the shortcuts
// are: the all-users Start menu and desktop only where the machine's entry
// records them (common/install_scope.h); a value the installer never writes
// is noted and read as the user's folders.
void FindOwnEntry() {
    OwnEntry = EntryFacts();
    Scope = ShortcutScope::User;
    char key[UninstallKeyCapacity];
    if (Log.FolderName[0] == '\0' || !ComposeUninstallKey(key, Log.FolderName)) return;
    const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    for (HKEY root : roots) {
        EntryFacts entry = ReadEntry(root, key);
        if (entry.Exists && EntryNamesFolder(entry.UninstallString, entry.InstallLocation, ProgramDir)) {
            OwnEntry = entry;
            RecordedScope recorded = entry.Scope(root == HKEY_LOCAL_MACHINE);
            if (!recorded.Recognised) {
                Note("the entry's shortcut scope is not the installer's: ", entry.ShortcutScopeText,
                     "; the shortcuts are looked for in the user's folders");
            }
            Scope = recorded.Scope;
            if (Scope == ShortcutScope::AllUsers) Note("the shortcuts are the all-users ones");
            return;
        }
    }
}

// Everything the uninstall is about to remove, in the order it removes it,
// forced to the disk first: a run killed midway is finished by the next run
// of either program (see journal_win.h), each removal only while what it
// names is still the product's. An uninstall whose journal cannot be written
// goes on as it always did.
bool RecordRemovals() {
    // The group and the desktop as the run will find them; looked up here
    // without the registry layer, whose errors end the run only where it
    // always did, after the files.
    wchar_t programs[WidePathCapacity];
    GroupDir[0] = L'\0';
    if (Scope == ShortcutScope::AllUsers) {
        LookUpGroupFolderOf(Scope, Log.GroupName, programs, GroupDir);
    } else {
        GetProgramsFolder(programs);
    }
    if (Scope == ShortcutScope::User && programs[0] != L'\0') {
        AppendWide(GroupDir, programs);
        AppendWideBackslash(GroupDir);
        AppendWide(GroupDir, Log.GroupName);
        AppendWideBackslash(GroupDir);
    }
    FindDesktopFolder();
    bool machineWide = HasMachineRights();
    StartJournal(ProgramDir, machineWide);
    JournalCommitted();
    // The uninstaller's file in the Windows folder, only as this
    // installation's machine entry starts it.
    char key[UninstallKeyCapacity];
    EntryFacts machineEntry = {};
    if (Log.FolderName[0] != '\0' && ComposeUninstallKey(key, Log.FolderName)) {
        machineEntry = ReadEntry(HKEY_LOCAL_MACHINE, key);
    }
    bool entryIsOurs = machineEntry.Exists &&
                       EntryNamesFolder(machineEntry.UninstallString, machineEntry.InstallLocation, ProgramDir);
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        char file[FilePathCapacity];
        Join(file, ProgramDir, Log.Entries[i].FileName.Text);
        if (!IsTheLog(Log.Entries[i].FileName.Text)) JournalRemove(file);
    }
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        const LogEntry& entry = Log.Entries[i];
        LabelKind kind = ClassifyLabel(entry.Label.Text);
        if (kind == LabelKind::Deinst && machineWide && entryIsOurs) {
            char uninstaller[FilePathCapacity];
            char windows[PathCapacity];
            if (!WindowsFolder(windows) || !CopyText(uninstaller, windows)) continue;
            AppendBackslash(uninstaller);
            AppendText(uninstaller, entry.FileName.Text);
            if (CommandStartsProgram(machineEntry.UninstallString, uninstaller)) JournalRemove(uninstaller);
        }
        if (kind != LabelKind::Caption && kind != LabelKind::Deinst) continue;
        wchar_t startMenuLink[WidePathCapacity];
        CopyMemory(startMenuLink, GroupDir, sizeof GroupDir);
        AppendWide(startMenuLink, kind == LabelKind::Caption ? entry.Label.Text : texts::UninstallLink);
        if (kind == LabelKind::Caption) AppendWide(startMenuLink, texts::LinkExtension);
        if (GroupDir[0] != L'\0') JournalRemoveWide(startMenuLink);
        if (kind != LabelKind::Caption || DesktopDir[0] == '\0' || !IsProgramFile(entry.FileName.Text) ||
            !MayHaveDesktopShortcut(entry.Label.Text)) {
            continue;
        }
        char desktopLink[FilePathCapacity];
        Join(desktopLink, DesktopDir, entry.Label.Text);
        AppendText(desktopLink, texts::LinkExtension);
        JournalRemove(desktopLink);
    }
    // The group folder only where the entry records that the install made it.
    if (GroupDir[0] != L'\0' && MayRemoveGroupFolder(Log.GroupName, OwnEntry.Made(), false)) {
        wchar_t group[WidePathCapacity];
        CopyMemory(group, GroupDir, sizeof GroupDir);
        group[WideLength(group) - 1] = L'\0';
        JournalRemoveFolderWide(group);
    }
    if (Log.FolderName[0] != '\0' && ComposeUninstallKey(key, Log.FolderName)) {
        if (machineWide) JournalRemoveEntry(HKEY_LOCAL_MACHINE, key);
        JournalRemoveEntry(HKEY_CURRENT_USER, key);
    }
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        char file[FilePathCapacity];
        Join(file, ProgramDir, Log.Entries[i].FileName.Text);
        if (IsTheLog(Log.Entries[i].FileName.Text)) JournalRemove(file);
    }
    static FolderRef folders[MaxListedFolders];
    std::size_t count = ListFoldersOf(Log, nullptr, folders, MaxListedFolders);
    for (std::size_t k = 0; k < count; ++k) {
        char folder[FilePathCapacity];
        Join(folder, ProgramDir, "");
        std::size_t length = TextLength(folder);
        if (length + folders[k].Length >= sizeof folder) continue;
        CopyMemory(folder + length, Log.Entries[folders[k].Entry].FileName.Text, folders[k].Length);
        folder[length + folders[k].Length] = '\0';
        JournalRemoveFolder(folder);
    }
    char productFolder[FilePathCapacity];
    Join(productFolder, ProgramDir, "");
    productFolder[TextLength(productFolder) - 1] = '\0';
    JournalRemoveFolder(productFolder);
    if (WriteJournal()) return true;
    Note("the uninstall's journal could not be written; the uninstall goes on without it");
    return false;
}

}  // namespace

bool HasMachineRights() {
    RegistryKey key;
    return key.OpenOnly(HKEY_LOCAL_MACHINE, texts::CurrentVersionKey);
}

// The entry goes only when it is this installation's: one that names
// another folder belongs to another installation of the same name (or to
// another installer), and stays. Only the values the installer wrote go, and
// the key when no other program's entry lies below it. A per-user install
// keeps its entry under HKEY_CURRENT_USER.
void DeleteUninstallEntry(HKEY root, const char* rootName) {
    char key[UninstallKeyCapacity];
    if (!ComposeUninstallKey(key, Log.FolderName)) return;
    EntryFacts entry = ReadEntry(root, key);
    if (!entry.Exists) return;
    if (!EntryNamesFolder(entry.UninstallString, entry.InstallLocation, ProgramDir)) {
        Note("entry kept: ", rootName, key, ": it belongs to another installation");
        return;
    }
    RemoveEntryValues(root, key);
    Note("entry deleted: ", rootName, key);
    // The uninstaller in the Windows folder that this entry started goes
    // too, unless another product's entry still starts it (products packed
    // before uninstallers had names of their own share "uninst.exe").
    if (OwnFile[0] == '\0' || RunsFromProductFolder() || !CommandStartsProgram(entry.UninstallString, OwnFile)) return;
    if (AnotherEntryStarts(root, Log.FolderName, OwnFile)) {
        Note("the uninstaller's own file stays: another product's entry starts it: ", OwnFile);
        return;
    }
    RemoveAfterExit(OwnFile, true);
}

void DeleteUninstallEntries() {
    // An empty FolderName would name the Uninstall key itself, with every
    // other program's entry below it.
    if (Log.FolderName[0] == '\0') return;
    DeleteUninstallEntry(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE\\");
    DeleteUninstallEntry(HKEY_CURRENT_USER, "HKEY_CURRENT_USER\\");
}

namespace {

// With the running uninstaller in the product folder, each level goes once
// it has ended.
bool LeaveForAfterExit(const char* folder) {
    AlsoRemoveFolderAfterExit(folder);
    return true;
}

// Each level goes at the next restart, after the files in it that wait.
bool LeaveForRestart(const char* folder) {
    return WaitForRestart(folder);
}

}  // namespace

// The product folder, and the levels of the proposed folder above it that
// were the product's and the install made; each only when empty, and no
// further up than the first that stays. With the uninstaller inside, they
// go after it.
void RemoveProductFolders() {
    unsigned levels = RemovableFolderLevels(ProgramDir, Log.FolderName, OwnEntry.Made());
    FolderRemoval removal = RunsFromProductFolder() ? LeaveForAfterExit : RemoveFolderIfEmpty;
    if (RunsFromProductFolder() && WaitsInside(ProgramDir) && OwnFile[0] != '\0' && FilesLeft == 0) {
        // The uninstaller's copy removes only a folder that holds nothing
        // but the uninstaller: with files in use in it, the uninstaller's
        // own file and the folders wait for the restart too, after them.
        KeepOwnFileAfterExit();
        WaitForRestart(OwnFile);
        removal = LeaveForRestart;
    }
    ::RemoveProductFolders(ProgramDir, levels, removal);
}

void RemoveProduct() {
    Note("uninstalling from ", ProgramDir);
    FindOwnFile();
    FindOwnEntry();
    CheckNothingInUse();
    bool recorded = RecordRemovals();
    EraseListedFiles(false);
    FindGroupFolder();
    FindDesktopFolder();
    DeleteShortcuts();
    RemoveGroupFolder();
    if (FilesLeft == 0) {
        DeleteUninstallEntries();
        EraseListedFiles(true);
    } else {
        // What removes the rest stays with it: the entry, the product's log
        // and the uninstaller, so that the uninstall can be run again.
        KeepOwnFileAfterExit();
        Note("the entry, Install.log and the uninstaller stay: listed files are left; "
             "the uninstall can be run again once they can go");
    }
    RemoveListedFolders(ProgramDir, Log, nullptr);
    RemoveProductFolders();
    if (recorded) EndJournal();
}

namespace {

// The Parts' text, and the files that wait for the next restart, each named.
const char* CompletionMessage() {
    static char message[2048];
    static const char* files[MaxEntries + 1];
    CopyWindows1252(message, texts::UninstallDone);
    AppendWaitingFiles(message, sizeof message, files, WaitingFiles(files, MaxEntries + 1));
    return message;
}

}  // namespace

unsigned RunSilentUninstall() {
    RemoveProduct();
    return FilesLeft;
}

void RunUninstall() {
    ShowWindow(WelcomeWindow, SW_HIDE);
    RegisterWindowClass(ProgressWindowProc, texts::ProgressClass, nullptr, FaceBrush);
    CreateProgressWindow(texts::UninstallerTitle, texts::UninstallProgressHeading, texts::UninstallProgressText);
    ShowWindow(ProgressWindow, SW_SHOW);

    RemoveProduct();

    ShowComposedBox(ProgressWindow, CompletionMessage(), texts::UninstallDoneCaption,
            MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
    DestroyWindow(ProgressWindow);
    UnregisterClassA(texts::ProgressClass, GetModuleHandleA(nullptr));
    PostQuitMessage(0);
}
