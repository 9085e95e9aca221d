// What unattended runs need: a transcript of the run, and message boxes that a
// silent run given "-noboxes" keeps to itself (each goes to the transcript
// instead, and the exit code tells the outcome).
#pragma once

#include <windows.h>

// Set by each program's start-up: a silent run, and one with "-noboxes".
extern bool SilentRun;
extern bool SuppressBoxes;
// The installer's silent run given "-nodesktop" or "-noexec".
extern bool NoDesktopShortcuts;
extern bool NoExecFiles;

// Opens the transcript; its lines are appended, in UTF-8 with CR LF, each
// beginning with the time (ISO 8601, UTC); a new file begins with UTF-8's
// byte-order mark. The first line of a run says which run it is (see
// WriteTranscriptHeader); a process that continues a run already begun in
// the file (the uninstaller after its elevated self, its cleanup copy) adds
// none. An empty path, or a file that cannot be opened or written, leaves the
// run without one: a transcript never stops a run.
void OpenTranscript(const char* path, bool continuesARun = false);
// Makes `path` a new transcript file, never one that
// is there or a link: for a run whose rights its caller lacks.
void OpenNewTranscript(const char* path);
// Closes it, so that another process (the uninstaller started again elevated)
// can append to the same file; OpenTranscript opens it again.
void CloseTranscript();

// The run's first line: "<time> kestrow <kit version> program="<file>"
// computer="<name>" user="<name>" product="<name>" version="<version>"".
// Lines noted before it wait until it is written: once the product is known,
// or, should the run end first, with the product and version left empty.
void WriteTranscriptHeader(const char* product, const char* version);
// The run's last line: "result: <code> <meaning>".
void NoteResult(unsigned exitCode);

// The path the transcript was opened with; empty without one.
const char* TranscriptPath();

// One line of the transcript: the parts (UTF-8 text) one after the other.
void Note(const char* a, const char* b = "", const char* c = "", const char* d = "");
// The same with a UTF-16 path in the middle (shortcuts).
void NoteWide(const char* a, const wchar_t* path, const char* c = "");
// "<what> <path>: <the system's text for error>"; a full disk is named as
// such before the system's text: "<what> <path>: the disk is full: <text>".
// Give it the error read right after the call that failed.
void NoteError(const char* what, const char* path, DWORD error);

// Whether a system error says the disk is full (ERROR_DISK_FULL,
// ERROR_HANDLE_DISK_FULL).
bool IsDiskFull(DWORD error);
// Whether an error noted so far in this run was a full disk: the last
// message of a failed run then says so.
bool DiskFullNoted();

// A message box of fixed texts (texts.h, Windows-1252), noted in the
// transcript; with SuppressBoxes only noted, and the answer is the box's
// default, IDOK. Shown in UTF-16 on the NT family.
int ShowBox(HWND owner, const char* text, const char* caption, UINT flags);
// The same for a message composed in UTF-8, under a fixed caption.
int ShowComposedBox(HWND owner, const char* text, const char* windows1252Caption, UINT flags);
// The same with a UTF-16 path.
void NoteErrorWide(const char* what, const wchar_t* path, DWORD error);
