// Which rights the uninstaller needs, decided from what it can see.
//
// The uninstaller runs with the rights of whoever starts it (its manifest asks
// for asInvoker). A per-user install lies where its user may write, so its
// uninstaller never asks for more. A machine-wide install lies under Program
// Files, its uninstaller in the Windows folder and its entry under
// HKEY_LOCAL_MACHINE, all of which only an administrator may change: started
// without those rights, the uninstaller starts itself again with the "runas"
// verb (the system asks for consent or an administrator's password), waits for
// that run and ends with its exit code.
#pragma once

#include <cstddef>

// What the uninstaller sees of itself and of the install it removes.
struct UninstallerSituation {
    const char* OwnFolder;         // the folder of the running uninstaller's file
    const char* WindowsDir;        // the Windows folder
    const char* ProgramDir;        // the product folder it removes
    bool MachineEntryFound;        // HKLM ...\Uninstall\<FolderName> exists
    const char* EntryCommand;      // its UninstallString; empty when it has none
    const char* EntryLocation;     // its InstallLocation; empty when it has none
    bool HasMachineRights;         // HKLM SOFTWARE\Microsoft\Windows\CurrentVersion opens with full access
    bool StartedAgain;             // this run is the one started again elevated
};

enum class UninstallerStart {
    RunHere,            // the rights it has are the rights it needs, or all it can get
    StartAgainElevated  // start itself again with "runas" and wait for it
};

// A machine-wide install: the uninstaller's own file lies in the Windows
// folder, or the machine's Uninstall entry for the product's folder name
// belongs to this product folder: the folder its UninstallString hands the
// uninstaller, or its InstallLocation, names it (EntryNamesFolder). An entry
// of the same folder name that names another folder, or none, is another
// installation's: a per-user uninstall never asks for rights because of it.
bool IsMachineWideInstall(const UninstallerSituation& situation);

// RunHere for a per-user install, with the rights already there, and in the
// run started again (so that a refused or useless elevation never loops).
UninstallerStart DecideUninstallerStart(const UninstallerSituation& situation);

// The option that marks the run started again elevated; it comes after the
// uninstaller's other arguments.
inline constexpr char StartedElevatedArgument[] = "-elevated";

// The parameters of the run started again: the product folder, quoted and
// without its final backslash (the uninstaller appends it again), then
// every argument after the first as the uninstaller read it, each quoted, then
// StartedElevatedArgument. Only the uninstaller's own split reads them (no
// escape character), so a final backslash inside quotes is harmless. False
// when they do not fit. `transcriptName`, when not empty, takes the place of
// the value of "-log": the run started again writes its transcript only to a
// new file of that name in the kit's own folder (ElevatedTranscriptName),
// never to a path its unelevated caller chose.
bool ComposeElevatedParameters(char* parameters, std::size_t capacity, const char* commandLine,
                               const char* programDir, const char* transcriptName = "");

// The name of the elevated run's own transcript file, taken from its "-log"
// value: its last component, when that is a plain file name ending with
// ".log" (any case) of at most 64 characters; else empty (no transcript).
// The file is made new in the kit's own folder, so no name reaches any other
// file.
void ElevatedTranscriptName(const char* logValue, char (&name)[65]);

// Two folder paths name the same folder: equal but for ASCII letter case and
// one final backslash.
bool SameFolder(const char* a, const char* b);
