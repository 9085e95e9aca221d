// Loads Install.log from the program's folder with the portable loader.
#pragma once

#include <windows.h>

#include "common/install_log.h"
#include "common/paths.h"

enum class LogFolder {
    ProgramFolder,                // the installer: the folder of the running program
    FirstArgumentOrProgramFolder, // the uninstaller: its first argument when it has one
};

// A check of the opened file before anything of it is read as a log; it
// leaves the file at its start. False refuses the file. It reads through the
// handle the log is then read by, which lets nobody write the file between.
using OpenedLogCheck = bool (*)(HANDLE file);

// Sets `folder` (with a trailing backslash) and reads folder + "Install.log"
// into `log`. False when the file cannot be opened, fails `check` or is refused;
// then `failure`, when given, says why the loader refused it (Problem None
// when it was not the loader).
bool LoadInstallLogFrom(LogFolder where, BaseFolderLookup findBaseFolder, char (&folder)[PathCapacity],
                        InstallLog& log, OpenedLogCheck check = nullptr, LoadFailure* failure = nullptr);

// Sets `folder` as LoadInstallLogFrom does, but reads the log from `size`
// bytes in memory: the installer's Install.log carried inside it.
bool LoadInstallLogFromBytes(LogFolder where, BaseFolderLookup findBaseFolder, char (&folder)[PathCapacity],
                             InstallLog& log, const unsigned char* bytes, std::size_t size,
                             LoadFailure* failure = nullptr);

// Reads folder + "Install.log", the folder ending with a backslash, as the
// uninstaller would read it there.
bool LoadInstallLogIn(const char* folder, InstallLog& log);

// Reads a log kept under another name (an earlier version's, set aside by
// an upgrade) as the uninstaller would read it.
bool LoadInstallLogFile(const wchar_t* path, InstallLog& log);
