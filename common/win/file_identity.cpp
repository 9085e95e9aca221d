#include "common/win/file_identity.h"

#include <cstring>

#include "common/win/file_handle.h"
#include "common/win/file_ops.h"

namespace {

HANDLE OpenForIdentity(const char* path) {
    // No access rights are needed to read a file's identity; the folder flag
    // lets folders be compared too.
    return OpenByName(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS);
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
    DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsLinkedFolder(const wchar_t* folder) {
    DWORD attributes = AttributesOf(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    // A reparse point that does not tell what it is counts as a link.
    DWORD tag = ReparseTagOf(folder);
    return tag == 0 || IsReparseTagNameSurrogate(tag);
}

namespace {

using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

// The path of an existing file or folder with every link resolved, in
// UTF-8; empty when the system cannot tell (Windows Vista and later only).
void FinalPathOf(const char* path, char (&finalPath)[PathCapacity]) {
    finalPath[0] = '\0';
    static FinalPathFunction finalPathOf = reinterpret_cast<FinalPathFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));
    if (finalPathOf == nullptr) return;
    FileHandle file(OpenForIdentity(path));
    if (!file.IsValid()) return;
    wchar_t wide[WidePathCapacity];
    DWORD length = finalPathOf(file.Get(), wide, WidePathCapacity, 0);
    if (length == 0 || length >= WidePathCapacity) return;
    ToUtf8(wide, finalPath);
}

}  // namespace

bool LeadsOutside(const char* path, std::size_t insideFrom) {
    if (PassesReparsePoint(path, insideFrom, false)) return true;
    DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;  // a new file in folders just checked
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;

    char folder[PathCapacity];
    if (insideFrom == 0 || insideFrom >= sizeof folder) return false;
    CopyMemory(folder, path, insideFrom);
    folder[insideFrom - 1] = '\0';  // without its trailing backslash
    // The folder's final path is worked out once for a run of files in it: a
    // folder swapped for a link afterwards changes the files' final paths,
    // which then no longer lie inside the one kept.
    static char checkedFolder[PathCapacity];
    static char finalFolder[PathCapacity];
    if (std::strcmp(checkedFolder, folder) != 0 || finalFolder[0] == '\0') {
        std::strcpy(checkedFolder, folder);
        FinalPathOf(folder, finalFolder);
    }
    char finalFile[PathCapacity];
    FinalPathOf(path, finalFile);
    if (finalFolder[0] == '\0' || finalFile[0] == '\0') return false;
    // Both final paths are spelt by the file system, in the same letter case.
    std::size_t length = std::strlen(finalFolder);
    return std::strlen(finalFile) <= length || finalFile[length] != '\\' ||
           std::strncmp(finalFile, finalFolder, length) != 0;
}

bool PassesReparsePoint(const char* path, std::size_t insideFrom, bool includeLast) {
    char prefix[PathCapacity];
    std::size_t length = std::strlen(path);
    if (length >= sizeof prefix || insideFrom > length) return false;
    CopyMemory(prefix, path, length + 1);
    for (std::size_t i = insideFrom; i <= length; ++i) {
        char c = prefix[i];
        bool last = c == '\0';
        if (c != '\\' && c != '/' && !(last && includeLast)) continue;
        if (i == insideFrom) continue;
        prefix[i] = '\0';
        bool linked = IsReparsePoint(prefix);
        prefix[i] = c;
        if (linked) return true;
    }
    return false;
}
