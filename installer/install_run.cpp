#include "installer/install_run.h"

#include <windows.h>
#include <shellapi.h>

#include "common/exit_codes.h"
#include "common/install_plan.h"
#include "common/labels.h"
#include "common/names.h"
#include "common/path_limits.h"
#include "common/removal.h"
#include "common/texts.h"
#include "common/win/by_handle.h"
#include "common/win/fatal.h"
#include "common/win/install_log_win.h"
#include "common/win/journal_win.h"
#include "common/win/pending_restart_win.h"
#include "common/win/shell_folders.h"
#include "common/uninstall_entry.h"
#include "common/win/toolkit.h"
#include "common/win/transcript.h"
#include "common/win/uninstall_entry_win.h"
#include "installer/file_copy.h"
#include "installer/install_checks.h"
#include "installer/install_location.h"
#include "installer/install_plan_win.h"
#include "installer/install_rules.h"
#include "installer/install_shortcuts.h"
#include "installer/own_payload.h"
#include "installer/ownership.h"
#include "installer/product_folder.h"
#include "installer/set_aside.h"
#include "installer/upgrade.h"
#include "installer/installer_state.h"
#include "installer/welcome_window.h"

namespace {

InstallChoices Choices;
bool DesktopChoice;          // desktop shortcuts: the box, unless "-nodesktop"
bool RegisteredUninstaller;  // an Uninstall entry was written, or an "Uninstall.lnk" is to be made
const char* UninstallerName;  // the FileName of the entry registered last
InstallLog InstalledLog;     // the product's log as the uninstaller will read it
char ProgramToStart[InstallPathCapacity];
unsigned TargetLevelsMade;   // the levels of TargetDir this run made, the product folder first
bool TargetMayBeSource;      // TargetDir may be SourceDir itself
InstallPlan Plan;
ShortcutPlan Shortcuts;

// Without a destination there is nowhere to install: nothing is written.
bool HasTarget() {
    const char* target = Choices.Destination;
    // A destination that is no plain folder path (a short name, a trailing
    // dot) could name another folder: it is asked for again, as an empty one.
    if (target[0] != '\0' && IsPlainAbsoluteFolder(target)) return true;
    if (target[0] != '\0') Note("refused: the destination is no plain folder path: ", target);
    ShowBox(Choices.Silent ? nullptr : WelcomeWindow, texts::EmptyTarget, texts::InstallImpossible,
            MB_OK | MB_ICONINFORMATION);
    // A silent install that installed nothing must not end as a success.
    if (Choices.Silent) EndProgram(ExitNothingDone);
    return false;
}

// Every path the run would make or read fits Windows' limits
// (common/path_limits.h), checked before anything is made: interactive, a box
// names the path, its length and the limit, and the welcome window stays for
// another destination; a silent run notes it and ends with 1. The shell's
// folders are read here without a change to anything: the run looks them up
// again where it always did.
bool FitsPathLimits() {
    // The folders of the shortcuts' scope: the user's, or all users'.
    ShortcutScope scope = ScopeThisRunTakes();
    char programs[2 * PathCapacity] = "";
    wchar_t programsWide[WidePathCapacity];
    if (scope == ShortcutScope::AllUsers) {
        wchar_t groupWide[WidePathCapacity];
        LookUpGroupFolderOf(scope, Log.GroupName, programsWide, groupWide);
    } else {
        GetProgramsFolder(programsWide);
    }
    ToUtf8(programsWide, programs);
    AppendBackslash(programs);
    char desktop[PathCapacity] = "";
    if (WantsDesktopShortcuts(Choices) && ListsDesktopShortcuts(Log)) {
        GetDesktopFolderOf(scope, desktop);
        AppendBackslash(desktop);
    }
    InstallTargets targets;
    targets.Source = SourceDir;
    targets.Product = Choices.Destination;
    targets.Windows = WindowsDir;
    targets.Programs = programs;
    targets.Desktop = desktop;
    targets.PerUser = PerUserInstall;
    FileSystemListing listing;
    static PathLimitCheck check;
    check = CheckInstallPaths(Log, targets, &listing);
    if (check.Limit == PathLimit::None) return true;
    char length[16] = "";
    char limit[16] = "";
    AppendNumber(length, static_cast<unsigned long>(check.Length), 10);
    AppendNumber(limit, static_cast<unsigned long>(check.Max), 10);
    Note("refused: a path is too long: ", check.Path);
    Note("  ", length, check.Limit == PathLimit::Folder ? " characters, past the limit of a folder's path: "
                                                          : " characters, past the limit of a file's path (MAX_PATH): ",
         limit);
    const char* base = SameName(Choices.Destination, Log.DefaultTargetDir) ? BaseFolderValueName() : nullptr;
    if (base != nullptr) Note("  the destination is the one proposed under the system's folder ", base);
    static char message[2 * LimitPathCapacity];
    ComposePathTooLongMessage(message, sizeof message, check, base);
    ShowComposedBox(Choices.Silent ? nullptr : WelcomeWindow, message, texts::InstallImpossible,
                    MB_OK | MB_ICONINFORMATION);
    if (Choices.Silent) EndProgram(ExitNothingDone);
    return false;
}

void TakeFolder(char (&folder)[PathCapacity], const char* text) {
    CopyText(folder, text);
    AppendBackslash(folder);
}

void LetTheWindowPaint() {
    for (int pass = 0; pass < 30; ++pass) DispatchWaitingMessage();
}

// Everything the run will change, written into the journal before the
// first change to anything else (forced to the disk when it keeps something
// of what was there). False when the journal cannot be written, or the
// product folder is refused: then nothing else is changed.
bool BeginChanges() {
    char suffix[AsideSuffixLength + 1];
    ComposeAsideSuffix(suffix, static_cast<unsigned long>(GetTickCount() ^ (GetCurrentProcessId() << 16)));
    StartJournal(TargetDir, !PerUserInstall);
    FileSystemListing listing;
    PlanProductFolder(Plan, Log, CurrentFolders(), suffix, listing);
    JournalPlanned(Plan, 0);
    if (!CreateTargetFolder(TargetLevelsMade, TargetMayBeSource)) return false;
    // The files of a payload are nowhere in the folder setup.exe lies in:
    // whatever that folder holds under their names is set aside and replaced.
    if (HasOwnPayload()) TargetMayBeSource = false;
    std::size_t planned = Plan.RecordCount;
    PlanFiles(Plan, TargetMayBeSource, listing);
    FollowFoldersSetAside(Plan);
    JournalPlanned(Plan, planned);
    if (WriteJournal()) return true;
    NoteError("the journal could not be written: ", TargetDir, JournalError());
    return false;
}

// Sets aside what the plan's aside records of entry `entry` name, from
// record `next` on (the records are in entry order): a file in the way of a
// folder the entry's name needs, then what is at its target (`targetLength`
// characters), whose record's path goes to `replaced` (else it is made empty).
void SetAsideFor(unsigned entry, std::size_t folderLength, std::size_t targetLength, std::size_t& next,
                 char (&replaced)[InstallPathCapacity]) {
    replaced[0] = '\0';
    for (; next < Plan.RecordCount && Plan.Records[next].Entry <= entry; ++next) {
        const PlannedRecord& record = Plan.Records[next];
        char path[InstallPathCapacity];
        char aside[InstallPathCapacity];
        if (record.Entry != entry || record.Kind != JournalKind::Aside || !ComposeRecordPath(Plan, record, path) ||
            !ComposeAsideName(aside, path, Plan.AsideSuffix)) {
            continue;
        }
        SetAside(path, folderLength, aside, record.OfFolder);
        if (!record.OfFolder && record.Length == targetLength) {
            CopyText(replaced, path);
        }
    }
}

// Copies entry `entry` over what the plan set aside for it; false when the
// copy fails, and the run is then rolled back.
// `next`: the first of the plan's records not yet carried out (they are in
// entry order).
bool CopyReplacing(unsigned entry, const PlannedFile& file, const char* source, const char* target,
                   std::size_t& next) {
    std::size_t folderLength = TextLength(FolderOf(Log.Entries[entry], Plan.Folders));
    // The copy makes the missing folders on its way.
    // Only what the plan found is set aside: a file that turned up since
    // is inside the folder all the same, and is written anew by handle.
    char replaced[InstallPathCapacity] = "";
    if (!file.OwnSource) SetAsideFor(entry, folderLength, TextLength(target), next, replaced);
    TargetFolder where = {folderLength, file.InProductFolder, SubFolderSecurity(), replaced[0] != '\0'};
    const LogEntry& listed = Log.Entries[entry];
    bool copied = HasOwnPayload() ? DecodeFileWithProgress(OwnPayloadDecoder(), *OwnPayloadFile(listed.FileName.Text),
                                                           source, target, where)
                                  : CopyFileWithProgress(source, target, where, file.OwnSource);
    if (!copied) {
        ++InstallFailures;
        return false;
    }
    if (replaced[0] != '\0') NewCopyFlushed(replaced);
    return true;
}

// Stops at the first copy that fails: the run is then rolled back.
bool CopyFiles() {
    std::size_t next = 0;
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        const LogEntry& entry = Log.Entries[i];
        const PlannedFile& file = Plan.Files[i];
        char source[InstallPathCapacity];
        char target[InstallPathCapacity];
        ComposeSource(Plan, i, source);
        ComposeTarget(Plan, i, target);
        if (file.Unchanged) {
            LeaveUnchanged(source, target);
        } else if (!CopyReplacing(i, file, source, target, next)) {
            return false;
        }
        if (ClassifyLabel(entry.Label.Text) == LabelKind::Deinst) {
            WriteUninstallEntry(entry.FileName.Text, TargetDir);
            RegisteredUninstaller = true;
            UninstallerName = entry.FileName.Text;
        }
    }
    return true;
}

