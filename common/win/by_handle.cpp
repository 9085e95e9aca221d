#include "common/win/by_handle.h"

#include <winternl.h>

#include "common/win/file_ops.h"
#include "common/win/run_time_call.h"
#include "common/win/transcript.h"
#include "common/win/wide_text.h"

namespace {

using CreateFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using SetInformationFunction = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
using QueryFunction = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
using StatusToErrorFunction = ULONG(NTAPI*)(NTSTATUS);
using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

// The native calls are looked up rather than imported: the Windows 95
// family's ntdll has none of them, and an import would keep the programs
// from starting there.
struct NativeCalls {
    CreateFunction Create = nullptr;
    SetInformationFunction SetInformation = nullptr;
    QueryFunction Query = nullptr;
    StatusToErrorFunction StatusToError = nullptr;
    FinalPathFunction FinalPath = nullptr;  // Vista onwards
};

const NativeCalls& Native() {
    static NativeCalls calls;
    static bool looked = false;
    // The Windows 95 family opens nothing relative to a folder.
    if (!looked && HasUnicodeFiles()) {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        calls.Create = FindCall<CreateFunction>(ntdll, "NtCreateFile");
        calls.SetInformation = FindCall<SetInformationFunction>(ntdll, "NtSetInformationFile");
        calls.Query = FindCall<QueryFunction>(ntdll, "NtQueryInformationFile");
        calls.StatusToError = FindCall<StatusToErrorFunction>(ntdll, "RtlNtStatusToDosError");
        calls.FinalPath = FindCall<FinalPathFunction>(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW");
        if (calls.SetInformation == nullptr || calls.Query == nullptr || calls.StatusToError == nullptr) {
            calls.Create = nullptr;
        }
    }
    looked = true;
    return calls;
}

constexpr std::size_t MaxLevels = 64;
constexpr DWORD FolderAccess = FILE_TRAVERSE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD AnyoneMay = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The last walk: the folders of WalkedPath up to LevelEnds[k] (just past
// their backslash) are open as Levels[k]; level 0 is the base folder.
wchar_t WalkedPath[WidePathCapacity];
HANDLE Levels[MaxLevels];
std::size_t LevelEnds[MaxLevels];
std::size_t LevelCount;
// The base folder's final path with a backslash; empty where the system
// cannot tell.
wchar_t BaseFinal[WidePathCapacity];
std::size_t BaseFinalLength;

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool SameRange(const wchar_t* a, const wchar_t* b, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

void CloseLevelsFrom(std::size_t first) {
    while (LevelCount > first) CloseHandle(Levels[--LevelCount]);
}

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Whether the handle's final path lies inside the base folder's. Where the
// system cannot tell, the relative opens are the whole guard.
bool InsideBase(HANDLE handle) {
    if (Native().FinalPath == nullptr || BaseFinalLength == 0) return true;
    wchar_t final[WidePathCapacity];
    DWORD length = Native().FinalPath(handle, final, WidePathCapacity, 0);
    if (length == 0 || length >= WidePathCapacity) return false;
    // Both final paths are spelled by the file system, in the same letter case.
    return length >= BaseFinalLength && SameRange(final, BaseFinal, 0, BaseFinalLength);
}

bool OpenBase(const wchar_t* path, std::size_t baseLength) {
    CloseLevelsFrom(0);
    if (baseLength + 1 >= WidePathCapacity) return Fail(ERROR_FILENAME_EXCED_RANGE);
    CopyMemory(WalkedPath, path, baseLength * sizeof(wchar_t));
    // A drive's root keeps its backslash: "C:" alone names the current folder.
    std::size_t end = baseLength > 3 && IsSeparator(path[baseLength - 1]) ? baseLength - 1 : baseLength;
    WalkedPath[end] = L'\0';
    HANDLE base = OpenByName(WalkedPath, FILE_READ_ATTRIBUTES, AnyoneMay, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    WalkedPath[end] = path[end];
    if (base == INVALID_HANDLE_VALUE) return false;
    Levels[0] = base;
    LevelEnds[0] = baseLength;
    LevelCount = 1;
    BaseFinalLength = 0;
    if (Native().FinalPath != nullptr) {
        DWORD length = Native().FinalPath(base, BaseFinal, WidePathCapacity - 1, 0);
        if (length > 0 && length < WidePathCapacity - 1) {
            if (!IsSeparator(BaseFinal[length - 1])) BaseFinal[length++] = L'\\';
            BaseFinal[length] = L'\0';
            BaseFinalLength = length;
        }
    }
    return true;
}

// Asks for the file to be deleted when its handle closes, or withdraws that.
DWORD SetDeletion(HANDLE file, bool deleteIt) {
    FILE_DISPOSITION_INFORMATION disposition = {static_cast<BOOLEAN>(deleteIt ? TRUE : FALSE)};
    IO_STATUS_BLOCK status = {};
    NTSTATUS result =
        Native().SetInformation(file, &status, &disposition, sizeof disposition, FileDispositionInformation);
    return result < 0 ? Native().StatusToError(result) : 0;
}

// Opens `name` (`length` characters) relative to `folder`, never following a
// link, and refuses a link, a final path outside the base folder, and a file
// where a folder was asked for or the other way round.
bool OpenRelative(HANDLE folder, const wchar_t* name, std::size_t length, DWORD access, ULONG disposition,
                  bool wantFolder, PSECURITY_DESCRIPTOR security, WalkedFile& file) {
    UNICODE_STRING unicodeName;
    unicodeName.Buffer = const_cast<wchar_t*>(name);
    unicodeName.Length = static_cast<USHORT>(length * sizeof(wchar_t));
    unicodeName.MaximumLength = unicodeName.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &unicodeName, OBJ_CASE_INSENSITIVE, folder, security);
    IO_STATUS_BLOCK status = {};
    ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT |
                    (wantFolder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
    // A file this open may make can be deleted through the same handle.
    if (!wantFolder && disposition != FILE_OPEN) access |= DELETE;
    HANDLE handle = INVALID_HANDLE_VALUE;
    NTSTATUS result = Native().Create(&handle, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &status,
                                      nullptr, FILE_ATTRIBUTE_NORMAL, AnyoneMay, disposition, options, nullptr, 0);
    if (result < 0) return Fail(Native().StatusToError(result));
    file.Made = status.Information == FILE_CREATED;
    // Made just now, relative to a folder handle already checked: a new
    // file or folder is neither a link nor anywhere but in that folder.
    if (file.Made) {
        file.Handle = handle;
        file.Attributes = wantFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        file.Links = 1;
        return true;
    }
    // Attributes and links only: GetFileInformationByHandle also asks for
    // the volume's serial number, which under Wine costs ten times as much.
    FILE_BASIC_INFORMATION basic = {};
    FILE_STANDARD_INFORMATION standard = {};
    IO_STATUS_BLOCK ignored = {};
    DWORD error = 0;
    if ((result = Native().Query(handle, &ignored, &basic, sizeof basic, FileBasicInformation)) < 0 ||
        (result = Native().Query(handle, &ignored, &standard, sizeof standard, FileStandardInformation)) < 0) {
        error = Native().StatusToError(result);
    } else if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !InsideBase(handle)) {
        error = ERROR_CANT_ACCESS_FILE;
    }
    if (error != 0) {
        CloseHandle(handle);
        return Fail(error);
    }
    file.Handle = handle;
    file.Attributes = basic.FileAttributes;
    file.Links = standard.NumberOfLinks;
    return true;
}

// Opens every folder level of `path` between the base and `folderEnd` (just
// past the last backslash), keeping what the last walk opened on the way.
bool WalkFolders(const wchar_t* path, std::size_t baseLength, std::size_t folderEnd, bool makeFolders,
                 SECURITY_ATTRIBUTES* security) {
    if (LevelCount == 0 || LevelEnds[0] != baseLength || !SameRange(path, WalkedPath, 0, baseLength)) {
        if (!OpenBase(path, baseLength)) return false;
    }
    std::size_t kept = 1;
    while (kept < LevelCount && LevelEnds[kept] <= folderEnd && IsSeparator(path[LevelEnds[kept] - 1]) &&
           SameRange(path, WalkedPath, LevelEnds[kept - 1], LevelEnds[kept])) {
        ++kept;
    }
    CloseLevelsFrom(kept);
    std::size_t from = LevelEnds[LevelCount - 1];
    CopyMemory(WalkedPath + from, path + from, (folderEnd - from) * sizeof(wchar_t));
    WalkedPath[folderEnd] = L'\0';
    while (from < folderEnd) {
        std::size_t end = from;
        while (!IsSeparator(path[end])) ++end;
        if (LevelCount == MaxLevels) return Fail(ERROR_FILENAME_EXCED_RANGE);
        WalkedFile level;
        PSECURITY_DESCRIPTOR descriptor = security != nullptr ? security->lpSecurityDescriptor : nullptr;
        if (!OpenRelative(Levels[LevelCount - 1], path + from, end - from, FolderAccess,
                          makeFolders ? FILE_OPEN_IF : FILE_OPEN, true, descriptor, level)) {
            return false;
        }
        if (level.Made) {
            wchar_t made[WidePathCapacity];
            CopyMemory(made, path, end * sizeof(wchar_t));
            made[end] = L'\0';
            NoteWide("folder made: ", made);
        }
        Levels[LevelCount] = level.Handle;
        level.Handle = INVALID_HANDLE_VALUE;
        LevelEnds[LevelCount++] = end + 1;
        from = end + 1;
    }
    return true;
}

}  // namespace

bool CanWalkByHandle() {
    return Native().Create != nullptr;
}

bool OpenByHandle(const wchar_t* path, std::size_t baseLength, DWORD access, Disposition how, bool folder,
                  WalkedFile& file, bool makeFolders, SECURITY_ATTRIBUTES* security) {
    if (!CanWalkByHandle()) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    std::size_t length = WideLength(path);
    if (length >= WidePathCapacity || baseLength == 0 || baseLength > length || !IsSeparator(path[baseLength - 1])) {
        return Fail(ERROR_INVALID_NAME);
    }
    // A folder may be named with its trailing backslash.
    std::size_t nameEnd = length;
    if (nameEnd > baseLength && IsSeparator(path[nameEnd - 1])) --nameEnd;
    if (nameEnd == baseLength) return Fail(ERROR_INVALID_NAME);  // the base itself is not below it
    std::size_t nameStart = nameEnd;
    while (nameStart > baseLength && !IsSeparator(path[nameStart - 1])) --nameStart;
    if (!WalkFolders(path, baseLength, nameStart, makeFolders, security)) return false;
    file.Folder = Levels[LevelCount - 1];
    file.Name = path + nameStart;
    ULONG disposition = how == Disposition::Existing ? FILE_OPEN : how == Disposition::New ? FILE_CREATE : FILE_OPEN_IF;
    // A file made inherits from its folder; only a folder is given the list.
    PSECURITY_DESCRIPTOR descriptor = security != nullptr && folder ? security->lpSecurityDescriptor : nullptr;
    return OpenRelative(file.Folder, path + nameStart, nameEnd - nameStart, access, disposition, folder, descriptor,
                        file);
}

bool OpenByHandle(const char* path, std::size_t baseLength, DWORD access, Disposition how, bool folder,
                  WalkedFile& file, bool makeFolders, SECURITY_ATTRIBUTES* security) {
    if (!CanWalkByHandle()) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    static wchar_t wide[WidePathCapacity];
    if (!Utf8ToUtf16(path, wide, WidePathCapacity)) return Fail(ERROR_INVALID_NAME);
    std::size_t wideBase = Utf16LengthOf(path, baseLength);
    return OpenByHandle(wide, wideBase, access, how, folder, file, makeFolders, security);
}

DWORD DeleteByHandle(HANDLE file) {
    if (!CanWalkByHandle()) return ERROR_CALL_NOT_IMPLEMENTED;
    DWORD error = SetDeletion(file, true);
    if (error != 0) return error;
    // Where the delete is carried out by the name the file was opened by
    // (Wine), a link swapped in since the open would redirect it: with the
    // delete pending, the final path is looked at once more, and the delete
    // withdrawn when it now leads outside.
    if (InsideBase(file)) return 0;
    SetDeletion(file, false);
    return ERROR_CANT_ACCESS_FILE;
}

DWORD DeleteOnClose(HANDLE file) {
    if (!CanWalkByHandle()) return ERROR_CALL_NOT_IMPLEMENTED;
    return SetDeletion(file, true);
}

DWORD DeleteKeptAt(HANDLE file, const wchar_t* path) {
    if (!CanWalkByHandle()) return ERROR_CALL_NOT_IMPLEMENTED;
    DWORD error = SetDeletion(file, true);
    if (error != 0) return error;
    if (HandleIsAt(file, path)) return 0;
    SetDeletion(file, false);
    return ERROR_CANT_ACCESS_FILE;
}

bool HandleIsAt(HANDLE file, const wchar_t* path) {
    if (Native().FinalPath == nullptr) return true;
    wchar_t final[WidePathCapacity];
    DWORD length = Native().FinalPath(file, final, WidePathCapacity, 0);
    if (length == 0 || length >= WidePathCapacity) return false;
    // The final path of a file on a drive begins with "\\?\".
    const wchar_t* spelled = final;
    if (length > 4 && final[0] == L'\\' && final[1] == L'\\' && final[2] == L'?' && final[3] == L'\\') spelled += 4;
    // Both are mostly spelled alike; only where they differ are the system's
    // tables for comparing without case loaded.
    std::size_t i = 0;
    while (spelled[i] != L'\0' && spelled[i] == path[i]) ++i;
    return spelled[i] == path[i] || SameNameIgnoringCase(spelled, path);
}

DWORD SetAttributesByHandle(HANDLE file, DWORD attributes) {
    if (!CanWalkByHandle()) return ERROR_CALL_NOT_IMPLEMENTED;
    FILE_BASIC_INFORMATION basic = {};  // times of 0 are left as they are
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    IO_STATUS_BLOCK status = {};
    NTSTATUS result = Native().SetInformation(file, &status, &basic, sizeof basic, FileBasicInformation);
    return result < 0 ? Native().StatusToError(result) : 0;
}

DWORD RenameByHandle(HANDLE file, HANDLE folder, const wchar_t* name, bool replace) {
    if (!CanWalkByHandle()) return ERROR_CALL_NOT_IMPLEMENTED;
    std::size_t length = WideLength(name);
    if (length >= WidePathCapacity) return ERROR_FILENAME_EXCED_RANGE;
    // The information ends with the name, of any length.
    alignas(FILE_RENAME_INFORMATION) static char buffer[sizeof(FILE_RENAME_INFORMATION) +
                                                        WidePathCapacity * sizeof(wchar_t)];
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer);
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<ULONG>(length * sizeof(wchar_t));
    CopyMemory(rename->FileName, name, length * sizeof(wchar_t));
    IO_STATUS_BLOCK status = {};
    NTSTATUS result = Native().SetInformation(file, &status, rename, sizeof(FILE_RENAME_INFORMATION) +
                                                                         length * sizeof(wchar_t),
                                              FileRenameInformation);
    return result < 0 ? Native().StatusToError(result) : 0;
}

namespace {

template <typename Char> DWORD RemoveFolder(const Char* path, std::size_t baseLength, bool keepWalk) {
    DWORD error = 0;
    {
        WalkedFile folder;
        if (OpenByHandle(path, baseLength, DELETE, Disposition::Existing, true, folder)) {
            error = DeleteByHandle(folder.Handle);
        } else {
            error = GetLastError();
        }
    }
    if (!keepWalk) ReleaseFolderHandles();
    return error;
}

}  // namespace

DWORD RemoveFolderByHandle(const wchar_t* path, std::size_t baseLength) {
    return RemoveFolder(path, baseLength, false);
}

DWORD RemoveFolderByHandle(const char* path, std::size_t baseLength) {
    return RemoveFolder(path, baseLength, false);
}

DWORD RemoveFolderInWalk(const char* path, std::size_t baseLength) {
    return RemoveFolder(path, baseLength, true);
}

void ReleaseFolderHandles() {
    CloseLevelsFrom(0);
}
