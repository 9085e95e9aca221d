#include "common/win/file_identity.h"

#include "common/win/file_handle.h"

namespace {

HANDLE OpenForIdentity(const char* path) {
    // No access rights are needed to read a file's identity; the folder flag
    // lets folders be compared too.
    return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

bool IsSameFile(HANDLE file, const char* otherPath) {
    FileHandle other(OpenForIdentity(otherPath));
    if (!other.IsValid()) return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    if (!GetFileInformationByHandle(file, &a) || !GetFileInformationByHandle(other.Get(), &b)) return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool IsSameFile(const char* path, const char* otherPath) {
    FileHandle file(OpenForIdentity(path));
    return file.IsValid() && IsSameFile(file.Get(), otherPath);
}

bool IsReparsePoint(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
