// Loads Install.log from the program's folder with the portable loader.
#pragma once

#include "common/install_log.h"
#include "common/paths.h"

enum class LogFolder {
    ProgramFolder,                // the installer: the folder of the running program
    FirstArgumentOrProgramFolder, // the uninstaller: its first argument when it has one
};

// Sets `folder` (with a trailing backslash) and reads folder + "Install.log"
// into `log`. False when the file cannot be opened or is refused.
bool LoadInstallLogFrom(LogFolder where, BaseFolderLookup findBaseFolder, char (&folder)[PathCapacity],
                        InstallLog& log);

// Reads folder + "Install.log", the folder ending with a backslash, as the
// uninstaller would read it there.
bool LoadInstallLogIn(const char* folder, InstallLog& log);
