/*
 * Does the programs' file, folder, module and process work on both Windows families, through
 * UTF-16 calls on the NT family and ANSI calls on the Windows 95 family. Names arrive as UTF-8 or
 * UTF-16 and are converted just before the system call; names the system gives back leave as
 * UTF-8, except where a caller passes a wide buffer. The UTF-16 entry points sit in one table,
 * filled on first use and shared by the functions here. FileBelow and the Below functions act on a
 * path under a base folder: by handle where CanWalkByHandle() allows it, otherwise by name after a
 * check for links. Failures come back as a false, zero or invalid result with the reason in
 * GetLastError, or as the error code itself.
 */
#include "common/win/file_ops.h"

#include "common/names.h"
#include "common/paths.h"
#include "common/win/file_identity.h"
#include "common/win/run_time_call.h"
#include "common/win/transcript.h"

namespace {

using AttributesFunction = DWORD(WINAPI*)(LPCWSTR);
using PathFunction = BOOL(WINAPI*)(LPCWSTR);
using MakeFolderFunction = BOOL(WINAPI*)(LPCWSTR, LPSECURITY_ATTRIBUTES);
using MoveFunction = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
using OpenFunction = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using FolderFunction = UINT(WINAPI*)(LPWSTR, UINT);
using ModuleNameFunction = DWORD(WINAPI*)(HMODULE, LPWSTR, DWORD);
using FindFunction = HANDLE(WINAPI*)(LPCWSTR, LPWIN32_FIND_DATAW);
using CompareFunction = int(WINAPI*)(LCID, DWORD, LPCWSTR, int, LPCWSTR, int);
using CompareNamesFunction = int(WINAPI*)(LPCWSTR, LPCWSTR);
using MapFunction = int(WINAPI*)(LCID, DWORD, LPCWSTR, int, LPWSTR, int);
using LongPathFunction = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);
using AttributesExFunction = BOOL(WINAPI*)(LPCSTR, GET_FILEEX_INFO_LEVELS, LPVOID);
using FreeSpaceExFunction = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
using LongPathWideFunction = DWORD(WINAPI*)(LPCWSTR, LPWSTR, DWORD);
using AttributesExWideFunction = BOOL(WINAPI*)(LPCWSTR, GET_FILEEX_INFO_LEVELS, LPVOID);
using FreeSpaceExWideFunction = BOOL(WINAPI*)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
using SetAttributesFunction = BOOL(WINAPI*)(LPCWSTR, DWORD);
using CopyFunction = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, BOOL);
using TempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);
using FindNextFunction = BOOL(WINAPI*)(HANDLE, LPWIN32_FIND_DATAW);

// The UTF-16 calls, found on the NT family only.
struct UnicodeCalls {
    // Every pointer is null until Unicode() fills the table, and stays null on the Windows 95
    // family, so a call through one belongs behind a HasUnicodeFiles() test.
    AttributesFunction Attributes = nullptr;
    PathFunction Delete = nullptr;
    PathFunction RemoveFolder = nullptr;
    MakeFolderFunction MakeFolder = nullptr;
    // MoveFileExW serves two ends: MoveByName moves with it, and DeleteAtRestart passes it no
    // target.
    MoveFunction Move = nullptr;
    OpenFunction Open = nullptr;
    FolderFunction WindowsFolder = nullptr;
    ModuleNameFunction ModuleName = nullptr;
    FindFunction FindFirst = nullptr;
    CompareFunction Compare = nullptr;
    CompareNamesFunction CompareNames = nullptr;
    MapFunction Map = nullptr;
    SetAttributesFunction SetAttributes = nullptr;
    CopyFunction Copy = nullptr;
    FolderFunction SystemFolder = nullptr;
    TempPathFunction TempPath = nullptr;
    FindNextFunction FindNext = nullptr;
    // The callers test this pointer and the two after it for null before use, as early NT releases
    // may lack such calls; the ones above are called without a test.
    LongPathWideFunction LongPath = nullptr;
    AttributesExWideFunction AttributesEx = nullptr;
    FreeSpaceExWideFunction FreeSpaceEx = nullptr;
};

// kernel32 stays loaded for the life of the process, so the handle can be kept without holding a
// reference to it.
HMODULE Kernel() {
    static HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel;
}

