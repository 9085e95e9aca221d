/*
 * Asks the system to delete paths at the next restart and keeps this run's own list of the
 * requests it accepted. Both forms of WaitForRestart add to that list, and the folder checks, the
 * counts and the transcript lines read it. A folder can wait only after its contents do, so files
 * are asked for first and folders from the innermost outwards. WithdrawGone compares paths with
 * the disk and removes from the registry value the pairs of those that have gone; its form without
 * arguments then shortens the list too. The list is unguarded static state.
 */
#include "common/win/pending_restart_win.h"

#include "common/names.h"
#include "common/paths.h"
#include "common/pending_restart.h"
#include "common/win/file_ops.h"
#include "common/win/run_time_call.h"
#include "common/win/transcript.h"
#include "common/win/wide_text.h"

namespace {

constexpr std::size_t FilePathCapacity = 2 * PathCapacity;
// Every listed file of two logs, their folders and the uninstaller's own.
constexpr std::size_t MaxWaiting = 512;

char WaitingText[MaxWaiting][FilePathCapacity];
// Entry i points at WaitingText[i] for good once set, which is why removing an entry moves texts
// and not pointers.
const char* Waiting[MaxWaiting];
std::size_t WaitingTotal;

// A full list or a failed copy leaves the total as it was, so the half-used slot is never seen.
// The system's scheduled deletion stands either way.
void Remember(const char* path) {
    if (WaitingTotal == MaxWaiting || !CopyText(WaitingText[WaitingTotal], path)) return;
    Waiting[WaitingTotal] = WaitingText[WaitingTotal];
    ++WaitingTotal;
}

// Closes the gap by moving each later text down one slot, which keeps the order of asking: of
// three entries, forgetting 0 copies 1 to 0 and 2 to 1, and the total becomes 2.
void Forget(std::size_t at) {
    for (std::size_t i = at + 1; i < WaitingTotal; ++i) CopyText(WaitingText[i - 1], WaitingText[i]);
    --WaitingTotal;
}

DeleteFailure FailureOf(DWORD error) {
    switch (error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return DeleteFailure::SharingViolation;
        case ERROR_ACCESS_DENIED:
        case ERROR_USER_MAPPED_FILE:
            return DeleteFailure::AccessDenied;
        case ERROR_CANT_ACCESS_FILE:
            return DeleteFailure::LinkOutside;
        default:
            return DeleteFailure::Other;
    }
}

// Only the two "not found" errors prove absence. After another failure, such as denied access, the
// path may still exist and its pending deletion must stay.
bool IsGone(const char* path) {
    if (AttributesOf(path) != INVALID_FILE_ATTRIBUTES) return false;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

constexpr char SessionManagerKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char PendingValue[] = "PendingFileRenameOperations";
constexpr wchar_t PendingValueWide[] = L"PendingFileRenameOperations";

using QueryFunction = LONG(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
using SetFunction = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);

// The value read whole, in UTF-16 (the ANSI call would convert the other
// programs' paths, and they are written back exactly as they were).
struct PendingValueData {
    // Owned by this object and freed with it; copying is ruled out because two owners would free
    // the same block.
    wchar_t* Text = nullptr;
    std::size_t Length = 0;  // in characters
    DWORD Type = 0;
    PendingValueData() = default;
    PendingValueData(const PendingValueData&) = delete;
    PendingValueData& operator=(const PendingValueData&) = delete;
    ~PendingValueData() {
        if (Text != nullptr) HeapFree(GetProcessHeap(), 0, Text);
    }
};

bool ReadPending(HKEY key, QueryFunction query, PendingValueData& value) {
    DWORD size = 0;
    if (query(key, PendingValueWide, nullptr, &value.Type, nullptr, &size) != ERROR_SUCCESS) return false;
    // Another program may add a pair between the two reads: read until it fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Two zeroed characters beyond the data end the text even if the stored value lacks its
        // terminators: 100 bytes of data get 104 of room. They are not counted in Length unless
        // the value grew into them.
        DWORD room = size + 2 * sizeof(wchar_t);
        if (value.Text != nullptr) HeapFree(GetProcessHeap(), 0, value.Text);
        value.Text = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, room));
        if (value.Text == nullptr) return false;
        size = room;
        LONG status = query(key, PendingValueWide, nullptr, &value.Type, reinterpret_cast<BYTE*>(value.Text), &size);
        if (status == ERROR_SUCCESS) {
            value.Length = size / sizeof(wchar_t);
            return true;
        }
        // With ERROR_MORE_DATA, `size` now holds the larger size needed, and the next attempt
        // allocates from it.
        if (status != ERROR_MORE_DATA) return false;
    }
    return false;
}

}  // namespace

bool WaitForRestart(const char* path) {
    if (!DeleteAtRestart(path)) {
        NoteError("not scheduled for deletion at restart: ", path, GetLastError());
        return false;
    }
    Note("scheduled for deletion at restart: ", path);
    // Remembered only once the system has accepted the request, since the folder check relies on
    // every entry being scheduled.
    Remember(path);
    return true;
}

bool WaitForRestart(const wchar_t* path) {
    if (!DeleteAtRestart(path)) {
        NoteErrorWide("not scheduled for deletion at restart: ", path, GetLastError());
        return false;
    }
    NoteWide("scheduled for deletion at restart: ", path);
    char utf8[FilePathCapacity];
    ToUtf8(path, utf8);
    Remember(utf8);
    return true;
}

