// The installer's program-wide state, set once during start-up and the run.
#pragma once

#include "common/install_log.h"
#include "common/install_plan.h"
#include "common/paths.h"

extern char WindowsDir[PathCapacity];
extern char SourceDir[PathCapacity];
extern InstallLog Log;
extern bool PerUserInstall;  // decided by FindBaseFolder while the log loads
extern char TargetDir[PathCapacity];  // where the run installs, from the destination field
extern unsigned InstallFailures;      // copies that failed, and an uninstaller that could not be registered
extern bool AllUsersAsked;            // "-allusers": a machine-wide install's shortcuts go to all users

// The folders the install writes to, as they are now.
InstallFolders CurrentFolders();

// Whether the entry is the uninstaller, placed in the Windows folder.
bool IsUninstallerInWindowsFolder(const LogEntry& entry);
// Where the entry's file goes: its folder (CurrentFolders) and its name.
void TargetOf(const LogEntry& entry, char (&path)[2 * PathCapacity]);

// Loads Install.log from the installer's own folder; sets SourceDir, the log,
// DefaultTargetDir and PerUserInstall.
enum class LogLoad {
    Loaded,
    Refused,            // missing, damaged or not the one the installer was stamped with
    BaseFolderTooLong,  // a good log, but the system's base folder leaves no room to propose a destination
};
LogLoad LoadInstallLog();
// After BaseFolderTooLong: the log loaded with no destination proposed
// (DefaultTargetDir empty), for a destination typed or given by "-dir".
bool LoadInstallLogWithoutProposal();
