#include "installer/installer_state.h"

#include "common/win/install_log_win.h"
#include "installer/install_location.h"
#include "installer/own_stamp.h"

char WindowsDir[PathCapacity];
char SourceDir[PathCapacity];
InstallLog Log;
bool PerUserInstall = false;
char TargetDir[PathCapacity];
unsigned InstallFailures = 0;
bool AllUsersAsked = false;

InstallFolders CurrentFolders() {
    return {SourceDir, TargetDir, WindowsDir, PerUserInstall};
}

bool IsUninstallerInWindowsFolder(const LogEntry& entry) {
    InstallFolders folders = CurrentFolders();
    return FolderOf(entry, folders) == folders.Windows;
}

void TargetOf(const LogEntry& entry, char (&path)[2 * PathCapacity]) {
    CopyText(path, FolderOf(entry, CurrentFolders()));
    AppendText(path, entry.FileName.Text);
}

// A stamped installer loads only the Install.log it was stamped with.
LogLoad LoadInstallLog() {
    LoadFailure failure;
    if (!ReadOwnStamp()) return LogLoad::Refused;
    if (!LoadInstallLogFrom(LogFolder::ProgramFolder, FindBaseFolder, SourceDir, Log, LogDigestCheck(), &failure)) {
        // The log itself was good up to its product folder: it is the
        // system's folder that is too long to propose one under.
        return failure.Problem == LogProblem::TargetDirTooLong ? LogLoad::BaseFolderTooLong : LogLoad::Refused;
    }
    return StampFitsLog() ? LogLoad::Loaded : LogLoad::Refused;
}

bool LoadInstallLogWithoutProposal() {
    return LoadInstallLogFrom(LogFolder::ProgramFolder, nullptr, SourceDir, Log, LogDigestCheck()) && StampFitsLog();
}