// The uninstaller reads the product's log from the product folder. When that
// copy is missing or damaged (a full disk, a log that does not list itself),
// the uninstaller can never run: no entry in the list of installed programs
// and no "Uninstall.lnk" may point to it.
bool CheckInstalledLog() {
    if (!RegisteredUninstaller || LoadInstallLogIn(TargetDir, InstalledLog)) return true;
    ++InstallFailures;
    Note("the product folder holds no Install.log that loads: ", TargetDir);
    return false;
}

// The group folder and the shortcuts join the journal before they are made.
// A journal that cannot be written again keeps its first records: the files
// are in place, and shortcuts matter less than an undo of the copies.
void PlanShortcuts() {
    PlanAndJournalShortcuts(Shortcuts, DesktopChoice, Plan.AsideSuffix);
    if (!WriteJournal()) NoteError("the journal could not be written: ", TargetDir, JournalError());
}

// The last program among the caption entries is the one started, whether
// or not it gets a desktop shortcut.
void FindProgramToStart() {
    ProgramToStart[0] = '\0';
    unsigned program = ::ProgramToStart(Log);
    if (program != 0) ComposeTarget(Plan, program, ProgramToStart);
}

// The folders this installation made, in its entry, where only those who
// may remove it write: a removal takes no folder above the product folder,
// and no group folder, that it did not make. Upgraded in place, or moved,
// the product keeps what its earlier installation recorded of the folders
// it goes on using.
void RecordWhatWasMade() {
    const EntryFacts& old = EntryBeforeInstall();
    bool sameFolder = old.Exists && EntryNamesFolder(old.UninstallString, old.InstallLocation, TargetDir);
    bool replaced = sameFolder || ReplacedInstallationFolder()[0] != '\0';
    MadeRecord oldRecord = old.Made();
    unsigned levels = FolderLevelsToRecord(TargetLevelsMade, sameFolder, oldRecord);
    // A group the installation replaced made in the other scope's Start menu
    // is another folder than this one.
    bool sameScope = old.Scope(!PerUserInstall).Scope == ShortcutsScope();
    bool group = ProgramsFolder()[0] != L'\0' &&
                 GroupToRecord(GroupFolderMadeNow(), Log.GroupName, replaced && sameScope, oldRecord);
    WriteMadeRecord(levels, group ? Log.GroupName : "", ShortcutsScope() == ShortcutScope::AllUsers);
}

