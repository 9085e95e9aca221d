#include "common/win/removal_win.h"

#include "common/removal.h"
#include "common/win/file_handle.h"
#include "common/win/file_identity.h"
#include "common/win/unattended.h"

bool EraseFile(const char* file) {
    DWORD attributes = GetFileAttributesA(file);
    // A link is deleted as the link itself, so its attributes are left alone.
    bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                    (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (readOnly) SetFileAttributesA(file, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (DeleteFileA(file)) {
        Note("deleted: ", file);
        return true;
    }
    DWORD error = GetLastError();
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
