#include "common/win/journal_win.h"

#include <cstring>

#include "common/journal.h"
#include "common/paths.h"
#include "common/uninstall_entry.h"
#include "common/win/by_handle.h"
#include "common/win/file_handle.h"
#include "common/win/registry.h"
#include "common/win/unattended.h"
#include "common/win/uninstall_entry_win.h"
#include "common/win/wide_text.h"

namespace {

constexpr std::size_t JournalCapacity = 1 << 20;  // far more than 200 files and their shortcuts need
constexpr std::size_t MaxRecords = 4096;

char Text[JournalCapacity];
std::size_t TextUsed;
std::size_t TextWritten;  // the part of Text already in the file
bool Overflowed;
bool KeepsOldState;  // a record gives back what was there: the file is forced to the disk
char JournalPath[2 * PathCapacity];
wchar_t JournalFolder[JournalLineCapacity];  // with its trailing backslash

void AddLine(const char* line) {
    std::size_t length = TextLength(line);
    if (Overflowed || TextUsed + length + 2 >= JournalCapacity) {
        Overflowed = true;
        return;
    }
    CopyMemory(Text + TextUsed, line, length);
    TextUsed += length;
    Text[TextUsed++] = '\r';
    Text[TextUsed++] = '\n';
}

void AddRecord(JournalKind kind, const char* first, const char* second) {
    char line[JournalLineCapacity];
    if (ComposeJournalLine({kind, first, second}, line, sizeof line)) {
        AddLine(line);
        KeepsOldState = KeepsOldState || KeepsWhatWasThere(kind);
    } else {
        Overflowed = true;  // a record that cannot be kept makes the journal unusable
    }
}

void Utf8FromWide(const wchar_t* wide, char (&utf8)[JournalLineCapacity]) {
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr) == 0) utf8[0] = '\0';
}

void Utf8FromAnsi(const char* ansi, char (&utf8)[JournalLineCapacity]) {
    wchar_t wide[JournalLineCapacity];
    if (MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, JournalLineCapacity) == 0) wide[0] = L'\0';
    Utf8FromWide(wide, utf8);
}

void WideFromUtf8(const char* utf8, wchar_t (&wide)[JournalLineCapacity]) {
    if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, JournalLineCapacity) == 0) wide[0] = L'\0';
}

