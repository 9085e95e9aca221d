// location_probe find
// location_probe write FOLDERNAME UNINSTALLER TARGETDIR
//
// Runs the installer's own FindBaseFolder or WriteUninstallEntry in a process
// of its own, so that a test can watch a fatal error from outside: the
// message box, then the exit code. Prints what FindBaseFolder gave.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/win/fatal.h"
#include "installer/install_location.h"
#include "installer/installer_state.h"

void EndProgram(unsigned exitCode) {
    ExitProcess(exitCode);
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "find") == 0) {
        char base[PathCapacity];
        FindBaseFolder(base);
        std::printf("base=%s\nperuser=%d\n", base, PerUserInstall ? 1 : 0);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
        CopyText(Log.FolderName, argv[2]);
        GetWindowsDirectoryA(WindowsDir, sizeof WindowsDir);
        AppendBackslash(WindowsDir);
        WriteUninstallEntry(argv[3], argv[4]);
        return 0;
    }
    std::fprintf(stderr, "usage: location_probe find | write FOLDERNAME UNINSTALLER TARGETDIR\n");
    return 2;
}
