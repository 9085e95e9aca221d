#include "installer/installer_state.h"

#include "common/win/install_log_win.h"
#include "installer/install_location.h"
#include "installer/own_payload.h"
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

namespace {

// From the payload when the program carries one, else from its folder.
bool LoadLog(BaseFolderLookup findBaseFolder, LoadFailure* failure) {
    if (!HasOwnPayload()) {
        return LoadInstallLogFrom(LogFolder::ProgramFolder, findBaseFolder, SourceDir, Log, LogDigestCheck(), failure);
    }
    std::size_t size = 0;
    const unsigned char* bytes = PayloadLogBytes(size);
    return LoadInstallLogFromBytes(LogFolder::ProgramFolder, findBaseFolder, SourceDir, Log, bytes, size, failure);
}

bool FitsStamp() {
    return StampFitsLog() && (!HasOwnPayload() || PayloadFitsLog());
}

}  // namespace

// A stamped installer loads only the Install.log it was stamped with; one
// that carries its distribution checks the whole payload before it reads it.
LogLoad LoadInstallLog() {
    LoadFailure failure;
    if (!ReadOwnStamp()) return LogLoad::Refused;
    if (HasOwnPayload() && !OpenOwnPayload()) return LogLoad::Refused;
    if (!LoadLog(FindBaseFolder, &failure)) {
        // The log itself was good up to its product folder: it is the
        // system's folder that is too long to propose one under.
        return failure.Problem == LogProblem::TargetDirTooLong ? LogLoad::BaseFolderTooLong : LogLoad::Refused;
    }
    return FitsStamp() ? LogLoad::Loaded : LogLoad::Refused;
}

bool LoadInstallLogWithoutProposal() {
    return LoadLog(nullptr, nullptr) && FitsStamp();
}