// Returns the shared table, looking the calls up once. On the Windows 95 family the table comes
// back with null pointers, which may be passed along, as WindowsFolder does, but not called.
const UnicodeCalls& Unicode() {
    static UnicodeCalls calls;
    static bool looked = false;
    if (!looked && HasUnicodeFiles()) {
        HMODULE kernel = Kernel();
        calls.Attributes = FindCall<AttributesFunction>(kernel, "GetFileAttributesW");
        calls.Delete = FindCall<PathFunction>(kernel, "DeleteFileW");
        calls.RemoveFolder = FindCall<PathFunction>(kernel, "RemoveDirectoryW");
        calls.MakeFolder = FindCall<MakeFolderFunction>(kernel, "CreateDirectoryW");
        calls.Move = FindCall<MoveFunction>(kernel, "MoveFileExW");
        calls.Open = FindCall<OpenFunction>(kernel, "CreateFileW");
        calls.WindowsFolder = FindCall<FolderFunction>(kernel, "GetWindowsDirectoryW");
        calls.ModuleName = FindCall<ModuleNameFunction>(kernel, "GetModuleFileNameW");
        calls.FindFirst = FindCall<FindFunction>(kernel, "FindFirstFileW");
        calls.Compare = FindCall<CompareFunction>(kernel, "CompareStringW");
        calls.CompareNames = FindCall<CompareNamesFunction>(kernel, "lstrcmpiW");
        calls.Map = FindCall<MapFunction>(kernel, "LCMapStringW");
        calls.SetAttributes = FindCall<SetAttributesFunction>(kernel, "SetFileAttributesW");
        calls.Copy = FindCall<CopyFunction>(kernel, "CopyFileW");
        calls.SystemFolder = FindCall<FolderFunction>(kernel, "GetSystemDirectoryW");
        calls.TempPath = FindCall<TempPathFunction>(kernel, "GetTempPathW");
        calls.FindNext = FindCall<FindNextFunction>(kernel, "FindNextFileW");
        calls.LongPath = FindCall<LongPathWideFunction>(kernel, "GetLongPathNameW");
        calls.AttributesEx = FindCall<AttributesExWideFunction>(kernel, "GetFileAttributesExW");
        calls.FreeSpaceEx = FindCall<FreeSpaceExWideFunction>(kernel, "GetDiskFreeSpaceExW");
    }
    // Set on both families, so the lookup is not tried again.
    looked = true;
    return calls;
}

// The number of UTF-8 bytes of the first `units` units of a UTF-16 text.
std::size_t Utf8LengthOfUnits(const wchar_t* text, std::size_t units) {
    // FileBelow::Open needs this where a base length counted in UTF-16 units must become an offset
    // into the UTF-8 copy of the path. For "C:\é\" the 5 units give 1 + 1 + 1 + 2 + 1 = 6 bytes.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < units; ++i) {
        wchar_t c = text[i];
        // A surrogate pair is one character of 4 bytes and uses up two units, hence the extra step
        // of the index. A half without its partner inside the counted units falls to the other
        // branch and counts 3.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            bytes += 4;
            ++i;
        } else {
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    }
    return bytes;
}

// A system folder's path as UTF-8: the call's UTF-16 form on the NT family,
// its ANSI one on the Windows 95 family.
bool FolderOfSystem(FolderFunction wide, UINT(WINAPI* ansi)(LPSTR, UINT), char (&folder)[PathCapacity]) {
    // Emptied first, so that a failed call leaves an empty text rather than old contents.
    folder[0] = '\0';
    if (HasUnicodeFiles()) {
        wchar_t wideFolder[WidePathCapacity];
        UINT length = wide(wideFolder, WidePathCapacity);
        // On success the call returns the length without the NUL; when the buffer is too small it
        // returns the size needed and leaves no usable path. A length equal to the capacity is
        // therefore a failure too.
        if (length == 0 || length >= WidePathCapacity) return false;
        ToUtf8(wideFolder, folder);
        // An empty text after the conversion counts as failure, so true means that a path is
        // there.
        return folder[0] != '\0';
    }
    // Twice MAX_PATH bytes, since a character of a double-byte ANSI code page can take two.
    char ansiFolder[2 * MAX_PATH];
    UINT length = ansi(ansiFolder, sizeof ansiFolder);
    if (length == 0 || length >= sizeof ansiFolder) return false;
    AnsiToUtf8(ansiFolder, folder);
    return folder[0] != '\0';
}

// Access rights that OpenByName masks out before it calls CreateFileA on the Windows 95 family.
constexpr DWORD NotOnWindows95Access = DELETE | FILE_WRITE_ATTRIBUTES;

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Sets the error and returns false in one step, so that callers who read GetLastError after a
// false result find a reason even where no system call was made.
bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

}  // namespace

// For a path that is not there the result is INVALID_FILE_ATTRIBUTES, with the cause in
// GetLastError; FileBelow::OpenByName hands that error on to its own caller.
DWORD AttributesOf(const wchar_t* path) {
    if (HasUnicodeFiles()) return Unicode().Attributes(path);
    AnsiName name(path);
    return name.Ok ? GetFileAttributesA(name.Text) : Refused(INVALID_FILE_ATTRIBUTES);
}

DWORD AttributesOf(const char* path) {
    if (HasUnicodeFiles()) {
        WideName name(path);
        return name.Ok ? Unicode().Attributes(name.Text) : Refused(INVALID_FILE_ATTRIBUTES);
    }
    AnsiName name(path);
    return name.Ok ? GetFileAttributesA(name.Text) : Refused(INVALID_FILE_ATTRIBUTES);
}

bool SetAttributesByName(const char* path, DWORD attributes) {
    if (HasUnicodeFiles()) {
        WideName name(path);
        return name.Ok ? Unicode().SetAttributes(name.Text, attributes) != FALSE : Refused(false);
    }
    AnsiName name(path);
    return name.Ok ? SetFileAttributesA(name.Text, attributes) != FALSE : Refused(false);
}

bool DeleteByName(const wchar_t* path) {
    if (HasUnicodeFiles()) return Unicode().Delete(path) != FALSE;
    AnsiName name(path);
    return name.Ok ? DeleteFileA(name.Text) != FALSE : false;
}

bool DeleteByName(const char* path) {
    if (HasUnicodeFiles()) {
        WideName name(path);
        return name.Ok ? Unicode().Delete(name.Text) != FALSE : Refused(false);
    }
    AnsiName name(path);
    return name.Ok ? DeleteFileA(name.Text) != FALSE : false;
}

