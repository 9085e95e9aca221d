#include "installer/install_run.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "common/command_line.h"
#include "common/exit_codes.h"
#include "common/labels.h"
#include "common/removal.h"
#include "common/texts.h"
#include "common/win/fatal.h"
#include "common/win/file_identity.h"
#include "common/win/folder_security.h"
#include "common/win/install_log_win.h"
#include "common/win/registry.h"
#include "common/win/removal_win.h"
#include "common/win/shell_folders.h"
#include "common/win/toolkit.h"
#include "common/win/unattended.h"
#include "common/win/wide_text.h"
#include "installer/file_copy.h"
#include "installer/install_location.h"
#include "installer/install_rules.h"
#include "installer/ownership.h"
#include "installer/installer_state.h"
#include "installer/shortcut.h"
#include "installer/welcome_window.h"

namespace {

// A folder of at most 259 characters and a listed name of at most 99.
constexpr std::size_t FilePathCapacity = 2 * PathCapacity;

bool DesktopChoice;
bool StartChoice;
bool RegisteredUninstaller;  // an Uninstall entry was written, or an "Uninstall.lnk" is to be made
const char* UninstallerName;  // the FileName of the entry registered last
InstallLog InstalledLog;     // the product's log as the uninstaller will read it
char ProgramToStart[FilePathCapacity];
wchar_t GroupDir[WidePathCapacity];    // empty when the "Programs" folder is unknown
wchar_t DesktopDir[WidePathCapacity];  // empty when the desktop folder is unknown
bool TargetMayBeSource;                // TargetDir may be SourceDir itself

bool IsSilent() {
    return FirstArgumentIs(GetCommandLineA(), texts::SilentArgument);
}

// Without a destination there is nowhere to install: nothing is written.
bool HasTarget() {
    char target[256] = "";
    SendMessageA(TargetField, WM_GETTEXT, sizeof target, reinterpret_cast<LPARAM>(target));
    if (target[0] != '\0') return true;
    bool silent = IsSilent();
    ShowBox(silent ? nullptr : WelcomeWindow, texts::EmptyTarget, texts::InstallImpossible, MB_OK | MB_ICONINFORMATION);
    // A silent install that installed nothing must not end as a success.
    if (silent) EndProgram(ExitNothingDone);
    return false;
}

void ReadFolderField(HWND field, char (&folder)[PathCapacity]) {
    char text[256] = "";
    SendMessageA(field, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    CopyText(folder, text);
    AppendBackslash(folder);
}

// Every missing folder of a listed name, one level at a time from the
// product folder down. A level that is a junction or a symbolic link is not
// entered: the copy into it then fails on the same check.
// True when the last level was made just now. Each level made gets the
// product folder's protection where the system gives none (see
// folder_security.h).
bool CreateFoldersBelow(const char* path, std::size_t insideFrom, bool enterLinks = false) {
    char folder[FilePathCapacity];
    if (!CopyText(folder, path)) return false;
    bool made = false;
    for (std::size_t i = insideFrom; folder[i] != '\0'; ++i) {
        if (folder[i] != '\\' || i == 0 || folder[i - 1] == ':') continue;
        char next = folder[i + 1];
        folder[i + 1] = '\0';
        folder[i] = '\0';
        bool linked = !enterLinks && IsReparsePoint(folder);
        folder[i] = '\\';
        made = !linked && CreateProductFolder(folder, !PerUserInstall);
        if (made) Note("folder made: ", folder);
        folder[i + 1] = next;
        if (linked) break;
    }
    return made;
}

// Whether a copy may meet its own source is a question about the folders:
// only a destination that is the distribution folder itself, however it is
// spelled, holds the source files. A folder made just now cannot be it; one
// that was there already is compared by identity, once, not every file with
// its target.
void CreateTargetFolder() {
    // The destination is the user's choice, links on its way included; the
    // product's own folders below it never are entered through a link.
    bool made = CreateFoldersBelow(TargetDir, 0, true);
    TargetMayBeSource = !made && IsSameFile(SourceDir, TargetDir);
}

void LetTheWindowPaint() {
    for (int pass = 0; pass < 30; ++pass) {
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

void Join(char (&path)[FilePathCapacity], const char* folder, const char* name) {
    CopyText(path, folder);
    AppendText(path, name);
}

void CopyFiles() {
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        const LogEntry& entry = Log.Entries[i];
        char source[FilePathCapacity];
        char target[FilePathCapacity];
        Join(source, SourceDir, entry.FileName.Text);
        if (ClassifyLabel(entry.Label.Text) == LabelKind::Deinst && !PerUserInstall) {
            // The uninstaller goes to the Windows folder, where it outlives
            // the product folder it removes. Only a distribution lying in the
            // Windows folder itself meets its own file there: this one copy
            // checks for itself.
            Join(target, WindowsDir, entry.FileName.Text);
            if (!CopyFileWithProgress(source, target, TextLength(WindowsDir), true)) ++InstallFailures;
            WriteUninstallEntry(entry.FileName.Text, TargetDir);
            RegisteredUninstaller = true;
            UninstallerName = entry.FileName.Text;
            continue;
        }
        Join(target, TargetDir, entry.FileName.Text);
        CreateFoldersBelow(target, TextLength(TargetDir));
        if (!CopyFileWithProgress(source, target, TextLength(TargetDir), TargetMayBeSource)) ++InstallFailures;
        if (ClassifyLabel(entry.Label.Text) == LabelKind::Deinst) {
            WriteUninstallEntry(entry.FileName.Text, TargetDir);
            RegisteredUninstaller = true;
            UninstallerName = entry.FileName.Text;
        }
    }
}

// The uninstaller reads the product's log from the product folder. When that
// copy is missing or damaged (a full disk, a log that does not list itself),
// the uninstaller can never run: no entry in the list of installed programs
// and no "Uninstall.lnk" may point to it.
void CheckInstalledLog() {
    if (!RegisteredUninstaller || LoadInstallLogIn(TargetDir, InstalledLog)) return;
    RegisteredUninstaller = false;
    ++InstallFailures;
    Note("no uninstaller registered: the product folder holds no Install.log that loads: ", TargetDir);
    RemoveUninstallEntry();
}

// The rest of what the system's list of installed programs shows, once the
// entry is known to stay and the program to start is known.
void CompleteUninstallEntry() {
    if (!RegisteredUninstaller) return;
    char icon[FilePathCapacity];
    if (ProgramToStart[0] != '\0') {
        CopyText(icon, ProgramToStart);
    } else {
        Join(icon, PerUserInstall ? TargetDir : WindowsDir, UninstallerName);
    }
    WriteUninstallDetails(UninstallerName, TargetDir, icon, CopiedBytes());
}

// GroupDir: the "Programs" folder, the group, a backslash. When the
// "Programs" folder is unknown it stays empty and no group shortcut is made:
// a relative path would put them in the current folder, often the read-only
// distribution medium.
void FindGroupFolder() {
    GroupDir[0] = L'\0';
    if (IsNtFamily) {
        wchar_t programs[WidePathCapacity];
        GetProgramsFolder(programs);
        if (programs[0] == L'\0') return;
        AppendWideBackslash(programs);
        AppendWide(programs, Log.GroupName);
        CreateDirectoryW(programs, nullptr);
        AppendWideBackslash(programs);
        AppendWide(GroupDir, programs);
        return;
    }
    char programs[PathCapacity] = "";
    RegistryKey shellFolders;
    if (shellFolders.OpenOnly(HKEY_CURRENT_USER, texts::ShellFoldersKey)) {
        shellFolders.ReadString(texts::ProgramsValue, programs);
    }
    if (programs[0] == '\0') return;
    char group[FilePathCapacity];
    CopyText(group, programs);
    AppendBackslash(group);
    AppendText(group, Log.GroupName);
    AppendText(group, "\\");
    CreateDirectoryA(group, nullptr);
    ToWide(group, GroupDir);
}

void FindDesktopFolder() {
    char desktop[MAX_PATH];
    GetSpecialFolder(nullptr, CSIDL_DESKTOPDIRECTORY, desktop);
    ToWide(desktop, DesktopDir);
    AppendWideBackslash(DesktopDir);
}

void NotifyCreated(const wchar_t* link) {
    char ansiLink[FilePathCapacity];
    ToAnsi(link, ansiLink);
    if (IsNtFamily) {
        SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW, link, nullptr);
    } else {
        SHChangeNotify(SHCNE_CREATE, SHCNF_PATHA, ansiLink, nullptr);
    }
    ansiLink[FolderPartLength(ansiLink)] = '\0';
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA | SHCNF_FLUSH, ansiLink, nullptr);
}

void NoteShortcut(bool saved, const wchar_t* link) {
    NoteWide(saved ? "shortcut made: " : "shortcut not made: ", link);
}

// A shortcut of that name that points elsewhere is another program's, or the
// user's: it is never overwritten.
bool BelongsToOthers(const wchar_t* link) {
    if (GetFileAttributesW(link) == INVALID_FILE_ATTRIBUTES || ShortcutPointsInto(link, TargetDir)) return false;
    NoteWide("shortcut not made: ", link, ": a shortcut of that name points elsewhere");
    return true;
}

void SaveStartMenuShortcut(const wchar_t* link, const char* target) {
    bool saved;
    if (IsNtFamily) {
        wchar_t wideTarget[WidePathCapacity];
        wchar_t wideFolder[WidePathCapacity];
        ToWide(target, wideTarget);
        ToWide(TargetDir, wideFolder);
        saved = SaveShortcutW(link, L"", wideTarget, L"", wideFolder, L"", 0, SW_SHOW, 0);
    } else {
        char ansiLink[FilePathCapacity];
        ToAnsi(link, ansiLink);
        saved = SaveShortcutA(ansiLink, "", target, "", TargetDir, "", 0, SW_SHOW, 0);
    }
    NoteShortcut(saved, link);
}

void MakeShortcuts() {
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        const LogEntry& entry = Log.Entries[i];
        LabelKind kind = ClassifyLabel(entry.Label.Text);
        char target[FilePathCapacity];
        Join(target, TargetDir, entry.FileName.Text);
        wchar_t startMenuLink[WidePathCapacity];
        CopyMemory(startMenuLink, GroupDir, sizeof GroupDir);
        bool onDesktop = false;
        if (kind == LabelKind::Caption) {
            AppendWide(startMenuLink, entry.Label.Text);
            AppendWide(startMenuLink, texts::LinkExtension);
            onDesktop = IsProgramFile(entry.FileName.Text);
        } else if (kind == LabelKind::Deinst && PerUserInstall && RegisteredUninstaller) {
            AppendWide(startMenuLink, texts::UninstallLink);
        } else {
            continue;
        }

        if (GroupDir[0] != L'\0' && !BelongsToOthers(startMenuLink)) {
            SaveStartMenuShortcut(startMenuLink, target);
            NotifyCreated(startMenuLink);
        }
        if (!onDesktop) continue;
        // The last program among the caption entries is the one started,
        // whether or not it gets a desktop shortcut.
        CopyText(ProgramToStart, target);
        // The desktop's folders are not the product's: a caption with a
        // folder part is made in the group only.
        if (!DesktopChoice || DesktopDir[0] == L'\0' || !MayHaveDesktopShortcut(entry.Label.Text)) continue;
        wchar_t desktopLink[WidePathCapacity];
        CopyMemory(desktopLink, DesktopDir, sizeof DesktopDir);
        AppendWide(desktopLink, entry.Label.Text);
        AppendWide(desktopLink, texts::LinkExtension);
        if (BelongsToOthers(desktopLink)) continue;
        char ansiLink[FilePathCapacity];
        ToAnsi(desktopLink, ansiLink);
        NoteShortcut(SaveShortcutA(ansiLink, "", target, "", TargetDir, "", 0, SW_SHOW, 0), desktopLink);
        NotifyCreated(desktopLink);
    }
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
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        const LogEntry& entry = Log.Entries[i];
        if (ClassifyLabel(entry.Label.Text) != LabelKind::Exec) continue;
        char file[FilePathCapacity];
        Join(file, TargetDir, entry.FileName.Text);
        HINSTANCE result = ShellExecuteA(ProgressWindow, texts::OpenVerb, file, nullptr, nullptr, SW_SHOW);
        NoteOpened("opened: ", file, result);
    }
}

