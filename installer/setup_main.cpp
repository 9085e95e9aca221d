// The installer's entry point.
#include <windows.h>

#include "common/texts.h"
#include "common/win/fatal.h"
#include "installer/installer_state.h"

namespace {

bool QueryNtFamily() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

void FindWindowsDir() {
    char folder[256] = "";
    GetWindowsDirectoryA(folder, sizeof folder);
    CopyText(WindowsDir, folder);
    AppendBackslash(WindowsDir);
}

}  // namespace

void EndProgram(unsigned exitCode) {
    ExitProcess(exitCode);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    IsNtFamily = QueryNtFamily();
    FindWindowsDir();
    if (!LoadInstallLog()) {
        MessageBoxA(nullptr, texts::InstallLogDamaged, texts::InstallImpossible, MB_OK | MB_ICONINFORMATION);
        EndProgram(0);
    }
    EndProgram(0);
}
