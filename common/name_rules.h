// Rules on single names of Install.log beyond the plain-path rule of
// paths.h: what a group may not be, and what the uninstaller's file must be.
#pragma once

#include <cstddef>

// Whether the group's first component names a folder the system keeps in the
// Start menu's "Programs" folder ("Startup", "Administrative Tools", ...), in
// any letter case and with any trailing dots or blanks. Shortcuts put there
// would run at every logon or mix with the system's own, and the uninstall
// would remove the system's folder with the group. Returns the length of the
// first component when it does, else 0.
std::size_t SystemStartMenuFolderLength(const char* groupName);

// The system's folder names, for messages.
const char* const* SystemStartMenuFolders(std::size_t* count);

enum class UninstallerNameProblem {
    None,
    HasFolder,   // a machine-wide install copies it into the Windows folder by this name
    NotProgram,  // it must end with ".exe" (any case) after at least one character
};

// The file name of an entry tagged "DEINST!": a plain file name, no folder
// part, ending with ".exe". A machine-wide install copies it into the Windows
// folder by this name: a folder part would reach into the system's folders
// there ("system32\drivers\etc\hosts"), and a name that is not a program's
// could replace a data file.
UninstallerNameProblem CheckUninstallerFileName(const char* fileName);
