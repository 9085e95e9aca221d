// The install's journal on disk (see common/journal.h): written by the
// installer before its first change, carried out by either program. A run
// that ends well lets the set-aside files go; one that fails puts the machine
// back, from the records it keeps in memory; a journal found at start-up is
// a run that was killed, put back first, once its every record is found to
// name what this product may touch.
//
// Where: a machine-wide run keeps it in "Kestrow" in the Windows folder,
// made with an access list that lets only the system and the administrators
// write; a per-user run in "Kestrow" in the user's local application data.
// The product folder is no place for it: a folder that was there before the
// install keeps the rights it had, and its owner need not be the
// administrator who installs, nor the system account a deployment tool runs
// the uninstall as. Each journal is named for its product folder.
#pragma once

#include <windows.h>

#include <cstddef>

#include "common/win/wide_text.h"

struct InstallLog;

inline constexpr std::size_t PathCapacityForKit = PathCapacity;

// The machine's kit folder ("Kestrow" in the Windows folder, with its
// trailing backslash), made with its protected access list when missing
// when `make`; false when it cannot be found or made.
bool MachineKitFolder(char (&folder)[PathCapacityForKit], bool make);

// The journal's file name for a product folder: the 64-bit FNV-1a hash of
// the folder's path in capitals (UTF-16), in 16 hex digits, and ".journal".
void JournalNameFor(const wchar_t* productFolder, wchar_t (&name)[WidePathCapacity]);

// Starts a journal for the product folder `folder` (with its trailing
// backslash). Records are gathered in memory and written by WriteJournal.
void StartJournal(const char* folder, bool machineWide);
void JournalFolder(const char* path);
void JournalNew(const char* path);
void JournalNewWide(const wchar_t* path);
void JournalAside(const char* path, const char* aside);
void JournalAsideWide(const wchar_t* path, const wchar_t* aside);
// The Uninstall entry under `root` as it is now (its values, or that there
// is none).
void JournalEntry(HKEY root, const char* keyPath);
// Writes and, when it keeps something of what was there, flushes the
// journal; false when it could not be written, and then nothing may be
// changed. The first write makes the file (never through a link or over a
// file that is there) and keeps it open, shared for reading only, until the
// run ends.
bool WriteJournal();
// The system's error of the last WriteJournal that failed, as the failing
// call left it (ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL for a full disk).
DWORD JournalError();

// The handle of a file the run has just set aside (renamed to `aside`,
// UTF-8), kept open with DELETE access: the commit deletes the file through
// it, once it has checked that it is still at its aside name, without
// reaching it again level by level. A rollback closes every kept handle
// before it puts anything back.
void KeepAsideHandle(const char* aside, HANDLE file);
// A new copy of `path` (UTF-8) that replaced a file has been forced to the
// disk through the copy's own handle: the commit need not open it again to
// force it.
void NewCopyFlushed(const char* path);

// After the run's changes, what it is about to remove (an upgrade, what
// the old version had and the new one has not; an uninstall, all of it):
// the commit record first, then one record for each removal, each only
// carried out again by a later run while it is still the product's.
void JournalCommitted();
void JournalRemove(const char* path);
void JournalRemoveWide(const wchar_t* path);
void JournalRemoveFolder(const char* path);
void JournalRemoveFolderWide(const wchar_t* path);
void JournalRemoveEntry(HKEY root, const char* keyPath);

// The run ended well: the commit and the removals are forced to the disk
// (when there are files set aside or removals to come), then the set-aside
// files are deleted (one in use is scheduled for deletion at restart). Without
// removals to come the journal goes with them; else it stays until EndJournal,
// once the removals are done.
void CommitJournal();
void EndJournal();
// Whether a journal carried out at start-up named the running program's own
// file for removal: the caller removes it once it has ended.
bool JournalLeftOwnFile();
// The run failed: every record undone, from the last to the first, then the
// journal deleted.
void RollBackJournal();

enum class JournalRecovery {
    None,      // no journal of an unfinished run for this folder
    Done,      // one was found, and rolled back
    Finished,  // one was found that had committed, and was finished
    Refused,  // one was found and refused (see the transcript): nothing of it was carried out
};

// A journal left for `folder` by a run that was killed is rolled back (or,
// once committed, finished), when
// every record names what the product of `logs` (the log being installed,
// the installed one) may touch. `machineWide`: the run may look in the
// machine's place too. A journal in the product folder itself, where earlier
// versions kept it, is never carried out.
JournalRecovery FinishInterruptedRun(const char* folder, bool machineWide, const InstallLog* const* logs,
                                     std::size_t logCount);