// The system call removes only an empty folder; one with contents fails and stays as it is.
bool RemoveFolderByName(const wchar_t* path) {
    if (HasUnicodeFiles()) return Unicode().RemoveFolder(path) != FALSE;
    AnsiName name(path);
    return name.Ok ? RemoveDirectoryA(name.Text) != FALSE : false;
}

bool RemoveFolderByName(const char* path) {
    if (HasUnicodeFiles()) {
        WideName name(path);
        return name.Ok ? Unicode().RemoveFolder(name.Text) != FALSE : Refused(false);
    }
    AnsiName name(path);
    return name.Ok ? RemoveDirectoryA(name.Text) != FALSE : false;
}

// `security` takes effect on the NT family only; the Windows 95 family has no security
// descriptors, so null is passed there. A folder that already exists gives false, with
// ERROR_ALREADY_EXISTS as the error.
bool MakeFolderByName(const wchar_t* path, SECURITY_ATTRIBUTES* security) {
    if (HasUnicodeFiles()) return Unicode().MakeFolder(path, security) != FALSE;
    AnsiName name(path);
    return name.Ok ? CreateDirectoryA(name.Text, nullptr) != FALSE : false;
}

bool MakeFolderByName(const char* path, SECURITY_ATTRIBUTES* security) {
    if (HasUnicodeFiles()) {
        WideName name(path);
        return name.Ok ? Unicode().MakeFolder(name.Text, security) != FALSE : Refused(false);
    }
    AnsiName name(path);
    return name.Ok ? CreateDirectoryA(name.Text, nullptr) != FALSE : false;
}

bool MoveByName(const wchar_t* from, const wchar_t* to, bool replace) {
    // MOVEFILE_COPY_ALLOWED is what MoveFileW asks for.
    if (HasUnicodeFiles()) {
        // The two modes exclude each other: a replacing move has no leave to copy, so it fails
        // when the target is on another volume, while a plain move may copy a file across volumes
        // but fails when the target exists.
        return Unicode().Move(from, to, replace ? MOVEFILE_REPLACE_EXISTING : MOVEFILE_COPY_ALLOWED) != FALSE;
    }
    AnsiName ansiFrom(from);
    AnsiName ansiTo(to);
    if (!ansiFrom.Ok || !ansiTo.Ok) return Refused(false);
    // MoveFileA refuses an existing target, so that one has to go first. The result is not looked
    // at, because a target that is not there is no obstacle.
    if (replace) DeleteFileA(ansiTo.Text);
    return MoveFileA(ansiFrom.Text, ansiTo.Text) != FALSE;
}

// Converts to UTF-16 on both families and leaves the choice of call to the wide overload, which
// turns the names into ANSI where that is needed.
bool MoveByName(const char* from, const char* to, bool replace) {
    WideName wideFrom(from);
    WideName wideTo(to);
    if (!wideFrom.Ok || !wideTo.Ok) return Refused(false);
    return MoveByName(wideFrom.Text, wideTo.Text, replace);
}

// With `failIfThere` an existing target is left alone and the copy fails; without it the target is
// overwritten.
bool CopyByName(const char* from, const char* to, bool failIfThere) {
    if (HasUnicodeFiles()) {
        WideName wideFrom(from);
        WideName wideTo(to);
        if (!wideFrom.Ok || !wideTo.Ok) return Refused(false);
        return Unicode().Copy(wideFrom.Text, wideTo.Text, failIfThere) != FALSE;
    }
    AnsiName ansiFrom(from);
    AnsiName ansiTo(to);
    if (!ansiFrom.Ok || !ansiTo.Ok) return false;
    return CopyFileA(ansiFrom.Text, ansiTo.Text, failIfThere) != FALSE;
}

// On the Windows 95 family this goes through the UTF-8 overload, so that the flags unknown there
// are masked in one place. An empty conversion result is refused rather than opened.
HANDLE OpenByName(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    if (HasUnicodeFiles()) return Unicode().Open(path, access, share, nullptr, disposition, flags, nullptr);
    char utf8[PathCapacity];
    ToUtf8(path, utf8);
    if (utf8[0] == '\0') return Refused(INVALID_HANDLE_VALUE);
    return OpenByName(utf8, access, share, disposition, flags);
}

HANDLE OpenByName(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    if (HasUnicodeFiles()) {
        WideName name(path);
        if (!name.Ok) return Refused(INVALID_HANDLE_VALUE);
        return Unicode().Open(name.Text, access, share, nullptr, disposition, flags, nullptr);
    }
    // The three masks remove what CreateFileA on the Windows 95 family does not support: the two
    // access rights above, shared deletion and opening a reparse point itself. Callers can thus
    // pass the same flags on either family, but must not count on these taking effect.
    access &= ~static_cast<DWORD>(NotOnWindows95Access);
    share &= ~static_cast<DWORD>(FILE_SHARE_DELETE);
    flags &= ~static_cast<DWORD>(FILE_FLAG_OPEN_REPARSE_POINT);
    AnsiName name(path);
    if (!name.Ok) return INVALID_HANDLE_VALUE;
    return CreateFileA(name.Text, access, share, nullptr, disposition, flags, nullptr);
}