HKEY RootOf(const char* name) {
    return std::strcmp(name, "HKCU") == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

bool Exists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

void NoteUtf8(const char* what, const char* utf8) {
    wchar_t wide[JournalLineCapacity];
    WideFromUtf8(utf8, wide);
    NoteWide(what, wide);
}

// The Uninstall entry as the records after `at` describe it.
void RestoreEntry(const JournalRecord* records, std::size_t count, std::size_t at) {
    HKEY root = RootOf(records[at].First);
    const char* keyPath = records[at].Second;
    {
        RegistryKey key;
        if (!key.OpenOrCreate(root, keyPath)) return;
        for (const char* name : EntryValueNames) key.DeleteValue(name);
        for (std::size_t i = at + 1; i < count; ++i) {
            if (records[i].Kind == JournalKind::Text) {
                key.WriteString(records[i].First, records[i].Second);
            } else if (records[i].Kind == JournalKind::Number) {
                DWORD value = 0;
                for (const char* p = records[i].Second; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
                key.WriteDword(records[i].First, value);
            } else {
                break;
            }
        }
    }
    Note("rolled back: the entry as it was: ", keyPath);
}

bool SameWideStart(const wchar_t* a, const wchar_t* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// The folder a record's path is reached from by handle: the journal's
// folder for what lies below it, else the path's own folder (the Windows
// folder's uninstaller, a shortcut). 0 for a path that is not below either.
std::size_t BaseLengthOf(const wchar_t* path) {
    std::size_t folder = lstrlenW(JournalFolder);
    std::size_t length = lstrlenW(path);
    // The records this run wrote begin with the folder exactly as it is
    // spelt here; only a journal left by another run can differ in case, and
    // only then are the system's tables for comparing without case loaded.
    if (folder > 0 && length > folder &&
        (SameWideStart(path, JournalFolder, folder) ||
         CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, path, static_cast<int>(folder), JournalFolder,
                        static_cast<int>(folder)) == CSTR_EQUAL)) {
        return folder;
    }
    return WideFolderLength(path);
}

// Deletes a file the run made or set aside, through its own handle where
// the system allows; 0, or the system's error (a missing file counts as
// deleted).
DWORD DeleteRecorded(const wchar_t* path) {
    std::size_t base = BaseLengthOf(path);
    WalkedFile file;
    DWORD error = 0;
    if (base > 0 && OpenByHandle(path, base, DELETE, Disposition::Existing, false, file)) {
        error = DeleteByHandle(file.Handle);
    } else {
        error = GetLastError();
        if (base == 0 || error == ERROR_CALL_NOT_IMPLEMENTED) error = DeleteFileW(path) ? 0 : GetLastError();
    }
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
}

// Puts a set-aside file back under its name, through the aside file's own
// handle where the system allows. True when it is back.
bool PutBack(const wchar_t* aside, const wchar_t* path) {
    std::size_t base = BaseLengthOf(aside);
    WalkedFile file;
    if (base > 0 && OpenByHandle(aside, base, DELETE, Disposition::Existing, false, file)) {
        return RenameByHandle(file.Handle, file.Folder, path + WideFolderLength(path), true) == 0;
    }
    if (base > 0 && GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return false;
    return MoveFileExW(aside, path, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// Removes a folder the run made, when it is empty: through its own handle
// for one below the journal's folder, else by name.
bool RemoveRecordedFolder(const wchar_t* path) {
    ReleaseFolderHandles();  // a folder stays while a walk holds its handle
    std::size_t folder = lstrlenW(JournalFolder);
    if (BaseLengthOf(path) == folder && folder > 0) {
        DWORD error = RemoveFolderByHandle(path, folder);
        if (error != ERROR_CALL_NOT_IMPLEMENTED) return error == 0;
    }
    return RemoveDirectoryW(path) != FALSE;
}

void Undo(const JournalRecord* records, std::size_t count, std::size_t at) {
    const JournalRecord& record = records[at];
    wchar_t path[JournalLineCapacity];
    WideFromUtf8(record.First, path);
    switch (record.Kind) {
        case JournalKind::New:
            if (Exists(path) && DeleteRecorded(path) == 0) NoteUtf8("rolled back: removed ", record.First);
            break;
        case JournalKind::Aside: {
            wchar_t aside[JournalLineCapacity];
            WideFromUtf8(record.Second, aside);
            if (!Exists(aside)) break;  // never moved
            DeleteRecorded(path);
            if (PutBack(aside, path)) {
                NoteUtf8("rolled back: put back ", record.First);
            } else {
                NoteUtf8("rolled back: could not put back ", record.First);
            }
            break;
        }
        case JournalKind::Folder:
            if (Exists(path) && RemoveRecordedFolder(path)) NoteUtf8("rolled back: folder removed ", record.First);
            break;
        case JournalKind::Entry:
            RestoreEntry(records, count, at);
            break;
        case JournalKind::NoEntry:
            RemoveEntryValues(RootOf(record.First), record.Second);
            Note("rolled back: no entry, as before: ", record.Second);
            break;
        case JournalKind::Text:
        case JournalKind::Number:
            break;  // restored with their entry
    }
}

// Reads the journal at JournalPath into Text and its records; false when
// there is none or it does not begin as a journal does.
bool ReadJournal(JournalRecord (&records)[MaxRecords], std::size_t& count) {
    FileHandle file(CreateFileA(JournalPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.IsValid()) return false;
    DWORD size = 0;
    if (!ReadFile(file.Get(), Text, JournalCapacity - 1, &size, nullptr)) return false;
    Text[size] = '\0';
    count = 0;
    char* line = Text;
    bool first = true;
    while (*line != '\0') {
        char* end = line;
        while (*end != '\0' && *end != '\r' && *end != '\n') ++end;
        char* next = end;
        while (*next == '\r' || *next == '\n') ++next;
        *end = '\0';
        if (first) {
            if (std::strcmp(line, JournalHeader) != 0) return false;
            first = false;
        } else if (count < MaxRecords && ParseJournalLine(line, records[count])) {
            ++count;
        }
        // A line that is not a record (the end of one cut by a kill) is passed over.
        line = next;
    }
    return !first;
}

void SetJournalPath(const char* folder) {
    CopyText(JournalPath, folder);
    AppendText(JournalPath, JournalFileName);
    if (MultiByteToWideChar(CP_ACP, 0, folder, -1, JournalFolder, JournalLineCapacity) == 0) JournalFolder[0] = L'\0';
}

void DeleteJournal() {
    DeleteFileA(JournalPath);
}

}  // namespace

void StartJournal(const char* folder) {
    SetJournalPath(folder);
    TextUsed = 0;
    TextWritten = 0;
    Overflowed = false;
    KeepsOldState = false;
    AddLine(JournalHeader);
}

void JournalFolder(const char* path) {
    char utf8[JournalLineCapacity];
    Utf8FromAnsi(path, utf8);
    AddRecord(JournalKind::Folder, utf8, "");
}

void JournalNew(const char* path) {
    char utf8[JournalLineCapacity];
    Utf8FromAnsi(path, utf8);
    AddRecord(JournalKind::New, utf8, "");
}

void JournalNewWide(const wchar_t* path) {
    char utf8[JournalLineCapacity];
    Utf8FromWide(path, utf8);
    AddRecord(JournalKind::New, utf8, "");
}

void JournalAside(const char* path, const char* aside) {
    char utf8[JournalLineCapacity];
    char asideUtf8[JournalLineCapacity];
    Utf8FromAnsi(path, utf8);
    Utf8FromAnsi(aside, asideUtf8);
    AddRecord(JournalKind::Aside, utf8, asideUtf8);
}

void JournalAsideWide(const wchar_t* path, const wchar_t* aside) {
    char utf8[JournalLineCapacity];
    char asideUtf8[JournalLineCapacity];
    Utf8FromWide(path, utf8);
    Utf8FromWide(aside, asideUtf8);
    AddRecord(JournalKind::Aside, utf8, asideUtf8);
}

void JournalEntry(HKEY root, const char* keyPath) {
    const char* rootName = root == HKEY_CURRENT_USER ? "HKCU" : "HKLM";
    RegistryKey key;
    if (!key.OpenOnly(root, keyPath)) {
        AddRecord(JournalKind::NoEntry, rootName, keyPath);
        return;
    }
    AddRecord(JournalKind::Entry, rootName, keyPath);
    for (const char* name : EntryValueNames) {
        char text[UninstallStringCapacity];
        DWORD number = 0;
        DWORD type = 0;
        DWORD size = sizeof number;
        if (key.ReadText(name, text)) {
            char utf8[JournalLineCapacity];
            Utf8FromAnsi(text, utf8);
            AddRecord(JournalKind::Text, name, utf8);
        } else if (RegQueryValueExA(key.Handle(), name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) ==
                       ERROR_SUCCESS &&
                   type == REG_DWORD) {
            char digits[16] = "";
            AppendNumber(digits, number, 10);
            AddRecord(JournalKind::Number, name, digits);
        }
    }
}

bool WriteJournal() {
    if (Overflowed) return false;
    if (TextWritten > 0 && TextUsed == TextWritten) return true;  // nothing new
    // The first write makes the file; a later one appends the records added
    // since, so that what was written stays whatever happens to the rest.
    FileHandle file(CreateFileA(JournalPath, GENERIC_WRITE, 0, nullptr, TextWritten == 0 ? CREATE_ALWAYS : OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    if (SetFilePointer(file.Get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
        return false;
    }
    DWORD size = static_cast<DWORD>(TextUsed - TextWritten);
    DWORD written = 0;
    if (!WriteFile(file.Get(), Text + TextWritten, size, &written, nullptr) || written != size ||
        (KeepsOldState && !FlushFileBuffers(file.Get()))) {
        return false;
    }
    TextWritten = TextUsed;
    return true;
}

void CommitJournal() {
    static JournalRecord records[MaxRecords];
    std::size_t count = 0;
    if (ReadJournal(records, count)) {
        for (std::size_t i = 0; i < count; ++i) {
            if (records[i].Kind != JournalKind::Aside) continue;
            wchar_t aside[JournalLineCapacity];
            WideFromUtf8(records[i].Second, aside);
            if (!Exists(aside) || DeleteRecorded(aside) == 0) continue;
            // A replaced program that still runs: it goes at the next start.
            if (MoveFileExW(aside, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
                NoteUtf8("scheduled for deletion at restart: ", records[i].Second);
            }
        }
    }
    DeleteJournal();
}

void RollBackJournal() {
    // The journal lies in the product folder; a folder the run made can go
    // only once the journal is gone, so those records are done again after it.
    static JournalRecord records[MaxRecords];
    std::size_t count = 0;
    bool read = ReadJournal(records, count);
    if (read) {
        for (std::size_t i = count; i > 0; --i) Undo(records, count, i - 1);
    }
    DeleteJournal();
    if (!read) return;
    for (std::size_t i = count; i > 0; --i) {
        if (records[i - 1].Kind == JournalKind::Folder) Undo(records, count, i - 1);
    }
}

bool FinishInterruptedRun(const char* folder) {
    SetJournalPath(folder);
    if (GetFileAttributesA(JournalPath) == INVALID_FILE_ATTRIBUTES) return false;
    Note("a journal of an unfinished install found, rolling it back: ", JournalPath);
    RollBackJournal();
    return true;
}