// The rest of what the system's list of installed programs shows, once the
// entry is known to stay and the program to start is known.
void CompleteUninstallEntry() {
    if (!RegisteredUninstaller) return;
    char icon[InstallPathCapacity];
    if (ProgramToStart[0] != '\0') {
        CopyText(icon, ProgramToStart);
    } else {
        CopyText(icon, UninstallerFolder(Plan.Folders));
        AppendText(icon, UninstallerName);
    }
    WriteUninstallDetails(UninstallerName, TargetDir, icon, CopiedBytes());
    RecordWhatWasMade();
}

// ShellExecute reports success with a value above 32.
void NoteOpened(const char* what, const char* file, HINSTANCE result) {
    INT_PTR code = reinterpret_cast<INT_PTR>(result);
    if (code > 32) {
        Note(what, file);
    } else {
        NoteError("could not be opened: ", file, static_cast<DWORD>(code));
    }
}

void OpenExecFiles() {
    if (Choices.NoExec) {
        Note("the files tagged EXEC! are not opened: -noexec");
        return;
    }
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        const LogEntry& entry = Log.Entries[i];
        if (ClassifyLabel(entry.Label.Text) != LabelKind::Exec) continue;
        char file[InstallPathCapacity];
        ComposeTarget(Plan, i, file);
        HINSTANCE result = OpenWithShell(ProgressWindow, texts::OpenVerb, file, nullptr);
        NoteOpened("opened: ", file, result);
    }
}

