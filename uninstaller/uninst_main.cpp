// The uninstaller's entry point: start-up, the welcome window and the end of
// the program. It uses no COM.
#include <windows.h>

#include "common/command_line.h"
#include "common/exit_codes.h"
#include "common/names.h"
#include "common/paths.h"
#include "common/pending_restart.h"
#include "common/removal.h"
#include "common/texts.h"
#include "common/uninstall_entry.h"
#include "common/uninstall_rights.h"
#include "common/win/dll_search.h"
#include "common/win/fatal.h"
#include "common/win/file_ops.h"
#include "common/win/journal_win.h"
#include "common/win/pending_restart_win.h"
#include "common/win/registry.h"
#include "common/win/shell_folders.h"
#include "common/win/toolkit.h"
#include "common/win/transcript.h"
#include "common/win/uninstall_entry_win.h"
#include "common/win/wide_text.h"
#include "uninstaller/uninstaller_state.h"
#include "uninstaller/self_removal.h"
#include "uninstaller/uninstall_run.h"
#include "uninstaller/welcome_window.h"

namespace {

// The machine's Uninstall entry for the product's folder name, its
// UninstallString and its InstallLocation, read with read access only: a
// standard user may read it.
template <std::size_t C, std::size_t L> bool ReadMachineEntry(char (&command)[C], char (&location)[L]) {
    command[0] = '\0';
    location[0] = '\0';
    char keyPath[UninstallKeyCapacity];
    RegistryKey key;
    if (Log.FolderName[0] == '\0' || !ComposeUninstallKey(keyPath, Log.FolderName) ||
        !key.OpenToRead(HKEY_LOCAL_MACHINE, keyPath)) {
        return false;
    }
    key.ReadText(texts::UninstallStringValue, command);
    key.ReadText(texts::InstallLocationValue, location);
    return true;
}

// The version the product's entry gives, machine-wide or the user's, where
// the entry names this folder; empty otherwise. For the transcript only.
void ReadInstalledVersion(char (&version)[Utf8BytesFor(256)]) {
    version[0] = '\0';
    char keyPath[UninstallKeyCapacity];
    if (Log.FolderName[0] == '\0' || !ComposeUninstallKey(keyPath, Log.FolderName)) return;
    const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    for (HKEY root : roots) {
        RegistryKey key;
        if (!key.OpenToRead(root, keyPath)) continue;
        char location[PathCapacity];
        key.ReadText(texts::InstallLocationValue, location);
        if (SameName(location, ProgramDir)) key.ReadText(texts::DisplayVersionValue, version);
        if (version[0] != '\0') return;
    }
}

bool IsStartedElevated(const char* commandLine) {
    unsigned count = CountArguments(commandLine);
    return count >= 2 && ArgumentIs(commandLine, count, StartedElevatedArgument);
}

// The run started again elevated writes its transcript only to a new file
// in the kit's own folder, which only administrators write: the "-log" path
// came from a caller without its rights (see ComposeElevatedParameters).
void OpenTranscriptOfThisRun(const char* commandLine, const char* logFile) {
    if (!IsStartedElevated(commandLine) || logFile[0] == '\0') {
        OpenTranscript(logFile);
        return;
    }
    char name[65];
    char path[PathCapacityForKit];
    ElevatedTranscriptName(logFile, name);
    if (name[0] != '\0' && MachineKitFolder(path, true) && AppendText(path, name)) OpenNewTranscript(path);
}

// The name of the transcript of the run started again, new for each run.
void NewTranscriptName(char (&name)[65]) {
    CopyText(name, "uninstall-");
    AppendNumber(name, static_cast<unsigned long>(GetCurrentProcessId()), 16, 8);
    AppendText(name, "-");
    AppendNumber(name, static_cast<unsigned long>(GetTickCount()), 16, 8);
    AppendText(name, ".log");
}

// Starts this program again with the "runas" verb and the same arguments,
// waits for it and returns its exit code. The transcript is closed meanwhile,
// so that the run started again can append to it.
unsigned RunElevated(const char* ownPath, bool silent, const char* logFile) {
    static char parameters[4 * (MaxArgumentLength + 4)];
    char name[65] = "";
    char kitFolder[PathCapacityForKit];
    if (logFile[0] != '\0' && MachineKitFolder(kitFolder, false)) {
        NewTranscriptName(name);
        Note("the run started again writes its transcript to ", kitFolder, name);
    }
    if (!ComposeElevatedParameters(parameters, sizeof parameters, ProgramCommandLine(), ProgramDir, name)) {
        Note("the arguments are too long to start the uninstaller again elevated");
        return silent ? ExitNothingDone : ExitSuccess;
    }
    Note("starting again with an administrator's rights: ", parameters);
    CloseTranscript();
    DWORD error = 0;
    HANDLE process = StartAsAdministrator(ownPath, parameters, error);
    if (process == nullptr) {
        // Refused consent (ERROR_CANCELLED) or no way to elevate: nothing was removed.
        OpenTranscript(logFile, true);
        NoteError("not started again elevated:", ownPath, error);
        return silent ? ExitNothingDone : ExitSuccess;
    }
    WaitForSingleObject(process, INFINITE);
    DWORD code = ExitNothingDone;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    OpenTranscript(logFile, true);
    return code;
}

// A machine-wide install is removed with an administrator's rights; a
// per-user one with the user's own (common/uninstall_rights.h).
bool NeedsElevation(const char* ownPath, const char* commandLine) {
    char ownFolder[PathCapacity];
    char windowsDir[PathCapacity];
    char command[MaxArgumentLength + PathCapacity];
    char location[PathCapacity];
    if (!CopyText(ownFolder, ownPath)) return false;
    for (std::size_t i = TextLength(ownFolder); i > 0 && ownFolder[i - 1] != '\\'; --i) ownFolder[i - 1] = '\0';
    if (!WindowsFolder(windowsDir)) windowsDir[0] = '\0';
    bool entryFound = ReadMachineEntry(command, location);
    UninstallerSituation situation{ownFolder,
                                   windowsDir,
                                   ProgramDir,
                                   entryFound,
                                   command,
                                   location,
                                   HasMachineRights(),
                                   IsStartedElevated(commandLine)};
    return DecideUninstallerStart(situation) == UninstallerStart::StartAgainElevated;
}

// A folder without a log that loads has nothing the uninstaller may remove,
// and no journal in its name is carried out.
[[noreturn]] void EndWithDamagedLog(bool silent) {
    Note("Install.log refused or missing in ", ProgramDir);
    ShowBox(nullptr, texts::UninstallLogDamaged, texts::UninstallImpossible, MB_OK | MB_ICONINFORMATION);
    EndProgram(silent ? ExitNothingDone : ExitSuccess);
}

// The journal of an install killed in ProgramDir, checked against what this
// product may touch, is rolled back; the log it put back is read again. A
// journal that is refused stops the run.
void FinishInterruptedInstall(bool silent) {
    const InstallLog* logs[] = {&Log};
    JournalRecovery recovery = FinishInterruptedRun(ProgramDir, HasMachineRights(), logs, 1);
    if (recovery == JournalRecovery::Done && !LoadInstallLog()) EndWithDamagedLog(silent);
    if (recovery == JournalRecovery::Finished && !LoadInstallLog()) {
        // An uninstall killed midway, finished now: the product is gone.
        // The running uninstaller's own file goes once it has ended; per user
        // it lies in the product folder, which then goes after it.
        char own[PathCapacity];
        if (JournalLeftOwnFile() && OwnProgramFile(own)) {
            bool inProduct = IsInsideFolder(own, ProgramDir);
            RemoveAfterExit(own, !inProduct);
            char folder[PathCapacity];
            if (inProduct && CopyText(folder, ProgramDir)) {
                folder[TextLength(folder) - 1] = '\0';
                AlsoRemoveFolderAfterExit(folder);
            }
        }
        Note("the uninstall killed midway is finished");
        if (!silent) ShowBox(nullptr, texts::UninstallDone, texts::UninstallDoneCaption, MB_OK | MB_ICONINFORMATION);
        EndProgram(ExitSuccess);
    }
    if (recovery != JournalRecovery::Refused) return;
    ShowBox(nullptr, texts::JournalRefused, texts::UninstallImpossible, MB_OK | MB_ICONERROR);
    EndProgram(silent ? ExitJournalRefused : ExitSuccess);
}


// A run without an administrator's rights, and not the one started again
// elevated, removes nothing of a folder that a machine-wide entry claims (of
// this product or another) unless it is the uninstaller that entry starts:
// the entry that led here may be the user's own, and that installation is
// not the user's to remove, nor to ask an administrator to remove through a
// program of the user's. The machine-wide installation's own uninstaller
// goes on, and asks for the rights it needs.
void RefuseAMachineInstallation(const char* ownPath, const char* commandLine, bool silent) {
    if (HasMachineRights() || IsStartedElevated(commandLine) ||
        !MachineEntryClaims(ProgramDir, ownPath)) {
        return;
    }
    Note("not removed: ", ProgramDir, ": a machine-wide entry claims the folder, and this run has no administrator's rights");
    char pattern[400] = "";
    CopyWindows1252(pattern, texts::MachineInstallationFolder);
    static char message[PathCapacity + 400];
    wsprintfA(message, pattern, ProgramDir);
    ShowComposedBox(nullptr, message, texts::UninstallImpossible, MB_OK | MB_ICONINFORMATION);
    EndProgram(silent ? ExitNothingDone : ExitSuccess);
}

}  // namespace