bool DeleteAtRestart(const char* path) {
    if (!HasUnicodeFiles()) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    WideName name(path);
    if (!name.Ok) return Refused(false);
    return DeleteAtRestart(name.Text);
}

// A move without a target, delayed until the restart, is how Windows records a deletion. The file
// stays in place until then, and recording it normally needs administrator rights.
bool DeleteAtRestart(const wchar_t* path) {
    if (!HasUnicodeFiles()) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    return Unicode().Move(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

// Takes the handle by reference and leaves it at INVALID_HANDLE_VALUE, so a second call does
// nothing.
void CloseAndDelete(HANDLE& file, const wchar_t* path) {
    if (file == INVALID_HANDLE_VALUE) return;
    // Marking needs the open handle, so it comes before CloseHandle; the deletion then concerns
    // the file that was opened, whatever its path names by now. Deleting by name is the fallback
    // and waits until the handle is closed, since an open handle could block it.
    bool deleted = CanWalkByHandle() && DeleteOnClose(file) == 0;
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (!deleted) DeleteByName(path);
}

bool WindowsFolder(wchar_t (&folder)[WidePathCapacity]) {
    folder[0] = L'\0';
    if (HasUnicodeFiles()) {
        UINT length = Unicode().WindowsFolder(folder, WidePathCapacity);
        return length > 0 && length < WidePathCapacity;
    }
    // This is reached on the Windows 95 family only: the UTF-8 overload asks the ANSI call, and
    // its answer is widened.
    char utf8[PathCapacity];
    if (!WindowsFolder(utf8)) return false;
    ToWide(utf8, folder);
    return folder[0] != L'\0';
}

bool WindowsFolder(char (&folder)[PathCapacity]) {
    return FolderOfSystem(Unicode().WindowsFolder, GetWindowsDirectoryA, folder);
}

bool SystemFolder(char (&folder)[PathCapacity]) {
    return FolderOfSystem(Unicode().SystemFolder, GetSystemDirectoryA, folder);
}

// Kept apart from FolderOfSystem because GetTempPath takes the size before the buffer. The path it
// gives ends in a backslash, and the system call does not check that the folder exists.
bool TemporaryFolder(char (&folder)[PathCapacity]) {
    folder[0] = '\0';
    if (HasUnicodeFiles()) {
        wchar_t wide[WidePathCapacity];
        DWORD length = Unicode().TempPath(WidePathCapacity, wide);
        if (length == 0 || length >= WidePathCapacity) return false;
        ToUtf8(wide, folder);
        return folder[0] != '\0';
    }
    char ansi[2 * MAX_PATH];
    DWORD length = GetTempPathA(sizeof ansi, ansi);
    if (length == 0 || length >= sizeof ansi) return false;
    AnsiToUtf8(ansi, folder);
    return folder[0] != '\0';
}

// A null `module` stands for the program file of the process. `path` is empty whenever the result
// is false.
bool ModuleFile(HMODULE module, char (&path)[PathCapacity]) {
    path[0] = '\0';
    if (HasUnicodeFiles()) {
        wchar_t wide[WidePathCapacity];
        DWORD length = Unicode().ModuleName(module, wide, WidePathCapacity);
        // For a name that does not fit, GetModuleFileName cuts it and returns the buffer size, so
        // a length equal to the capacity means a cut name and is refused.
        if (length == 0 || length >= WidePathCapacity) return false;
        ToUtf8(wide, path);
        return path[0] != '\0';
    }
    char ansi[2 * MAX_PATH];
    DWORD length = GetModuleFileNameA(module, ansi, sizeof ansi);
    if (length == 0 || length >= sizeof ansi) return false;
    AnsiToUtf8(ansi, path);
    return path[0] != '\0';
}

bool OwnProgramFile(char (&path)[PathCapacity]) {
    return ModuleFile(nullptr, path);
}

// Compares spellings without regard to case, not files: a short name or a path through a link to
// the same program does not match. IsSameFile answers that other question.
bool IsOwnProgramFile(const wchar_t* path) {
    if (HasUnicodeFiles()) {
        wchar_t own[WidePathCapacity];
        DWORD length = Unicode().ModuleName(nullptr, own, WidePathCapacity);
        return length > 0 && length < WidePathCapacity && Unicode().CompareNames(own, path) == 0;
    }
    char own[2 * MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, own, sizeof own);
    AnsiName name(path);
    return length > 0 && length < sizeof own && name.Ok && lstrcmpiA(own, name.Text) == 0;
}

// Returns a search handle that the caller passes to FindNextByName and ends with FindClose.
// `found` is written only on success and holds the bare name without its folder; a pattern such as
// "*" can also yield "." and "..".
HANDLE FindFirstByName(const char* pattern, FoundFile& found) {
    if (HasUnicodeFiles()) {
        WideName name(pattern);
        if (!name.Ok) return Refused(INVALID_HANDLE_VALUE);
        WIN32_FIND_DATAW data;
        HANDLE search = Unicode().FindFirst(name.Text, &data);
        if (search != INVALID_HANDLE_VALUE) {
            found.Attributes = data.dwFileAttributes;
            ToUtf8(data.cFileName, found.Name);
        }
        return search;
    }
    AnsiName name(pattern);
    if (!name.Ok) return INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(name.Text, &data);
    if (search != INVALID_HANDLE_VALUE) {
        found.Attributes = data.dwFileAttributes;
        AnsiToUtf8(data.cFileName, found.Name);
    }
    return search;
}

// False means the end of the search or a failure; GetLastError tells them apart, with
// ERROR_NO_MORE_FILES for the end. The search handle stays open in either case.
bool FindNextByName(HANDLE search, FoundFile& found) {
    if (HasUnicodeFiles()) {
        WIN32_FIND_DATAW data;
        if (!Unicode().FindNext(search, &data)) return false;
        found.Attributes = data.dwFileAttributes;
        ToUtf8(data.cFileName, found.Name);
        return true;
    }
    WIN32_FIND_DATAA data;
    if (!FindNextFileA(search, &data)) return false;
    found.Attributes = data.dwFileAttributes;
    AnsiToUtf8(data.cFileName, found.Name);
    return true;
}

DWORD ReparseTagOf(const wchar_t* path) {
    // The Windows 95 family has no reparse points.
    if (!HasUnicodeFiles()) return 0;
    // The search data describes the directory entry itself and not what it leads to, and carries
    // the tag in dwReserved0 when the reparse attribute is set. The path must be without a
    // trailing backslash, which FindFirstFile does not accept.
    WIN32_FIND_DATAW found;
    HANDLE search = Unicode().FindFirst(path, &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    FindClose(search);
    // Without the attribute dwReserved0 has no meaning, so 0 is returned. Zero thus stands for no
    // reparse point, a failed look or a tag not told; IsLinkedFolder checks the attribute first
    // and reads a zero as a link.
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? found.dwReserved0 : 0;
}

bool SameNameIgnoringCase(const wchar_t* a, const wchar_t* b) {
    if (HasUnicodeFiles()) return Unicode().CompareNames(a, b) == 0;
    char utf8A[PathCapacity];
    char utf8B[PathCapacity];
    ToUtf8(a, utf8A);
    ToUtf8(b, utf8B);
    return SameName(utf8A, utf8B);
}

// `length` counts UTF-16 units, and both texts must have that many to read. With length 8,
// "C:\Temp\a" and "c:\temp\b" have the same start.
bool SameStartIgnoringCase(const wchar_t* a, const wchar_t* b, std::size_t length) {
    if (HasUnicodeFiles()) {
        return Unicode().Compare(LOCALE_INVARIANT, NORM_IGNORECASE, a, static_cast<int>(length), b,
                                 static_cast<int>(length)) == CSTR_EQUAL;
    }
    wchar_t startA[WidePathCapacity];
    wchar_t startB[WidePathCapacity];
    // One unit is kept for the NUL that ends each copied start.
    if (length >= WidePathCapacity) return false;
    CopyMemory(startA, a, length * sizeof(wchar_t));
    CopyMemory(startB, b, length * sizeof(wchar_t));
    startA[length] = L'\0';
    startB[length] = L'\0';
    return SameNameIgnoringCase(startA, startB);
}

void ToCapitals(wchar_t* text, int length) {
    // The mapping may write over its own source for upper case, which keeps the length. The
    // invariant locale keeps the result free of the user's language, where Turkish would turn i
    // into a dotted capital.
    if (HasUnicodeFiles() && Unicode().Map(LOCALE_INVARIANT, LCMAP_UPPERCASE, text, length, text, length) == length) {
        return;
    }
    // Reached on the Windows 95 family or when the mapping fails. Only a to z change here; other
    // letters keep their case.
    for (int i = 0; i < length; ++i) {
        if (text[i] >= L'a' && text[i] <= L'z') text[i] = static_cast<wchar_t>(text[i] - L'a' + L'A');
    }
}

// Turns short components into their long names, such as "C:\PROGRA~1" into "C:\Program Files". The
// path has to exist; otherwise the result is false and `longPath` is empty.
bool LongPathNameOf(const char* path, char (&longPath)[PathCapacity]) {
    longPath[0] = '\0';
    if (HasUnicodeFiles()) {
        WideName name(path);
        wchar_t wide[WidePathCapacity];
        if (!name.Ok || Unicode().LongPath == nullptr) return false;
        DWORD length = Unicode().LongPath(name.Text, wide, WidePathCapacity);
        if (length == 0 || length >= WidePathCapacity) return false;
        ToUtf8(wide, longPath);
        return longPath[0] != '\0';
    }
    // Looked up once and kept, as the first Windows 95 does not have this call.
    static auto longPathName = FindCall<LongPathFunction>(Kernel(), "GetLongPathNameA");
    AnsiName name(path);
    char ansi[2 * MAX_PATH];
    if (longPathName == nullptr || !name.Ok) return false;
    DWORD length = longPathName(name.Text, ansi, sizeof ansi);
    if (length == 0 || length >= sizeof ansi) return false;
    AnsiToUtf8(ansi, longPath);
    return longPath[0] != '\0';
}

// A result of 0 means an empty file as well as one that is missing or cannot be named, so callers
// who must tell these apart need another look, such as AttributesOf.
unsigned long long FileSizeOf(const char* path) {
    DWORD high = 0;
    DWORD low = 0;
    if (HasUnicodeFiles()) {
        WideName name(path);
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!name.Ok || Unicode().AttributesEx == nullptr ||
            !Unicode().AttributesEx(name.Text, GetFileExInfoStandard, &data)) {
            return 0;
        }
        // The upper half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. With 1 in the upper half and 5 in the lower, the size is 4294967301.
        return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    AnsiName name(path);
    if (!name.Ok) return 0;
    static auto attributesEx = FindCall<AttributesExFunction>(Kernel(), "GetFileAttributesExA");
    if (attributesEx != nullptr) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!attributesEx(name.Text, GetFileExInfoStandard, &data)) return 0;
        high = data.nFileSizeHigh;
        low = data.nFileSizeLow;
    } else {
        // Without GetFileAttributesExA the directory entry supplies the same two halves of the
        // size. The search is closed at once, as only the first entry counts.
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(name.Text, &found);
        if (search == INVALID_HANDLE_VALUE) return 0;
        FindClose(search);
        high = found.nFileSizeHigh;
        low = found.nFileSizeLow;
    }
    return (static_cast<unsigned long long>(high) << 32) | low;
}

// Gives the bytes available to the calling user, which a disk quota can make fewer than the volume
// has free. `free` is set only when the result is true.
bool FreeBytesOf(const char* folder, unsigned long long& free) {
    if (HasUnicodeFiles()) {
        WideName name(folder);
        ULARGE_INTEGER available;
        if (!name.Ok) return Refused(false);
        if (Unicode().FreeSpaceEx == nullptr) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
        if (!Unicode().FreeSpaceEx(name.Text, &available, nullptr, nullptr)) return false;
        free = available.QuadPart;
        return true;
    }
    AnsiName name(folder);
    if (!name.Ok) return false;
    static auto freeSpaceEx = FindCall<FreeSpaceExFunction>(Kernel(), "GetDiskFreeSpaceExA");
    if (freeSpaceEx != nullptr) {
        ULARGE_INTEGER available;
        if (!freeSpaceEx(name.Text, &available, nullptr, nullptr)) return false;
        free = available.QuadPart;
        return true;
    }
    // The first Windows 95 asks by the drive's root; it counts at most 2 GB.
    if (folder[0] == '\0' || folder[1] != ':') return Fail(ERROR_INVALID_NAME);
    // For "D:\Setup" this gives "D:\". A network path has no drive letter and was turned away
    // above.
    char root[4] = {folder[0], ':', '\\', '\0'};
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD clusters = 0;
    if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) return false;
    // Widened first, so that the product is worked out in 64 bits: 1000 free clusters of 8 sectors
    // of 512 bytes make 4096000 bytes.
    free = static_cast<unsigned long long>(freeClusters) * sectorsPerCluster * bytesPerSector;
    return true;
}