// The error comes in as an argument because the attribute query here may replace the thread's last
// error. Unreadable attributes count as a file's.
bool WaitForRestartAfter(const char* path, DWORD error) {
    DWORD attributes = AttributesOf(path);
    bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!WaitsForRestart(FailureOf(error), isFolder)) return false;
    Note("in use by a running program: ", path);
    return WaitForRestart(path);
}

bool FolderWaitsForRestart(const char* folder) {
    if (WaitingTotal == 0) return false;
    char pattern[FilePathCapacity];
    if (!CopyText(pattern, folder) || !AppendBackslash(pattern) || !AppendText(pattern, "*")) return false;
    // A folder kept only for what waits holds at most what waits.
    static char names[MaxWaiting + 2][sizeof FoundFile::Name];
    static const char* listed[MaxWaiting + 2];
    std::size_t count = 0;
    FoundFile found;
    HANDLE search = FindFirstByName(pattern, found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool fits = true;
    do {
        // Room for 512 waiting entries plus "." and "..": a 515th name means that something here
        // does not wait, so the folder cannot either.
        if (count == MaxWaiting + 2) {
            fits = false;
            break;
        }
        CopyText(names[count], found.Name);
        listed[count] = names[count];
        ++count;
    } while (FindNextByName(search, found));
    FindClose(search);
    if (!fits || !HoldsOnlyWhatWaits(folder, listed, count, Waiting, WaitingTotal)) return false;
    Note("folder kept: ", folder, ": it holds files in use, which go at the next restart");
    // Puts the folder itself on the list, so that its parent can pass the same check afterwards.
    return WaitForRestart(folder);
}

bool WaitsInside(const char* folder) {
    for (std::size_t i = 0; i < WaitingTotal; ++i) {
        if (IsInsideFolder(Waiting[i], folder)) return true;
    }
    return false;
}

std::size_t WaitingCount() {
    return WaitingTotal;
}

// The pointers lead into the list's own storage: after an entry is forgotten, a kept pointer may
// show a different path.
const char* const* WaitingPaths() {
    return Waiting;
}

std::size_t WaitingFiles(const char** files, std::size_t capacity) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < WaitingTotal && count < capacity; ++i) {
        DWORD attributes = AttributesOf(Waiting[i]);
        // Asked of the disk at each call; a path whose attributes cannot be read is listed as a
        // file.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        files[count++] = Waiting[i];
    }
    return count;
}

void WithdrawGone(const char* const* paths, std::size_t count) {
    static wchar_t sourceText[MaxWaiting][FilePathCapacity + 4];
    static const wchar_t* sources[MaxWaiting];
    std::size_t gone = 0;
    for (std::size_t i = 0; i < count && gone < MaxWaiting; ++i) {
        if (!IsGone(paths[i])) continue;
        wchar_t wide[FilePathCapacity];
        ToWide(paths[i], wide);
        if (!PendingSourceOf(wide, sourceText[gone], FilePathCapacity + 4)) continue;
        sources[gone] = sourceText[gone];
        ++gone;
    }
    if (gone == 0) return;
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    auto query = FindCall<QueryFunction>(advapi, "RegQueryValueExW");
    auto set = FindCall<SetFunction>(advapi, "RegSetValueExW");
    HKEY key;
    // The key is opened last, so no early return leaves it open.
    if (query == nullptr || set == nullptr ||
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, SessionManagerKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
            ERROR_SUCCESS) {
        return;
    }
    PendingValueData value;
    // A value of another type is no list the system reads as one: left alone.
    if (ReadPending(key, query, value) && value.Type == REG_MULTI_SZ) {
        std::size_t length = WithoutPendingDeletions(value.Text, value.Length, sources, gone);
        LONG status = ERROR_SUCCESS;
        // The list is edited in place, and an unchanged length means no pair was taken out, so the
        // registry is not written.
        if (length == value.Length) {
            // Nothing of ours was in it.
        } else if (HoldsNoPair(value.Text, length)) {
            status = RegDeleteValueA(key, PendingValue);
        } else {
            // The length is in characters and the call wants bytes, hence the multiplication.
            status = set(key, PendingValueWide, 0, value.Type, reinterpret_cast<const BYTE*>(value.Text),
                         static_cast<DWORD>(length * sizeof(wchar_t)));
        }
        if (length != value.Length && status == ERROR_SUCCESS) {
            for (std::size_t i = 0; i < count; ++i) {
                if (IsGone(paths[i])) Note("no longer waits for the restart, it has gone: ", paths[i]);
            }
        }
    }
    RegCloseKey(key);
}

// The registry goes first, while the list still names what has gone. Forgetting then runs from the
// end, because each removal shifts later entries down: going forwards with 0 and 1 both gone, 1
// would move to 0 and be skipped.
void WithdrawGone() {
    WithdrawGone(Waiting, WaitingTotal);
    for (std::size_t i = WaitingTotal; i > 0; --i) {
        if (IsGone(Waiting[i - 1])) Forget(i - 1);
    }
}

void NoteWaiting() {
    for (std::size_t i = 0; i < WaitingTotal; ++i) Note("waits for the next restart: ", Waiting[i]);
}