void EndProgram(unsigned exitCode) {
    // The uninstaller's copy, when it has one, writes the last line once this
    // run has ended and its own file is gone.
    bool copyWritesLast = FinishSelfRemoval();
    WithdrawGone();
    NoteWaiting();
    exitCode = ExitCodeWithRestart(exitCode, SilentRun, WaitingCount() > 0);
    char code[16] = "";
    AppendNumber(code, exitCode, 10);
    Note("exit code ", code);
    if (!copyWritesLast) NoteResult(exitCode);
    ExitProcess(exitCode);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearch();
    // The product folder is the first argument and "-silent" the second; the
    // options follow them.
    const char* commandLine = ProgramCommandLine();
    if (IsCleanupRun(commandLine)) RunCleanup(commandLine);
    RunOptions options = ParseRunOptions(commandLine, 2);
    bool silent = options.Silent;
    SilentRun = silent;
    SuppressBoxes = silent && (options.NoBoxes || !ArgumentIs(commandLine, 2, texts::SilentArgument));
    OpenTranscriptOfThisRun(commandLine, options.LogFile);
    Note("uninstaller started: ", commandLine);
    if (!LoadInstallLog()) EndWithDamagedLog(silent);
    char version[Utf8BytesFor(256)];
    ReadInstalledVersion(version);
    WriteTranscriptHeader(Log.ProductName, version);
    Note("Install.log loaded from ", ProgramDir);
    char ownPath[PathCapacity];
    if (!OwnProgramFile(ownPath)) ownPath[0] = '\0';
    RefuseAMachineInstallation(ownPath, commandLine, silent);
    if (ownPath[0] != '\0' && NeedsElevation(ownPath, commandLine)) {
        EndProgram(RunElevated(ownPath, silent, options.LogFile));
    }
    // An install killed midway in this folder is put back, with the rights
    // this run has, only once the folder's log has loaded.
    FinishInterruptedInstall(silent);
    if (silent) EndProgram(RunSilentUninstall() > 0 ? ExitDoneWithFailures : ExitSuccess);
    ReadScreenSize();
    CreateFaceBrush();
    RegisterWindowClass(WelcomeWindowProc, texts::WelcomeClass, nullptr, FaceBrush);
    CreateWelcomeWindow();
    ShowWindow(WelcomeWindow, SW_SHOW);
    RunMessageLoop();
    DeleteBrushAndFonts();
    EndProgram(0);
}