// The shortcuts the run meant to make in the group, or on the desktop.
unsigned ShortcutsMeant(LinkFolder folder) {
    static PlannedShortcut meant[MaxShortcuts];
    std::size_t count = ListShortcuts(Log, {PerUserInstall, DesktopChoice}, meant, MaxShortcuts);
    unsigned inFolder = 0;
    for (std::size_t k = 0; k < count; ++k) inFolder += meant[k].Folder == folder ? 1 : 0;
    return inFolder;
}

// The message tells the shortcuts that were made, and the files that wait
// for the next restart.
void FinishInteractively() {
    CompletionFacts facts;
    facts.DesktopChoice = DesktopChoice;
    facts.StartProgram = Choices.StartProgram;
    facts.GroupMeant = ShortcutsMeant(LinkFolder::Group);
    facts.GroupMade = ShortcutsMade(LinkFolder::Group);
    facts.DesktopMeant = ShortcutsMeant(LinkFolder::Desktop);
    facts.DesktopMade = ShortcutsMade(LinkFolder::Desktop);
    static const char* waiting[2 * MaxEntries + 1];
    facts.Waiting = waiting;
    facts.WaitingCount = WaitingFiles(waiting, sizeof waiting / sizeof waiting[0]);
    static char message[FullCompletionCapacity];
    ComposeCompletionMessage(message, sizeof message, facts);
    ShowComposedBox(ProgressWindow, message, texts::InstallDoneCaption, MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
    DestroyWindow(ProgressWindow);
    UnregisterClassA(texts::ProgressClass, GetModuleHandleA(nullptr));
    if (ProgramToStart[0] == '\0' || !Choices.StartProgram) return;
    char folder[InstallPathCapacity];
    CopyText(folder, ProgramToStart);
    folder[FolderPartLength(folder)] = '\0';
    HINSTANCE result = OpenWithShell(nullptr, texts::OpenVerb, ProgramToStart, folder);
    NoteOpened("started: ", ProgramToStart, result);
}

// A run killed in this folder is put back before anything else changes,
// once the entry and the uninstaller's file are known to be this product's.
// A journal that is refused stops the run: what it would undo is unknown.
void FinishInterruptedInstall() {
    static InstallLog installed;
    const InstallLog* logs[] = {&Log, &installed};
    std::size_t count = LoadInstallLogIn(TargetDir, installed) ? 2 : 1;
    if (FinishInterruptedRun(TargetDir, !PerUserInstall, logs, count) != JournalRecovery::Refused) return;
    if (Choices.Silent || Choices.NoBoxes) EndProgram(ExitJournalRefused);
    ShowBox(ProgressWindow, texts::JournalRefused, texts::InstallImpossible, MB_OK | MB_ICONERROR | MB_TASKMODAL);
    EndProgram(ExitSuccess);
}

// A failed run leaves the machine as it was: the copy-error box has told
// which file; a last message tells that nothing was changed, and that the
// disk is full when that stopped it (a silent run then ends with the full
// disk's exit code).
void FailInstall() {
    Note("the install failed: everything it changed is put back");
    RollBackJournal();
    bool diskFull = DiskFullNoted();
    if (Choices.Silent) EndProgram(diskFull ? ExitDiskFull : ExitNothingDone);
    ShowBox(ProgressWindow, diskFull ? texts::InstallFailedDiskFull : texts::InstallFailed, texts::InstallFailedCaption,
            MB_OK | MB_ICONERROR | MB_TASKMODAL);
    DestroyWindow(ProgressWindow);
    UnregisterClassA(texts::ProgressClass, GetModuleHandleA(nullptr));
    PostQuitMessage(0);
}

// The choices taken, the progress window up in place of the welcome window.
void StartRun() {
    DesktopChoice = WantsDesktopShortcuts(Choices);
    if (Choices.NoDesktop) Note("no desktop shortcuts: -nodesktop");
    ProgramToStart[0] = '\0';
    // An unattended run shows nothing at all, its progress neither: it
    // builds no window.
    if (!Choices.NoBoxes) {
        ShowWindow(WelcomeWindow, SW_HIDE);
        RegisterWindowClass(ProgressWindowProc, texts::ProgressClass, "", FaceBrush);
        CreateProgressWindow(texts::InstallerTitle, texts::InstallProgressHeading, "");
    }
    TakeFolder(SourceDir, Choices.Source);
    TakeFolder(TargetDir, Choices.Destination);
}

void ShowProgress() {
    if (Choices.NoBoxes) return;
    ShowWindow(ProgressWindow, SW_SHOW);
    LetTheWindowPaint();
}

}  // namespace