// Opens by handle and copies what the walk found into the fields that both ways of opening share.
// The mode is set before the attempt, so that Handle and Close look at walked_ even after a
// failure.
template <typename Char>
bool FileBelow::OpenWalked(const Char* path, std::size_t baseLength, DWORD access, Disposition how, bool folder,
                           bool makeFolders, SECURITY_ATTRIBUTES* security) {
    byName_ = false;
    if (!OpenByHandle(path, baseLength, access, how, folder, walked_, makeFolders, security)) return false;
    attributes_ = walked_.Attributes;
    links_ = walked_.Links;
    made_ = walked_.Made;
    return true;
}

bool FileBelow::Open(const wchar_t* path, std::size_t baseLength, DWORD access, Disposition how, bool folder,
                     bool makeFolders, SECURITY_ATTRIBUTES* security) {
    // An object can be opened again. The old handle must go before byName_ changes, because Close
    // picks the handle by that mode.
    Close();
    if (CanWalkByHandle()) return OpenWalked(path, baseLength, access, how, folder, makeFolders, security);
    ToUtf8(path, path_);
    if (path_[0] == '\0') return Fail(ERROR_INVALID_NAME);
    // `baseLength` counts UTF-16 units of `path`, while path_ is UTF-8, so the base is measured
    // again in bytes. The UTF-8 overload can pass its length on unchanged.
    return OpenByName(Utf8LengthOfUnits(path, baseLength), access, how, folder, makeFolders);
}

