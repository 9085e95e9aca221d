// The uninstaller's entry point: start-up, the welcome window and the end of
// the program. It uses no COM.
#include <windows.h>

#include "common/command_line.h"
#include "common/exit_codes.h"
#include "common/texts.h"
#include "common/win/dll_search.h"
#include "common/win/fatal.h"
#include "common/win/journal_win.h"
#include "common/win/toolkit.h"
#include "common/win/unattended.h"
#include "uninstaller/uninstaller_state.h"
#include "uninstaller/self_removal.h"
#include "uninstaller/uninstall_run.h"
#include "uninstaller/welcome_window.h"

namespace {

bool QueryNtFamily() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

void EndProgram(unsigned exitCode) {
    char code[16];
    wsprintfA(code, "%u", exitCode);
    FinishSelfRemoval();
    Note("exit code ", code);
    ExitProcess(exitCode);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearch();
    // The product folder is the first argument and "-silent" the second; the
    // options follow them.
    const char* commandLine = GetCommandLineA();
    if (IsCleanupRun(commandLine)) RunCleanup(commandLine);
    bool silent = ArgumentIs(commandLine, 2, texts::SilentArgument);
    RunOptions options = ParseRunOptions(commandLine, 2);
    SilentRun = silent;
    SuppressBoxes = silent && options.NoBoxes;
    OpenTranscript(options.LogFile);
    Note("uninstaller started: ", commandLine);
    IsNtFamily = QueryNtFamily();
    bool loaded = LoadInstallLog();
    // An install killed midway in this folder is put back first.
    if (ProgramDir[0] != '\0' && FinishInterruptedRun(ProgramDir)) loaded = LoadInstallLog();
    if (!loaded) {
        Note("Install.log refused or missing in ", ProgramDir);
        ShowBox(nullptr, texts::UninstallLogDamaged, texts::UninstallImpossible, MB_OK | MB_ICONINFORMATION);
        EndProgram(silent ? ExitNothingDone : ExitSuccess);
    }
    Note("Install.log loaded from ", ProgramDir);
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
