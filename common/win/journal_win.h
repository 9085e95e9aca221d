// The install's journal on disk (see journal.h): written by the installer
// before its first change, carried out by either program. A run that ends
// well lets the set-aside files go; one that fails puts the machine back; a
// journal found at start-up is a run that was killed, put back first.
#pragma once

#include <windows.h>

// Starts a journal in `folder` (with its trailing backslash), which must
// exist. Records are gathered in memory and written by WriteJournal.
void StartJournal(const char* folder);
void JournalFolder(const char* path);
void JournalNew(const char* path);
void JournalNewWide(const wchar_t* path);
void JournalAside(const char* path, const char* aside);
void JournalAsideWide(const wchar_t* path, const wchar_t* aside);
// The Uninstall entry under `root` as it is now (its values, or that there
// is none).
void JournalEntry(HKEY root, const char* keyPath);
// Writes and flushes the journal; false when it could not be written, and
// then nothing may be changed.
bool WriteJournal();

// The run ended well: the set-aside files are deleted (one in use is
// scheduled for deletion at restart) and the journal with them.
void CommitJournal();
// The run failed: every record undone, from the last to the first, then the
// journal deleted.
void RollBackJournal();

// A journal left in `folder` by a run that was killed is rolled back.
// True when there was one.
bool FinishInterruptedRun(const char* folder);
