// The uninstaller's entry point.
#include <windows.h>

#include "common/install_log.h"
#include "common/texts.h"
#include "common/win/fatal.h"
#include "common/win/install_log_win.h"

namespace {

bool IsNtFamily = false;
char ProgramDir[PathCapacity];
InstallLog Log;

bool QueryNtFamily() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

bool LoadInstallLog() {
    return LoadInstallLogFrom(LogFolder::FirstArgumentOrProgramFolder, nullptr, ProgramDir, Log);
}

}  // namespace

void EndProgram(unsigned exitCode) {
    ExitProcess(exitCode);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    IsNtFamily = QueryNtFamily();
    if (!LoadInstallLog()) {
        MessageBoxA(nullptr, texts::UninstallLogDamaged, texts::UninstallImpossible, MB_OK | MB_ICONINFORMATION);
        EndProgram(0);
    }
    EndProgram(0);
}
