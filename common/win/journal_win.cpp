#include "common/win/journal_win.h"

#include <shlobj.h>

#include <cstring>

#include "common/install_log.h"
#include "common/journal.h"
#include "common/labels.h"
#include "common/paths.h"
#include "common/removal.h"
#include "common/texts.h"
#include "common/uninstall_entry.h"
#include "common/win/by_handle.h"
#include "common/win/file_handle.h"
#include "common/win/file_ops.h"
#include "common/win/folder_security_win.h"
#include "common/win/install_log_win.h"
#include "common/win/pending_restart_win.h"
#include "common/win/registry.h"
#include "common/win/removal_win.h"
#include "common/win/shell_folders.h"
#include "common/win/transcript.h"
#include "common/win/uninstall_entry_win.h"
#include "common/win/wide_text.h"

namespace {

char Text[JournalCapacity];
std::size_t TextUsed;
std::size_t TextWritten;  // the part of Text already in the file
bool Overflowed;
bool KeepsOldState;  // a record gives back what was there: the file is forced to the disk
// The journal's file, held open from its first write to its deletion, with
// neither writing nor deleting shared: nobody adds to it or swaps it while
// the run lasts.
HANDLE JournalFile = INVALID_HANDLE_VALUE;
wchar_t JournalPath[WidePathCapacity];
wchar_t KitFolder[WidePathCapacity];  // the journal's folder, with its trailing backslash
wchar_t ProductFolder[JournalLineCapacity];  // with its trailing backslash
bool JournalMachineWide;

// The system's error of the last write of the journal that failed, read
// right after the call that failed: whatever runs between that call and
// its caller's note (a delete, a close) may reset the thread's last error.
DWORD LastJournalError;

bool JournalFailed(DWORD error) {
    LastJournalError = error;
    SetLastError(error);
    return false;
}

// Files of this run known by a hash of their UTF-8 path: those set aside
// whose handle is kept for the commit, and the new copies already forced to
// the disk. A hash names a candidate only: a kept handle is checked to be at
// its aside name before it deletes anything, and a flush skipped on a hash
// that matched another path is one a later run's own flush makes up for.
struct KeptFile {
    unsigned long long Hash;
    HANDLE Handle;  // INVALID_HANDLE_VALUE: a flushed copy
};
KeptFile Kept[2 * MaxJournalRecords];
std::size_t KeptCount;

unsigned long long HashOf(const char* path) {
    unsigned long long hash = 14695981039346656037ull;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p != 0; ++p) {
        hash = (hash ^ *p) * 1099511628211ull;
    }
    return hash;
}

void AddKept(const char* path, HANDLE handle) {
    if (KeptCount == sizeof Kept / sizeof Kept[0]) {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        return;
    }
    Kept[KeptCount++] = {HashOf(path), handle};
}

// The kept handle of `aside`, taken out of the table; INVALID_HANDLE_VALUE
// when none is kept. The commit asks in the order the files were set aside.
HANDLE TakeKeptHandle(const char* aside) {
    unsigned long long hash = HashOf(aside);
    static std::size_t next;
    for (std::size_t tried = 0; tried < KeptCount; ++tried, ++next) {
        if (next >= KeptCount) next = 0;
        KeptFile& kept = Kept[next];
        if (kept.Hash != hash || kept.Handle == INVALID_HANDLE_VALUE) continue;
        HANDLE handle = kept.Handle;
        kept.Handle = INVALID_HANDLE_VALUE;
        kept.Hash = 0;
        return handle;
    }
    return INVALID_HANDLE_VALUE;
}

bool WasFlushed(const char* path) {
    unsigned long long hash = HashOf(path);
    for (std::size_t k = 0; k < KeptCount; ++k) {
        if (Kept[k].Hash == hash && Kept[k].Handle == INVALID_HANDLE_VALUE) return true;
    }
    return false;
}

void CloseKeptHandles() {
    for (std::size_t k = 0; k < KeptCount; ++k) {
        if (Kept[k].Handle != INVALID_HANDLE_VALUE) CloseHandle(Kept[k].Handle);
    }
    KeptCount = 0;
}

// A copy of the records being carried out; they point into it.
char Parsed[JournalCapacity + 1];
JournalRecord Records[MaxJournalRecords];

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

