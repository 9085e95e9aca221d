#include "installer/installer_state.h"

#include "common/win/install_log_win.h"
#include "installer/install_location.h"

bool IsNtFamily = false;
char WindowsDir[PathCapacity];
char SourceDir[PathCapacity];
InstallLog Log;
bool PerUserInstall = false;
char TargetDir[PathCapacity];
unsigned InstallFailures = 0;

bool LoadInstallLog() {
    return LoadInstallLogFrom(LogFolder::ProgramFolder, FindBaseFolder, SourceDir, Log);
}
