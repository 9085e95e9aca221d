// The uninstaller's own file cannot be deleted while it runs. Once the product
// is removed, a copy of the program, started from a new folder of its own
// under the temporary folder, waits for this process to end, deletes the file
// and then the given folders when they are empty (a per-user product folder
// and its parents), and ends. The caller that waited for the uninstaller gets
// its exit code at once; the file goes a moment later.
//
// The copy and its folder are scheduled for deletion at restart as soon as
// they exist (nothing else could delete a running program), and the copy is
// held open delete-on-close by this process, which frees it once the copy
// has ended where the system allows. Once the copy runs, this process moves
// its file through that handle out of its folder into the temporary folder
// itself and removes the folder; the copy, at its end, removes the folder
// where that could not be done. The deletions at restart asked for what has
// gone are taken back (pending_restart_win.h), so that a clean uninstall
// leaves no restart pending. Where the copy cannot be started (application
// control forbids programs in temporary folders), the file and the folders
// wait for the restart instead, and the run says so. Every step goes to the
// transcript; the copy appends to it through a handle handed down.
#pragma once

#include "common/paths.h"

// Chosen during the run: the file to remove once the program has ended, and
// the folders to remove after it, innermost first.
void RemoveAfterExit(const char* ownFile, bool machineWide);
void AlsoRemoveFolderAfterExit(const char* folder);
// Withdraws the choice: the uninstaller's file and its folders stay (an
// uninstall that left listed files keeps what runs it again).
void KeepOwnFileAfterExit();

// Carries the choice out; called last, right before the process ends. True
// when a copy was started that writes the transcript's last line once this
// process has ended.
bool FinishSelfRemoval();

// The copy's side: true when the command line starts the copy's run, which
// then never returns.
bool IsCleanupRun(const char* commandLine);
[[noreturn]] void RunCleanup(const char* commandLine);