bool FileBelow::Open(const char* path, std::size_t baseLength, DWORD access, Disposition how, bool folder,
                     bool makeFolders, SECURITY_ATTRIBUTES* security) {
    Close();
    if (CanWalkByHandle()) return OpenWalked(path, baseLength, access, how, folder, makeFolders, security);
    if (!CopyText(path_, path)) return Fail(ERROR_FILENAME_EXCED_RANGE);
    return OpenByName(baseLength, access, how, folder, makeFolders);
}

// The Windows 95 family: the checks of by_handle.h made on the path, then
// the missing folders made and the file opened by name.
bool FileBelow::OpenByName(std::size_t baseLength, DWORD access, Disposition how, bool folder, bool makeFolders) {
    byName_ = true;
    folder_ = folder;
    made_ = false;
    links_ = 1;
    std::size_t length = TextLength(path_);
    // Only a backslash beyond the base is dropped. With the base "C:\App\" (7), "C:\App\data\"
    // shrinks from 12 to 11 characters, while the base itself keeps its backslash and is refused
    // by the next check.
    if (length > baseLength && path_[length - 1] == '\\') path_[--length] = '\0';  // a folder's trailing backslash
    if (baseLength == 0 || length <= baseLength) return Fail(ERROR_INVALID_NAME);
    std::size_t nameStart = FolderPartLength(path_);
    ToWide(path_ + nameStart, name_);
    // Makes the missing folders from the top down by cutting the copy at each backslash past the
    // base. For "C:\App\data\x.txt" with base 7 the name starts at 12, and the cut at 11 gives
    // "C:\App\data". A level that cannot be made is not reported here; opening the file then
    // fails.
    if (makeFolders) {
        char level[PathCapacity];
        CopyText(level, path_);
        for (std::size_t i = baseLength; i < nameStart; ++i) {
            if (level[i] != '\\') continue;
            level[i] = '\0';
            if (AttributesOf(level) == INVALID_FILE_ATTRIBUTES && MakeFolderByName(level, nullptr)) {
                Note("folder made: ", level);
            }
            level[i] = '\\';
        }
    }
    // For a folder the last component must not be a link either. For a file LeadsOutside checks
    // the same and also compares final paths where the system can tell them.
    bool linked = folder ? PassesReparsePoint(path_, baseLength, true) : LeadsOutside(path_, baseLength);
    if (linked) return Fail(ERROR_CANT_ACCESS_FILE);
    attributes_ = AttributesOf(path_);
    bool there = attributes_ != INVALID_FILE_ATTRIBUTES;
    if (!there && how == Disposition::Existing) return false;  // the error of the look
    if (there && how == Disposition::New) return Fail(folder ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
    bool isFolder = there && (attributes_ & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // As the NT family's open answers a folder where a file was asked for,
    // and the other way round.
    if (there && isFolder != folder) return Fail(folder ? ERROR_DIRECTORY : ERROR_ACCESS_DENIED);
    // A folder is not held open: success leaves no handle, and Delete and Rename work from path_
    // later.
    if (folder) {
        if (!there) {
            if (!MakeFolderByName(path_, nullptr)) return false;
            made_ = true;
            attributes_ = FILE_ATTRIBUTE_DIRECTORY;
        }
        return true;
    }
    // A file that is only to be renamed or deleted is not held open: the
    // Windows 95 family would refuse either while a handle is open.
    DWORD dataAccess = access & (GENERIC_READ | GENERIC_WRITE | FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA);
    // With DELETE as the only right, dataAccess is 0 and an existing file counts as open without a
    // handle. A missing file goes on, since it still has to be created.
    if (dataAccess == 0 && there) return true;
    // CREATE_NEW fails if the file has appeared since the look above, so made_ is true only for a
    // file created here. The leading colons are needed because the member of the same name hides
    // the free function.
    handle_ = ::OpenByName(path_, dataAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, there ? OPEN_EXISTING : CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL);
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    made_ = !there;
    // The look found nothing, so attributes_ still held INVALID_FILE_ATTRIBUTES.
    if (made_) attributes_ = FILE_ATTRIBUTE_NORMAL;
    return true;
}

// Can be INVALID_HANDLE_VALUE after a successful Open by name, for a folder or for a file opened
// only to be renamed or deleted.
HANDLE FileBelow::Handle() const {
    return byName_ ? handle_ : walked_.Handle;
}

const wchar_t* FileBelow::Name() const {
    return byName_ ? name_ : walked_.Name;
}

DWORD FileBelow::Delete() {
    if (!byName_) return DeleteByHandle(walked_.Handle);
    // The handle has to be closed before the system lets the file go; path_ is kept, so the name
    // is still known.
    Close();
    bool deleted = folder_ ? RemoveFolderByName(path_) : DeleteByName(path_);
    return deleted ? 0 : GetLastError();
}

// `name` is the new last component only; the item stays in its folder. By name, "C:\App\old.txt"
// and "new.txt" make the target "C:\App\new.txt". Returns 0 or the error code.
DWORD FileBelow::Rename(const wchar_t* name, bool replace) {
    if (!byName_) return RenameByHandle(walked_.Handle, walked_.Folder, name, replace);
    Close();
    char target[PathCapacity];
    char utf8Name[PathCapacity];
    ToUtf8(name, utf8Name);
    CopyText(target, path_);
    // The folder part keeps its trailing backslash, so the new name can be appended directly.
    target[FolderPartLength(target)] = '\0';
    if (utf8Name[0] == '\0' || !AppendText(target, utf8Name)) return ERROR_INVALID_NAME;
    return MoveByName(path_, target, replace) ? 0 : GetLastError();
}

DWORD FileBelow::SetAttributes(DWORD attributes) {
    if (!byName_) return SetAttributesByHandle(walked_.Handle, attributes);
    // FILE_ATTRIBUTE_NORMAL is the way to ask SetFileAttributes for no attributes at all, so a 0
    // is turned into it.
    return SetAttributesByName(path_, attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes) ? 0 : GetLastError();
}

// Hands the walked handle to the caller, who must close it; emptying the field keeps Close from
// closing it a second time. Opened by name, the object keeps its handle and the caller gets
// INVALID_HANDLE_VALUE.
HANDLE FileBelow::Release() {
    if (byName_) return INVALID_HANDLE_VALUE;
    HANDLE handle = walked_.Handle;
    walked_.Handle = INVALID_HANDLE_VALUE;
    return handle;
}

bool FileBelow::Close() {
    // A reference, so that the handle in use is the one emptied below, even when CloseHandle
    // fails. Closing again is therefore harmless and returns true.
    HANDLE& handle = byName_ ? handle_ : walked_.Handle;
    if (handle == INVALID_HANDLE_VALUE) return true;
    bool closed = CloseHandle(handle) != FALSE;
    handle = INVALID_HANDLE_VALUE;
    return closed;
}

DWORD DeleteBelow(const wchar_t* path, std::size_t baseLength) {
    // A base length of 0 means there is no base folder to stay below, so the file is deleted by
    // its plain name without the check for links.
    if (baseLength == 0) return DeleteByName(path) ? 0 : GetLastError();
    FileBelow file;
    // The error is read before `file` is destroyed, so closing it cannot overwrite the code.
    if (!file.Open(path, baseLength, DELETE, Disposition::Existing, false)) return GetLastError();
    return file.Delete();
}

namespace {

// Declared here so that each specialization can follow; the character type of the path decides
// which one RemoveFolderBelow reaches.
template <typename Char> DWORD RemoveFolderOfPath(const Char* path, std::size_t baseLength, bool keepWalk);

template <> DWORD RemoveFolderOfPath(const char* path, std::size_t baseLength, bool keepWalk) {
    // `keepWalk` chooses between the two removals by handle and has no effect on the Windows 95
    // family, where the path is checked for links and then removed by name.
    if (CanWalkByHandle()) {
        return keepWalk ? RemoveFolderInWalk(path, baseLength) : RemoveFolderByHandle(path, baseLength);
    }
    if (PassesReparsePoint(path, baseLength, true)) return ERROR_CANT_ACCESS_FILE;
    return RemoveFolderByName(path) ? 0 : GetLastError();
}

// Ignores `keepWalk`. Without handles it goes through FileBelow, which turns the base length from
// UTF-16 units into bytes before the check for links.
template <> DWORD RemoveFolderOfPath(const wchar_t* path, std::size_t baseLength, bool) {
    if (CanWalkByHandle()) return RemoveFolderByHandle(path, baseLength);
    FileBelow folder;
    if (!folder.Open(path, baseLength, DELETE, Disposition::Existing, true)) return GetLastError();
    return folder.Delete();
}

}  // namespace

DWORD RemoveFolderBelow(const char* path, std::size_t baseLength, bool keepWalk) {
    if (baseLength == 0) return RemoveFolderByName(path) ? 0 : GetLastError();
    return RemoveFolderOfPath(path, baseLength, keepWalk);
}

DWORD RemoveFolderBelow(const wchar_t* path, std::size_t baseLength, bool keepWalk) {
    if (baseLength == 0) return RemoveFolderByName(path) ? 0 : GetLastError();
    return RemoveFolderOfPath(path, baseLength, keepWalk);
}

// Loaded as data, the module runs no code and has no imports resolved, so the result serves for
// reading resources and not for GetProcAddress. The caller releases it with FreeLibrary; null
// means failure.
HMODULE LoadAsDataFile(const char* path) {
    using LoadFunction = HMODULE(WINAPI*)(LPCWSTR, HANDLE, DWORD);
    static auto wide = HasUnicodeFiles() ? FindCall<LoadFunction>(Kernel(), "LoadLibraryExW") : nullptr;
    if (wide != nullptr) {
        WideName name(path);
        return name.Ok ? wide(name.Text, nullptr, LOAD_LIBRARY_AS_DATAFILE) : Refused<HMODULE>(nullptr);
    }
    AnsiName name(path);
    return name.Ok ? LoadLibraryExA(name.Text, nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr;
}

// On success the caller owns the process and thread handles in `process` and must close both.
// `commandLine` is passed on as it stands, so it must already hold the program's name and any
// quotes.
bool StartProgram(const char* program, const char* commandLine, const char* folder, DWORD flags,
                  PROCESS_INFORMATION& process) {
    if (HasUnicodeFiles()) {
        using CreateFunction = BOOL(WINAPI*)(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                                             DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
        static auto create = FindCall<CreateFunction>(Kernel(), "CreateProcessW");
        // CreateProcessW may write into the command line, so it needs a buffer of its own. 32768
        // units is the longest line Windows takes, the NUL included. Being static, the buffer is
        // shared by all calls, so two threads must not start programs at the same time.
        static wchar_t wideLine[32768];
        WideName wideProgram(program);
        WideName wideFolder(folder);
        if (create == nullptr) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
        if (!wideProgram.Ok || !wideFolder.Ok || !Utf8ToUtf16(commandLine, wideLine, 32768)) return Refused(false);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        // TRUE lets the new program inherit every handle of this process that is marked
        // inheritable, so others should not be marked so while this runs. The null environment
        // hands on this process's own.
        return create(wideProgram.Text, wideLine, nullptr, nullptr, TRUE, flags, nullptr, wideFolder.Text, &startup,
                      &process) != FALSE;
    }
    static char ansiLine[32768];
    AnsiName ansiProgram(program);
    AnsiName ansiFolder(folder);
    // The line must convert to ANSI without loss; otherwise nothing is started, rather than a
    // program with altered arguments.
    if (!ansiProgram.Ok || !ansiFolder.Ok || !ToAnsiExactly(commandLine, ansiLine, sizeof ansiLine)) return false;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    return CreateProcessA(ansiProgram.Text, ansiLine, nullptr, nullptr, TRUE, flags, nullptr, ansiFolder.Text, &startup,
                          &process) != FALSE;
}
