// The uninstaller's entry point: start-up, the welcome window and the end of
// the program. It uses no COM.
#include <windows.h>

#include "common/texts.h"
#include "common/win/dll_search.h"
#include "common/win/fatal.h"
#include "common/win/toolkit.h"
#include "uninstaller/uninstaller_state.h"
#include "uninstaller/welcome_window.h"

namespace {

bool QueryNtFamily() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

void EndProgram(unsigned exitCode) {
    ExitProcess(exitCode);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearch();
    IsNtFamily = QueryNtFamily();
    if (!LoadInstallLog()) {
        MessageBoxA(nullptr, texts::UninstallLogDamaged, texts::UninstallImpossible, MB_OK | MB_ICONINFORMATION);
        EndProgram(0);
    }
    ReadScreenSize();
    CreateFaceBrush();
    RegisterWindowClass(WelcomeWindowProc, texts::WelcomeClass, nullptr, FaceBrush);
    CreateWelcomeWindow();
    ShowWindow(WelcomeWindow, SW_SHOW);
    RunMessageLoop();
    DeleteBrushAndFonts();
    EndProgram(0);
}