void FinishInteractively() {
    char message[CompletionCapacity];
    ComposeCompletionMessage(message, DesktopChoice, StartChoice);
    ShowBox(ProgressWindow, message, texts::InstallDoneCaption, MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
    DestroyWindow(ProgressWindow);
    UnregisterClassA(texts::ProgressClass, GetModuleHandleA(nullptr));
    if (ProgramToStart[0] == '\0' || !StartChoice) return;
    char folder[FilePathCapacity];
    CopyText(folder, ProgramToStart);
    folder[FolderPartLength(folder)] = '\0';
    HINSTANCE result = ShellExecuteA(nullptr, texts::OpenVerb, ProgramToStart, nullptr, folder, SW_SHOW);
    NoteOpened("started: ", ProgramToStart, result);
}

}  // namespace

void RunInstall() {
    if (!HasTarget()) return;
    DesktopChoice = SendMessageA(DesktopIconBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
    StartChoice = SendMessageA(StartProgramBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
    ProgramToStart[0] = '\0';
    ShowWindow(WelcomeWindow, SW_HIDE);
    RegisterWindowClass(ProgressWindowProc, texts::ProgressClass, "", FaceBrush);
    CreateProgressWindow(texts::InstallerTitle, texts::InstallProgressHeading, "");
    ReadFolderField(SourceField, SourceDir);
    ReadFolderField(TargetField, TargetDir);
    Note(PerUserInstall ? "per-user install into " : "machine-wide install into ", TargetDir);
    RefuseWhatBelongsToOthers();
    CreateTargetFolder();
    // An unattended run shows nothing at all, its progress neither.
    if (!SuppressBoxes) ShowWindow(ProgressWindow, SW_SHOW);
    LetTheWindowPaint();
    CopyFiles();
    CheckInstalledLog();
    FindGroupFolder();
    FindDesktopFolder();
    MakeShortcuts();
    CompleteUninstallEntry();
    OpenExecFiles();
    if (!IsSilent()) FinishInteractively();
    PostQuitMessage(0);
}