// A record of one path, given in UTF-8 or in UTF-16.
void AddPathRecord(JournalKind kind, const char* path);
void AddPathRecord(JournalKind kind, const wchar_t* path);

// The journal is UTF-8 on disk, as the programs' texts are: converted by the
// portable converter, which the Windows 95 family needs (it has no CP_UTF8).
void Utf8FromWide(const wchar_t* wide, char (&utf8)[JournalLineCapacity]) {
    ToUtf8(wide, utf8);
}

void CopyToLine(const char* text, char (&utf8)[JournalLineCapacity]) {
    if (!CopyText(utf8, text)) utf8[0] = '\0';
}

void WideFromUtf8(const char* utf8, wchar_t (&wide)[JournalLineCapacity]) {
    ToWide(utf8, wide);
}

HKEY RootOf(const char* name) {
    return std::strcmp(name, "HKCU") == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

bool Exists(const wchar_t* path) {
    return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const wchar_t* path) {
    DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void NoteUtf8(const char* what, const char* utf8) {
    wchar_t wide[JournalLineCapacity];
    WideFromUtf8(utf8, wide);
    NoteWide(what, wide);
}

void AddPathRecord(JournalKind kind, const char* path) {
    char utf8[JournalLineCapacity];
    CopyToLine(path, utf8);
    AddRecord(kind, utf8, "");
}

void AddPathRecord(JournalKind kind, const wchar_t* path) {
    char utf8[JournalLineCapacity];
    Utf8FromWide(path, utf8);
    AddRecord(kind, utf8, "");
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
    std::size_t folder = WideLength(ProductFolder);
    std::size_t length = WideLength(path);
    // The records this run wrote begin with the folder exactly as it is
    // spelt here; only a journal left by another run can differ in case, and
    // only then are the system's tables for comparing without case loaded.
    if (folder > 0 && length > folder &&
        (SameWideStart(path, ProductFolder, folder) || SameStartIgnoringCase(path, ProductFolder, folder))) {
        return folder;
    }
    return WideFolderLength(path);
}

// Deletes a file the run made or set aside, through its own handle where
// the system allows; 0, or the system's error (a missing file counts as
// deleted).
DWORD DeleteRecorded(const wchar_t* path) {
    DWORD error = DeleteBelow(path, BaseLengthOf(path));
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
}

// Removes a folder the run made, when it is empty: through its own handle
// for one below the journal's folder, else by name.
bool RemoveRecordedFolder(const wchar_t* path) {
    ReleaseFolderHandles();  // a folder stays while a walk holds its handle
    std::size_t folder = WideLength(ProductFolder);
    std::size_t base = folder > 0 && BaseLengthOf(path) == folder ? folder : 0;
    return RemoveFolderBelow(path, base, false) == 0;
}

// Puts a set-aside file, or folder, back under its name, through its own
// handle where the system allows. True when it is back.
bool PutBack(const wchar_t* aside, const wchar_t* path) {
    std::size_t base = BaseLengthOf(aside);
    if (base == 0) return MoveByName(aside, path, true);
    FileBelow file;
    bool folder = IsFolder(aside);
    // A folder the run made in a set-aside file's place holds nothing by
    // now (the undo goes from the last record): it goes first.
    if (!folder && IsFolder(path)) RemoveRecordedFolder(path);
    return file.Open(aside, base, DELETE, Disposition::Existing, folder) &&
           file.Rename(path + WideFolderLength(path), !folder) == 0;
}

bool OwnFileLeft;  // a removal named the running program's own file

// Deletes a file the committed run set aside; one still in use goes at the
// next restart. A folder set aside goes once the old version's removals have
// taken what its log lists in it; what is left there stays where it is, with
// the folder, and the transcript names it: the kit deletes nothing its logs
// do not list.
// A read-only file the run set aside is the product's old file all the
// same: its attribute is cleared for the deletion, and set again if the file
// stays. 0 when it is deleted.
DWORD DeleteReadOnly(const wchar_t* aside, const char* asideUtf8) {
    DWORD attributes = AttributesOf(aside);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (!SetAttributesByName(asideUtf8, attributes & ~FILE_ATTRIBUTE_READONLY)) return GetLastError();
    DWORD error = DeleteRecorded(aside);
    if (error != 0) SetAttributesByName(asideUtf8, attributes);
    return error;
}

void LetGoOfAside(const char* asideUtf8) {
    wchar_t aside[JournalLineCapacity];
    WideFromUtf8(asideUtf8, aside);
    HANDLE kept = TakeKeptHandle(asideUtf8);
    if (kept != INVALID_HANDLE_VALUE) {
        DWORD error = DeleteKeptAt(kept, aside);
        CloseHandle(kept);
        if (error == 0) return;
    }
    if (IsFolder(aside)) {
        if (!RemoveRecordedFolder(aside)) {
            NoteUtf8("kept: the folder set aside holds files the logs do not list, which stay there: ", asideUtf8);
        }
        return;
    }
    if (!Exists(aside) || DeleteRecorded(aside) == 0 || DeleteReadOnly(aside, asideUtf8) == 0) return;
    WaitForRestart(aside);
}

bool IsFolderAside(const JournalRecord& record) {
    wchar_t aside[JournalLineCapacity];
    WideFromUtf8(record.Second, aside);
    return record.Kind == JournalKind::Aside && IsFolder(aside);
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
            } else if (IsOwnProgramFile(path)) {
                // The running uninstaller is the new copy of its own file: it
                // stays, and the old one, which cannot come back, goes.
                LetGoOfAside(record.Second);
                NoteUtf8("rolled back: the running program's own file stays as it is: ", record.First);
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

// The journal's folder and name for a product folder: the kit's own folder
// in the Windows folder for a machine-wide run, else in the user's local
// application data; named for the product folder, spelled in capitals, so
// that every spelling of one folder finds the same journal.
bool FindJournalPlace(const wchar_t* productFolder, bool machineWide) {
    KitFolder[0] = L'\0';
    JournalPath[0] = L'\0';
    if (machineWide) {
        if (!WindowsFolder(KitFolder)) return false;
    } else {
        GetShellFolder(L"Local AppData", KitFolder);
        if (KitFolder[0] == L'\0') GetShellFolder(L"AppData", KitFolder);
        if (KitFolder[0] == L'\0') {
            // Not yet recorded there: the shell knows.
            char local[PathCapacity];
            GetSpecialFolder(nullptr, CSIDL_LOCAL_APPDATA, local);
            ToWide(local, KitFolder);
        }
        if (KitFolder[0] == L'\0') return false;
    }
    AppendWideBackslash(KitFolder);
    AppendWide(KitFolder, L"Kestrow\\");
    wchar_t name[WidePathCapacity];
    JournalNameFor(productFolder, name);
    if (name[0] == L'\0') return false;
    AppendWide(JournalPath, KitFolder);
    AppendWide(JournalPath, name);
    return true;
}

void KitFolderWithoutBackslash(wchar_t (&folder)[WidePathCapacity]) {
    CopyMemory(folder, KitFolder, sizeof KitFolder);
    folder[WideLength(folder) - 1] = L'\0';
}

// The journal's folder, made when missing: machine-wide with the protected
// access list (the system and the administrators write, the users read).
// One that is a link is not used.
bool MakeKitFolder(bool machineWide) {
    wchar_t folder[WidePathCapacity];
    KitFolderWithoutBackslash(folder);
    SECURITY_DESCRIPTOR descriptor;
    GetProtectedFolderDescriptor(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
    if (MakeFolderByName(folder, machineWide ? &attributes : nullptr)) return true;
    DWORD error = GetLastError();
    DWORD existing = AttributesOf(folder);
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (existing & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return true;
    }
    SetLastError(existing == INVALID_FILE_ATTRIBUTES ? error : ERROR_CANT_ACCESS_FILE);
    return false;
}

// The kit's folder goes with its last journal.
void RemoveKitFolderIfEmpty() {
    wchar_t folder[WidePathCapacity];
    KitFolderWithoutBackslash(folder);
    RemoveFolderByName(folder);
}

// A journal's file must be one file under one name, reached by its own name.
bool IsPlainJournalFile(HANDLE file, DWORD& size) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) return false;
    size = information.nFileSizeLow;
    return (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
           information.nNumberOfLinks == 1 && information.nFileSizeHigh == 0 && HandleIsAt(file, JournalPath);
}

// Deletes the journal through its own handle, then its folder when empty.
void DeleteJournal() {
    if (JournalFile == INVALID_HANDLE_VALUE) return;
    CloseAndDelete(JournalFile, JournalPath);
    RemoveKitFolderIfEmpty();
}

// The records written so far, from memory: what is on the disk serves only a
// later run after a kill.
std::size_t RecordsOfThisRun() {
    CopyMemory(Parsed, Text, TextUsed);
    JournalReading reading = ReadJournalText(Parsed, TextUsed, Records, MaxJournalRecords);
    return reading.Count;
}

void UndoAll(std::size_t count) {
    for (std::size_t i = count; i > 0; --i) Undo(Records, count, i - 1);
}

// A new copy that replaced a file reaches the disk before the old one may go.
void FlushNewCopy(const char* pathUtf8) {
    if (WasFlushed(pathUtf8)) return;
    wchar_t path[JournalLineCapacity];
    WideFromUtf8(pathUtf8, path);
    FileHandle file(OpenByName(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             OPEN_EXISTING, 0));
    if (file.IsValid()) FlushFileBuffers(file.Get());
}

std::size_t CommitAt(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (Records[i].Kind == JournalKind::Commit) return i;
    }
    return count;
}

// One removal of a committed run, carried out again where it was not yet:
// each only while what it names is still the product's.
void FinishRemoval(const JournalRecord& record) {
    char productFolder[JournalLineCapacity];
    ToUtf8(ProductFolder, productFolder);
    wchar_t path[JournalLineCapacity];
    WideFromUtf8(record.First, path);
    std::size_t folder = WideLength(ProductFolder);
    bool inProduct = BaseLengthOf(path) == folder && folder > 0;
    switch (record.Kind) {
        case JournalKind::Remove: {
            if (!Exists(path)) break;
            if (IsOwnProgramFile(path)) {
                OwnFileLeft = true;  // the running uninstaller goes once it has ended
                break;
            }
            if (inProduct) {
                if (DeleteRecorded(path) == 0) NoteUtf8("finished: removed ", record.First);
                break;
            }
            std::size_t length = WideLength(path);
            if (length > 4 && SameNameIgnoringCase(path + length - 4, L".lnk")) {
                // A shortcut goes only while it points into the product.
                if (EraseShortcutInto(path, productFolder) == ShortcutFate::Deleted) {
                    NoteUtf8("finished: shortcut deleted ", record.First);
                }
                break;
            }
            // The uninstaller in the Windows folder, unless an entry still starts it.
            char program[JournalLineCapacity];
            ToUtf8(path, program);
            if (AnotherEntryStarts(HKEY_LOCAL_MACHINE, "", program)) {
                Note("the uninstaller's file stays: an entry starts it: ", program);
            } else if (DeleteByName(path)) {
                NoteUtf8("finished: removed ", record.First);
            }
            break;
        }
        case JournalKind::RemoveFolder:
            if (Exists(path) && RemoveRecordedFolder(path)) NoteUtf8("finished: folder removed ", record.First);
            break;
        case JournalKind::RemoveEntry: {
            HKEY root = RootOf(record.First);
            EntryFacts entry = ReadEntry(root, record.Second);
            if (entry.Exists && EntryNamesFolder(entry.UninstallString, entry.InstallLocation, productFolder)) {
                RemoveEntryValues(root, record.Second);
                Note("finished: entry deleted ", record.Second);
            }
            break;
        }
        default:
            break;
    }
}

// A committed run is finished: what it set aside goes, and what it was
// removing is removed.
void FinishAll(std::size_t count) {
    std::size_t commit = CommitAt(count);
    for (std::size_t i = 0; i < commit; ++i) {
        bool log = IsLogAside(Records[i], Records[commit].First, texts::LogFileName);
        if (Records[i].Kind == JournalKind::Aside && !log && !IsFolderAside(Records[i])) LetGoOfAside(Records[i].Second);
    }
    for (std::size_t i = commit + 1; i < count; ++i) FinishRemoval(Records[i]);
    // A folder set aside, once the removals took the old files in it; the
    // old version's log, which told what the removals may name, last.
    for (std::size_t i = 0; i < commit; ++i) {
        if (IsFolderAside(Records[i])) LetGoOfAside(Records[i].Second);
    }
    for (std::size_t i = 0; i < commit; ++i) {
        if (IsLogAside(Records[i], Records[commit].First, texts::LogFileName)) LetGoOfAside(Records[i].Second);
    }
}

// An upgrade killed while it removed what the old version had: the old
// version's log, kept aside until the removals are done, tells what they may
// name (its group, its uninstaller).
std::size_t AddOldLog(std::size_t count, const InstallLog* const* logs, std::size_t logCount,
                      const InstallLog** all) {
    static InstallLog old;
    for (std::size_t l = 0; l < logCount; ++l) all[l] = logs[l];
    std::size_t commit = CommitAt(count);
    if (commit == count) return logCount;
    for (std::size_t i = 0; i < commit; ++i) {
        if (!IsLogAside(Records[i], Records[commit].First, texts::LogFileName)) continue;
        wchar_t aside[JournalLineCapacity];
        WideFromUtf8(Records[i].Second, aside);
        if (LoadInstallLogFile(aside, old)) all[logCount++] = &old;
        break;
    }
    return logCount;
}

void SetProductFolder(const char* folder) {
    ToWide(folder, ProductFolder);
    if (ProductFolder[0] == L'\0') {
    }
}

// The texts a journal of this product may name, in UTF-8 (see CheckJournal).
struct ScopeTexts {
    char ProductFolder[JournalLineCapacity];
    char WindowsFolder[JournalLineCapacity];
    char ProgramsFolder[JournalLineCapacity];
    char DesktopFolder[JournalLineCapacity];
    char CommonProgramsFolder[JournalLineCapacity];
    char CommonDesktopFolder[JournalLineCapacity];
    char Names[3][MaxScopeNames][JournalLineCapacity];
    JournalScope Scope;
};
ScopeTexts ScopeOfProduct;

void AddName(ScopeTexts& texts, int list, const char* name) {
    const char** names = list == 0 ? texts.Scope.Groups : list == 1 ? texts.Scope.Uninstallers : texts.Scope.FolderNames;
    for (std::size_t i = 0; i < MaxScopeNames; ++i) {
        if (names[i] != nullptr) continue;
        CopyToLine(name, texts.Names[list][i]);
        names[i] = texts.Names[list][i];
        return;
    }
}

void BuildScope(const char* productFolder, bool machineWide, const InstallLog* const* logs, std::size_t logCount) {
    ScopeTexts& texts = ScopeOfProduct;
    texts.Scope = JournalScope{};
    CopyToLine(productFolder, texts.ProductFolder);
    texts.WindowsFolder[0] = '\0';
    if (machineWide) {
        char windows[PathCapacity];
        if (WindowsFolder(windows) && AppendBackslash(windows)) CopyToLine(windows, texts.WindowsFolder);
    }
    wchar_t programs[WidePathCapacity];
    GetProgramsFolder(programs);
    AppendWideBackslash(programs);
    Utf8FromWide(programs, texts.ProgramsFolder);
    char desktop[PathCapacity];
    GetSpecialFolder(nullptr, CSIDL_DESKTOPDIRECTORY, desktop);
    AppendBackslash(desktop);
    CopyToLine(desktop, texts.DesktopFolder);
    // A machine-wide run may have made its shortcuts for all users.
    texts.CommonProgramsFolder[0] = '\0';
    texts.CommonDesktopFolder[0] = '\0';
    if (machineWide) {
        char common[PathCapacity];
        GetSpecialFolder(nullptr, CSIDL_COMMON_PROGRAMS, common);
        if (common[0] != '\0' && AppendBackslash(common)) CopyToLine(common, texts.CommonProgramsFolder);
        GetSpecialFolder(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, common);
        if (common[0] != '\0' && AppendBackslash(common)) CopyToLine(common, texts.CommonDesktopFolder);
    }
    texts.Scope.CommonProgramsFolder = texts.CommonProgramsFolder;
    texts.Scope.CommonDesktopFolder = texts.CommonDesktopFolder;
    texts.Scope.ProductFolder = texts.ProductFolder;
    texts.Scope.WindowsFolder = texts.WindowsFolder;
    texts.Scope.ProgramsFolder = texts.ProgramsFolder;
    texts.Scope.DesktopFolder = texts.DesktopFolder;
    texts.Scope.MachineEntry = machineWide;
    texts.Scope.UserEntry = true;
    for (std::size_t l = 0; l < logCount; ++l) {
        const InstallLog& log = *logs[l];
        if (log.GroupName[0] != '\0') AddName(texts, 0, log.GroupName);
        if (log.FolderName[0] != '\0') AddName(texts, 2, log.FolderName);
        for (unsigned i = 1; i <= log.EntryCount; ++i) {
            if (ClassifyLabel(log.Entries[i].Label.Text) == LabelKind::Deinst) {
                AddName(texts, 1, log.Entries[i].FileName.Text);
            }
        }
    }
}

const char* ProblemText(JournalProblem problem) {
    switch (problem) {
        case JournalProblem::NoHeader:
            return "it does not begin as a journal does";
        case JournalProblem::NulByte:
            return "it holds a NUL byte";
        case JournalProblem::BareLineEnd:
            return "a line ends otherwise than with CR LF";
        case JournalProblem::NotARecord:
            return "a line is no record";
        case JournalProblem::TooManyRecords:
            return "it holds too many records";
        case JournalProblem::None:
            break;
    }
    return "";
}

// Reads, checks and carries out the journal at JournalPath, if there is one.
JournalRecovery RecoverAt(const char* productFolder, bool machineWide, const InstallLog* const* logs,
                          std::size_t logCount) {
    HANDLE file = OpenByName(JournalPath, GENERIC_READ | DELETE, FILE_SHARE_READ, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return JournalRecovery::None;
        NoteWide("refused, nothing of it is carried out: a journal of an unfinished run that cannot be opened: ",
                 JournalPath);
        return JournalRecovery::Refused;
    }
    JournalFile = file;
    DWORD size = 0;
    DWORD read = 0;
    if (!IsPlainJournalFile(file, size) || size >= JournalCapacity ||
        !ReadFile(file, Parsed, size, &read, nullptr) || read != size) {
        NoteWide("refused, nothing of it is carried out: a journal that is a link, has another name or cannot be "
                 "read: ", JournalPath);
        CloseHandle(file);
        JournalFile = INVALID_HANDLE_VALUE;
        return JournalRecovery::Refused;
    }
    JournalReading reading = ReadJournalText(Parsed, size, Records, MaxJournalRecords);
    if (reading.Problem != JournalProblem::None) {
        char line[16] = "";
        AppendNumber(line, static_cast<unsigned long>(reading.Line), 10);
        NoteWide("refused, nothing of it is carried out: the journal ", JournalPath);
        Note("  line ", line, ": ", ProblemText(reading.Problem));
        CloseHandle(file);
        JournalFile = INVALID_HANDLE_VALUE;
        return JournalRecovery::Refused;
    }
    const InstallLog* all[4];
    logCount = AddOldLog(reading.Count, logs, logCount < 3 ? logCount : 3, all);
    BuildScope(productFolder, machineWide, all, logCount);
    JournalVerdict verdict = CheckJournal(Records, reading.Count, ScopeOfProduct.Scope);
    if (!verdict.Accepted) {
        NoteWide("refused, nothing of it is carried out: the journal ", JournalPath);
        NoteUtf8("  a record names what this product may not touch: ", Records[verdict.Record].First);
        CloseHandle(file);
        JournalFile = INVALID_HANDLE_VALUE;
        return JournalRecovery::Refused;
    }
    if (CommitAt(reading.Count) < reading.Count) {
        NoteWide("a journal of a run killed after its commit found, finishing it: ", JournalPath);
        FinishAll(reading.Count);
        DeleteJournal();
        return JournalRecovery::Finished;
    }
    NoteWide("a journal of an unfinished install found, rolling it back: ", JournalPath);
    UndoAll(reading.Count);
    DeleteJournal();
    return JournalRecovery::Done;
}

}  // namespace

bool MachineKitFolder(char (&folder)[PathCapacityForKit], bool make) {
    if (!WindowsFolder(KitFolder)) return false;
    AppendWideBackslash(KitFolder);
    AppendWide(KitFolder, L"Kestrow\\");
    if (make && !MakeKitFolder(true)) return false;
    ToUtf8(KitFolder, folder);
    return folder[0] != '\0';
}

void JournalNameFor(const wchar_t* productFolder, wchar_t (&name)[WidePathCapacity]) {
    name[0] = L'\0';
    wchar_t folded[JournalLineCapacity];
    int length = static_cast<int>(WideLength(productFolder));
    if (length == 0 || length >= static_cast<int>(JournalLineCapacity)) return;
    CopyMemory(folded, productFolder, (length + 1) * sizeof(wchar_t));
    // In capitals by the system's invariant rules (kernel32: a run that shows
    // nothing never starts user32), or in ASCII capitals where it has none.
    ToCapitals(folded, length);
    // FNV-1a, 64 bits: a name, not a seal; the folder only the kit writes
    // is what keeps the journal the kit's, and a journal that reached another
    // product folder's name would be refused by its records.
    unsigned long long hash = 14695981039346656037ull;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(folded);
    for (std::size_t i = 0; i < length * sizeof(wchar_t); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    char hex[48] = "";
    AppendNumber(hex, static_cast<unsigned long>(hash >> 32), 16, 8);
    AppendNumber(hex, static_cast<unsigned long>(hash & 0xFFFFFFFFu), 16, 8);
    AppendText(hex, ".journal");
    AppendWide(name, hex);
}

void StartJournal(const char* folder, bool machineWide) {
    SetProductFolder(folder);
    if (!FindJournalPlace(ProductFolder, machineWide)) JournalPath[0] = L'\0';
    JournalMachineWide = machineWide;
    TextUsed = 0;
    TextWritten = 0;
    Overflowed = false;
    KeepsOldState = false;
    AddLine(JournalHeader);
}

void JournalFolder(const char* path) {
    AddPathRecord(JournalKind::Folder, path);
}

void JournalNew(const char* path) {
    AddPathRecord(JournalKind::New, path);
}

void JournalNewWide(const wchar_t* path) {
    AddPathRecord(JournalKind::New, path);
}

void JournalAside(const char* path, const char* aside) {
    char utf8[JournalLineCapacity];
    char asideUtf8[JournalLineCapacity];
    CopyToLine(path, utf8);
    CopyToLine(aside, asideUtf8);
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
        if (key.ReadText(name, text)) {
            char utf8[JournalLineCapacity];
            CopyToLine(text, utf8);
            AddRecord(JournalKind::Text, name, utf8);
        } else if (key.ReadNumber(name, number)) {
            char digits[16] = "";
            AppendNumber(digits, number, 10);
            AddRecord(JournalKind::Number, name, digits);
        }
    }
}

// The first write makes the file, never through a link or over a file of
// that name; a later one appends the records added since, through the same
// handle, so that what was written stays whatever happens to the rest.
bool WriteJournal() {
    if (Overflowed) return JournalFailed(ERROR_BUFFER_OVERFLOW);
    if (JournalPath[0] == L'\0') return JournalFailed(ERROR_PATH_NOT_FOUND);
    if (TextWritten > 0 && TextUsed == TextWritten) return true;  // nothing new
    if (JournalFile == INVALID_HANDLE_VALUE) {
        if (!MakeKitFolder(JournalMachineWide)) return JournalFailed(GetLastError());
        HANDLE file = OpenByName(JournalPath, GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
        if (file == INVALID_HANDLE_VALUE) return JournalFailed(GetLastError());
        JournalFile = file;
        DWORD size = 0;
        if (!IsPlainJournalFile(file, size)) {
            DeleteJournal();
            return JournalFailed(ERROR_CANT_ACCESS_FILE);
        }
    }
    DWORD size = static_cast<DWORD>(TextUsed - TextWritten);
    DWORD written = 0;
    if (!WriteFile(JournalFile, Text + TextWritten, size, &written, nullptr)) return JournalFailed(GetLastError());
    // A write the system cut short without an error: the disk is full.
    if (written != size) return JournalFailed(ERROR_DISK_FULL);
    if (KeepsOldState && !FlushFileBuffers(JournalFile)) return JournalFailed(GetLastError());
    TextWritten = TextUsed;
    return true;
}

DWORD JournalError() {
    return LastJournalError;
}

void KeepAsideHandle(const char* aside, HANDLE file) {
    if (file != INVALID_HANDLE_VALUE) AddKept(aside, file);
}

void NewCopyFlushed(const char* path) {
    AddKept(path, INVALID_HANDLE_VALUE);
}

void JournalCommitted() {
    char folder[JournalLineCapacity];
    Utf8FromWide(ProductFolder, folder);
    AddRecord(JournalKind::Commit, folder, "");
}

void JournalRemove(const char* path) {
    AddPathRecord(JournalKind::Remove, path);
}

void JournalRemoveWide(const wchar_t* path) {
    AddPathRecord(JournalKind::Remove, path);
}

void JournalRemoveFolder(const char* path) {
    AddPathRecord(JournalKind::RemoveFolder, path);
}

void JournalRemoveFolderWide(const wchar_t* path) {
    AddPathRecord(JournalKind::RemoveFolder, path);
}

void JournalRemoveEntry(HKEY root, const char* keyPath) {
    AddRecord(JournalKind::RemoveEntry, root == HKEY_CURRENT_USER ? "HKCU" : "HKLM", keyPath);
}

// What the run set aside goes once the commit is on the disk: a kill while
// they go is then finished by the next run, never undone halfway. A run that
// set nothing aside and removes nothing needs no commit on the disk: the
// journal's deletion is its commit.
void CommitJournal() {
    static CommitAction actions[2 * MaxJournalRecords + 2];
    std::size_t count = RecordsOfThisRun();
    bool committed = CommitAt(count) < count;
    std::size_t steps = PlanCommit(Records, count, actions, sizeof actions / sizeof actions[0]);
    bool removals = CommitAt(count) + 1 < count;
    for (std::size_t k = 0; k < steps; ++k) {
        const JournalRecord& record = Records[actions[k].Record];
        switch (actions[k].Step) {
            case CommitStep::FlushNewCopy:
                FlushNewCopy(record.First);
                break;
            case CommitStep::WriteCommit:
                if (!committed) JournalCommitted();
                if (!WriteJournal()) NoteWide("the journal's commit could not be written: ", JournalPath);
                break;
            case CommitStep::DeleteAside:
                // A folder set aside waits for the removals, which take the
                // old files it holds (EndJournal).
                if (!(removals && IsFolderAside(record))) LetGoOfAside(record.Second);
                break;
            case CommitStep::DeleteJournal:
                DeleteJournal();
                break;
        }
    }
}

void EndJournal() {
    if (JournalFile == INVALID_HANDLE_VALUE) return;
    std::size_t count = RecordsOfThisRun();
    std::size_t commit = CommitAt(count);
    for (std::size_t i = 0; i < commit && commit < count; ++i) {
        if (IsFolderAside(Records[i])) LetGoOfAside(Records[i].Second);
    }
    for (std::size_t i = 0; i < commit && commit < count; ++i) {
        if (IsLogAside(Records[i], Records[commit].First, texts::LogFileName)) LetGoOfAside(Records[i].Second);
    }
    DeleteJournal();
}

bool JournalLeftOwnFile() {
    return OwnFileLeft;
}

void RollBackJournal() {
    CloseKeptHandles();
    UndoAll(RecordsOfThisRun());
    DeleteJournal();
}

JournalRecovery FinishInterruptedRun(const char* folder, bool machineWide, const InstallLog* const* logs,
                                     std::size_t logCount) {
    SetProductFolder(folder);
    // Earlier versions kept the journal in the product folder, where whoever
    // may write the folder could have written it: it is never carried out.
    wchar_t old[WidePathCapacity] = L"";
    AppendWide(old, ProductFolder);
    AppendWide(old, OldJournalFileName);
    if (AttributesOf(old) != INVALID_FILE_ATTRIBUTES) {
        NoteWide("not carried out, left as it is: a journal in the product folder: ", old);
    }
    // A machine-wide run looks in the kit's folder of the machine first, then
    // in the user's own; a per-user run only in the user's own.
    for (int place = machineWide ? 0 : 1; place < 2; ++place) {
        bool machinePlace = place == 0;
        if (!FindJournalPlace(ProductFolder, machinePlace)) continue;
        JournalRecovery recovery = RecoverAt(folder, machinePlace, logs, logCount);
        if (recovery != JournalRecovery::None) return recovery;
    }
    return JournalRecovery::None;
}
