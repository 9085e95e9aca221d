// The installer's entry point: COM, start-up, the welcome window or the
// silent install, and the end of the program.
#include <windows.h>

#include "common/command_line.h"
#include "common/exit_codes.h"
#include "common/path_limits.h"
#include "common/paths.h"
#include "common/pending_restart.h"
#include "common/texts.h"
#include "common/win/dll_search.h"
#include "common/win/fatal.h"
#include "common/win/file_ops.h"
#include "common/win/pending_restart_win.h"
#include "common/win/toolkit.h"
#include "common/win/transcript.h"
#include "common/win/wide_text.h"
#include "installer/extract.h"
#include "installer/install_location.h"
#include "installer/install_rules.h"
#include "installer/install_run.h"
#include "installer/own_stamp.h"
#include "installer/installer_state.h"
#include "installer/shortcut.h"
#include "installer/welcome_window.h"

namespace {

RunOptions Options;

// A silent run's choices: what the welcome window proposes, and the
// switches of its command line. "-dir" gives the product folder in place of
// the proposed one; the run checks it as it checks a typed one. One too long
// for the window's field is refused whole, never cut.
InstallChoices SilentChoices() {
    InstallChoices choices = {};
    ProposedChoices(choices, SourceDir, Log.DefaultTargetDir);
    if (Options.HasTargetDir) {
        Note("product folder from the command line: ", Options.TargetDir);
        if (Utf16Length(Options.TargetDir) > DestinationUnits || !CopyText(choices.Destination, Options.TargetDir)) {
            Note("refused: the product folder from the command line is longer than any path may be");
            choices.Destination[0] = '\0';
        }
    }
    choices.Silent = true;
    choices.NoBoxes = SuppressBoxes;
    choices.NoDesktop = NoDesktopShortcuts;
    choices.NoExec = NoExecFiles;
    return choices;
}

// The system's base folder (ProgramFilesDir, or APPDATA per user) is too
// long to propose the product folder under: that is said as it is, never
// as a damaged log. A destination typed into the window, or given by
// "-dir", still installs; a silent run without "-dir" has none and ends
// with 1.
LogLoad OfferNoProposal(bool silent) {
    if (!LoadInstallLogWithoutProposal()) return LogLoad::Refused;
    const char* value = BaseFolderValueName() != nullptr ? BaseFolderValueName() : "";
    std::size_t proposed = Utf16Length(WholeBaseFolder()) + Utf16Length(Log.FolderName);
    char length[16] = "";
    AppendNumber(length, static_cast<unsigned long>(proposed), 10);
    Note("no destination proposed: the system's folder ", value, " leaves no room for the product folder: ",
         WholeBaseFolder());
    Note("  the proposed destination would be ", length, " characters long");
    if (silent && Options.HasTargetDir) return LogLoad::Loaded;
    static char message[2 * LimitPathCapacity];
    ComposeBaseFolderTooLongMessage(message, sizeof message, value, WholeBaseFolder(), proposed, MaxFolderPath);
    WriteTranscriptHeader(Log.ProductName, StampedVersion());
    ShowComposedBox(nullptr, message, texts::InstallImpossible, MB_OK | MB_ICONINFORMATION);
    if (silent) EndProgram(ExitNothingDone);
    return LogLoad::Loaded;
}

void FindWindowsDir() {
    char folder[PathCapacity] = "";
    WindowsFolder(folder);
    CopyText(WindowsDir, folder);
    AppendBackslash(WindowsDir);
}

}  // namespace

// Every orderly end, a fatal error's included, ends COM last.
void EndProgram(unsigned exitCode) {
    WithdrawGone();
    NoteWaiting();
    exitCode = ExitCodeWithRestart(exitCode, SilentRun, WaitingCount() > 0);
    char code[16] = "";
    AppendNumber(code, exitCode, 10);
    Note("exit code ", code);
    NoteResult(exitCode);
    EndCom();
    ExitProcess(exitCode);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearch();
    // The installer's own argument is the first; the options follow it.
    const char* commandLine = ProgramCommandLine();
    Options = ParseRunOptions(commandLine, 1);
    const RunOptions& options = Options;
    bool silent = options.Silent;
    SilentRun = silent;
    SuppressBoxes = silent && (options.NoBoxes || !FirstArgumentIs(commandLine, texts::SilentArgument));
    NoDesktopShortcuts = silent && options.NoDesktop;
    NoExecFiles = silent && options.NoExec;
    AllUsersAsked = options.AllUsers;
    OpenTranscript(options.LogFile);
    Note("installer started: ", commandLine);
    if (!SuppressBoxes) StartCom();
    FindWindowsDir();
    if (ArgumentIsSwitch(commandLine, 1, texts::ExtractArgument)) ExtractDistribution(commandLine);
    LogLoad load = LoadInstallLog();
    if (load == LogLoad::BaseFolderTooLong) load = OfferNoProposal(silent);
    if (load != LogLoad::Loaded) {
        Note("Install.log refused or missing beside the installer: ", SourceDir);
        ShowBox(nullptr, texts::InstallLogDamaged, texts::InstallImpossible, MB_OK | MB_ICONINFORMATION);
        EndProgram(silent ? ExitNothingDone : ExitSuccess);
    }
    WriteTranscriptHeader(Log.ProductName, StampedVersion());
    Note("Install.log loaded from ", SourceDir);
    // A run that shows nothing builds no window.
    if (SuppressBoxes) {
        if (MakesShortcuts(Log, PerUserInstall)) StartCom();
        RunInstall(SilentChoices());
        EndProgram(InstallFailures > 0 ? ExitDoneWithFailures : ExitSuccess);
    }
    ReadScreenSize();
    CreateFaceBrush();
    RegisterWindowClass(WelcomeWindowProc, texts::WelcomeClass, nullptr, FaceBrush);
    CreateWelcomeWindow();

    if (silent) {
        RunInstall(SilentChoices());
    } else {
        ShowWindow(WelcomeWindow, SW_SHOW);
        RunMessageLoop();
    }
    DeleteBrushAndFonts();
    EndProgram(silent && InstallFailures > 0 ? ExitDoneWithFailures : ExitSuccess);
}