void RunInstall(const InstallChoices& choices) {
    Choices = choices;
    if (!HasTarget() || !FitsPathLimits()) return;
    StartRun();
    Note(PerUserInstall ? "per-user install into " : "machine-wide install into ", TargetDir);
    RefuseWhatBelongsToOthers();
    RefuseBesideTheOtherKind();
    DecideShortcutScope();
    FinishInterruptedInstall();
    FindOldInstallations();
    CheckBeforeChanging();
    bool done = BeginChanges();
    ShowProgress();
    done = done && CopyFiles() && CheckInstalledLog();
    if (!done) {
        FailInstall();
        return;
    }
    // The group is looked up once the files are in place, as it always was:
    // a registry error there ends the run after the copies (and leaves the
    // journal, which the next run undoes).
    FindGroupFolder();
    // Only a run that makes desktop shortcuts, or removes an earlier
    // installation's, asks the shell for the folder.
    FindDesktopFolder((DesktopChoice && ListsDesktopShortcuts(Log)) || OldInstallationsListDesktopShortcuts());
    PlanShortcuts();
    CreateGroupFolder();
    MakeShortcuts(Shortcuts, Plan.AsideSuffix);
    FindProgramToStart();
    CompleteUninstallEntry();
    JournalCommitted();
    JournalOldVersionRemovals(ProgramsFolder(), DesktopFolder());
    CommitJournal();
    Note("installed; the journal and the files set aside are deleted");
    RemoveOldInstallations(ProgramsFolder(), DesktopFolder());
    EndJournal();
    OpenExecFiles();
    if (!Choices.Silent) FinishInteractively();
    // A run without windows has no message loop to end.
    if (!Choices.NoBoxes) PostQuitMessage(0);
}
