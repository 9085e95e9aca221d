// Carries out common/pending_restart.h: what this run leaves for the next
// restart, asked of the system and kept in one list, each step noted in the
// transcript; and the pairs in PendingFileRenameOperations for what has gone
// by itself since, taken out again.
#pragma once

#include <windows.h>

#include <cstddef>

// Asks the system to delete `path` (a file, or a folder once empty) at the
// next restart, and counts it as waiting. False when the system cannot (the
// Windows 95 family, which keeps such deletions in WININIT.INI and is not
// asked; a run without the rights to ask).
bool WaitForRestart(const char* path);
// The same for a path in UTF-16 (a file set aside under a name of the journal's).
bool WaitForRestart(const wchar_t* path);

// After the deletion of a file the run removes failed with `error` (the
// system's error, as the failed call left it): a file that a running program
// keeps waits for the restart. True when it waits.
bool WaitForRestartAfter(const char* path, DWORD error);

// A folder that could not be removed because it is not empty waits for the
// restart too when everything it holds waits: the system deletes the files
// first, then the folder. True when it waits; the reason is noted.
bool FolderWaitsForRestart(const char* folder);

// Whether something below `folder` (with its trailing backslash) waits.
bool WaitsInside(const char* folder);

// What waits, full paths in the order the run asked for them.
std::size_t WaitingCount();
const char* const* WaitingPaths();
// The files among them (no folder) for a message, at most `capacity`; their number.
std::size_t WaitingFiles(const char** files, std::size_t capacity);

// Takes out of PendingFileRenameOperations each deletion asked for one of
// `paths` whose file or folder has gone since: it no longer waits, and a
// pending-restart check must not say otherwise. Only pairs whose source is
// exactly such a path and whose target is empty go; the value is deleted
// when nothing is left in it.
void WithdrawGone(const char* const* paths, std::size_t count);
// The same for everything this run asked for.
void WithdrawGone();

// One transcript line for each thing that still waits.
void NoteWaiting();
