#include "common/win/removal_win.h"

#include "common/removal.h"
#include "common/win/file_handle.h"
#include "common/win/file_identity.h"
#include "common/win/unattended.h"

namespace {

using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
using SetInformationFunction = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);
constexpr int FileDispositionInfoClass = 4;  // FileDispositionInfo

FinalPathFunction FinalPathOfHandle() {
    static FinalPathFunction function = reinterpret_cast<FinalPathFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA")));
    return function;
}

SetInformationFunction SetInformationByHandle() {
    static SetInformationFunction function = reinterpret_cast<SetInformationFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetFileInformationByHandle")));
    return function;
}

bool FinalPath(HANDLE handle, char (&path)[2 * PathCapacity]) {
    DWORD length = FinalPathOfHandle()(handle, path, sizeof path, 0);
    return length > 0 && length < sizeof path;
}

// The final path of a folder of ours, worked out once for a run of files in
// the same folder.
const char* FinalPathOfFolder(const char* folder) {
    static char named[2 * PathCapacity];
    static char final[2 * PathCapacity];
    if (lstrcmpA(named, folder) == 0) return final;
    final[0] = '\0';
    CopyText(named, folder);
    FileHandle handle(CreateFileA(folder, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.IsValid() || !FinalPath(handle.Get(), final)) final[0] = '\0';
    return final;
}

// 0 when the file is deleted, else the reason; ERROR_CALL_NOT_IMPLEMENTED
// where the system has no way to delete through a handle.
DWORD DeleteThroughCheckedHandle(const char* file, const char* folder) {
    if (FinalPathOfHandle() == nullptr || SetInformationByHandle() == nullptr) return ERROR_CALL_NOT_IMPLEMENTED;
    FileHandle handle(CreateFileA(file, DELETE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.IsValid()) return GetLastError();
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle.Get(), &information)) return GetLastError();
    // A link, or a folder where a file was listed, is not deleted.
    if (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        return ERROR_ACCESS_DENIED;
    }
    char final[2 * PathCapacity];
    char folderWithBackslash[2 * PathCapacity];
    const char* folderFinal = FinalPathOfFolder(folder);
    if (!FinalPath(handle.Get(), final) || folderFinal[0] == '\0' || !CopyText(folderWithBackslash, folderFinal) ||
        !AppendBackslash(folderWithBackslash) || !IsInsideFolder(final, folderWithBackslash)) {
        return ERROR_ACCESS_DENIED;
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (!SetInformationByHandle()(handle.Get(), FileDispositionInfoClass, &disposition, sizeof disposition)) {
        return GetLastError();
    }
    return 0;
}

}  // namespace

bool EraseFile(const char* file, const char* folder) {
    DWORD attributes = GetFileAttributesA(file);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD missing = GetLastError();
        if (missing == ERROR_FILE_NOT_FOUND || missing == ERROR_PATH_NOT_FOUND) return true;
    }
    // A link is deleted as the link itself, so its attributes are left alone.
    bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                    (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (readOnly) SetFileAttributesA(file, attributes & ~FILE_ATTRIBUTE_READONLY);
    DWORD error = folder != nullptr ? DeleteThroughCheckedHandle(file, folder) : ERROR_CALL_NOT_IMPLEMENTED;
    if (error == ERROR_CALL_NOT_IMPLEMENTED) error = DeleteFileA(file) ? 0 : GetLastError();
    if (error == 0) {
        Note("deleted: ", file);
        return true;
    }
    if (readOnly) SetFileAttributesA(file, attributes);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    NoteError("not deleted: ", file, error);
    return false;
}

bool RemoveFolderIfEmpty(const char* folder) {
    if (IsReparsePoint(folder)) {
        Note("folder kept: ", folder, ": a junction or symbolic link, not the product's own folder");
        return false;
    }
    if (RemoveDirectoryA(folder)) {
        Note("folder removed: ", folder);
        return true;
    }
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    if (error == ERROR_DIR_NOT_EMPTY) {
        Note("folder kept: ", folder, ": it holds files the log does not list");
    } else {
        NoteError("folder kept: ", folder, error);
    }
    return false;
}

void RemoveListedFolders(const char* base, const InstallLog& log, const bool* only) {
    static FolderRef folders[MaxListedFolders];
    std::size_t count = ListFoldersOf(log, only, folders, MaxListedFolders);
    std::size_t baseLength = TextLength(base);
    for (std::size_t k = 0; k < count; ++k) {
        char folder[2 * PathCapacity];
        if (!CopyText(folder, base) || baseLength + folders[k].Length >= sizeof folder) continue;
        CopyMemory(folder + baseLength, log.Entries[folders[k].Entry].FileName.Text, folders[k].Length);
        folder[baseLength + folders[k].Length] = '\0';
        if (PassesReparsePoint(folder, baseLength, false)) {
            Note("folder kept: ", folder, ": a junction or symbolic link on the way leads outside the folder");
            continue;
        }
        RemoveFolderIfEmpty(folder);
    }
}

bool ShortcutPointsInto(const wchar_t* link, const char* folder) {
    FileHandle file(CreateFileW(link, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.IsValid()) return false;
    // A shortcut made for a file holds its target's path in the first few
    // hundred bytes; 16 KiB is far more than any we could have made.
    static unsigned char bytes[16384];
    DWORD size = 0;
    if (!ReadFile(file.Get(), bytes, sizeof bytes, &size, nullptr)) return false;
    char target[2 * PathCapacity];
    return ReadShortcutTarget(bytes, size, target, sizeof target) && IsInsideFolder(target, folder);
}
