#include "installer/install_plan_win.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "common/paths.h"
#include "common/sha256.h"
#include "common/uninstall_entry.h"
#include "common/win/file_handle.h"
#include "common/win/file_identity.h"
#include "common/win/file_ops.h"
#include "common/win/journal_win.h"
#include "installer/own_stamp.h"

namespace {

PathKind KindOfAttributes(DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

// One folder's names as a walk through it found them, for exact lookups: a
// product's folder is asked about once per file, and one walk costs what a
// few searches of single names cost.
struct FolderWalk {
    static constexpr std::size_t MaxNames = 1024;
    static constexpr std::size_t Slots = 2048;  // a power of two, twice the names
    static constexpr std::size_t PoolSize = 64 * 1024;
    char Folder[2 * PathCapacity];  // with its trailing backslash; empty: none walked
    char LastAsked[2 * PathCapacity];  // the folder asked about last, not yet walked
    std::size_t Count;
    std::size_t PoolUsed;
    std::uint16_t Slot[Slots];  // 1 + the name's index; 0: free
    std::uint32_t NameAt[MaxNames];
    DWORD Attributes[MaxNames];
    char Pool[PoolSize];
};
FolderWalk Walk;

std::uint32_t HashOfName(const char* name) {
    std::uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
        hash = (hash ^ *p) * 16777619u;
    }
    return hash;
}

void Remember(const FoundFile& found) {
    std::size_t length = TextLength(found.Name) + 1;
    if (Walk.Count >= FolderWalk::MaxNames || Walk.PoolUsed + length > FolderWalk::PoolSize) return;
    std::size_t slot = HashOfName(found.Name) & (FolderWalk::Slots - 1);
    while (Walk.Slot[slot] != 0) slot = (slot + 1) & (FolderWalk::Slots - 1);
    CopyMemory(Walk.Pool + Walk.PoolUsed, found.Name, length);
    Walk.NameAt[Walk.Count] = static_cast<std::uint32_t>(Walk.PoolUsed);
    Walk.Attributes[Walk.Count] = found.Attributes;
    Walk.Slot[slot] = static_cast<std::uint16_t>(++Walk.Count);
    Walk.PoolUsed += length;
}

// Reads `folder` (with its trailing backslash) whole into the walk.
void WalkFolder(const char* folder) {
    Walk.Count = 0;
    Walk.PoolUsed = 0;
    ZeroMemory(Walk.Slot, sizeof Walk.Slot);
    char pattern[2 * PathCapacity];
    if (!CopyText(Walk.Folder, folder) || !CopyText(pattern, folder) || !AppendText(pattern, "*")) {
        Walk.Folder[0] = '\0';
        return;
    }
    FoundFile found;
    HANDLE search = FindFirstByName(pattern, found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        Remember(found);
    } while (FindNextByName(search, found));
    FindClose(search);
}

// The attributes of `name` in the folder walked, when the walk found it so spelt.
bool FoundInWalk(const char* name, DWORD& attributes) {
    std::size_t slot = HashOfName(name) & (FolderWalk::Slots - 1);
    for (; Walk.Slot[slot] != 0; slot = (slot + 1) & (FolderWalk::Slots - 1)) {
        std::size_t index = Walk.Slot[slot] - 1;
        if (std::strcmp(Walk.Pool + Walk.NameAt[index], name) == 0) {
            attributes = Walk.Attributes[index];
            return true;
        }
    }
    return false;
}

// What `path` (no trailing backslash) is, from the walk of its folder: the
// folder is walked the second time in a row it is asked about.
bool LookUpInWalk(const char* path, DWORD& attributes) {
    std::size_t folderLength = FolderPartLength(path);
    char folder[2 * PathCapacity];
    if (folderLength == 0 || folderLength >= sizeof folder) return false;
    CopyMemory(folder, path, folderLength);
    folder[folderLength] = '\0';
    if (std::strcmp(folder, Walk.Folder) != 0) {
        if (std::strcmp(folder, Walk.LastAsked) != 0) {
            CopyText(Walk.LastAsked, folder);
            return false;
        }
        WalkFolder(folder);
    }
    return FoundInWalk(path + folderLength, attributes);
}

// The copy's own attributes: a file that has others (read-only, hidden, a
// link, a file of the system's) is written anew, as a fresh copy would be.
constexpr DWORD PlainAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Blocks for comparing a file with its source: uninitialised, they take no
// room in the program file.
constexpr DWORD CompareBlockSize = 256 * 1024;
char TargetBlock[CompareBlockSize];
char SourceBlock[CompareBlockSize];

bool SizeOf(HANDLE file, unsigned long long& size) {
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
    size = (static_cast<unsigned long long>(high) << 32) | low;
    return true;
}

// Reads up to `size` bytes, fewer only at the file's end; false on an error.
bool ReadBlock(HANDLE file, char* block, DWORD size, DWORD& read) {
    read = 0;
    return ReadFile(file, block, size, &read, nullptr) != FALSE;
}

// Whether `target` holds the bytes whose SHA-256 is `digest`.
bool HasDigest(HANDLE target, const unsigned char* digest) {
    Sha256 hash;
    for (;;) {
        DWORD read = 0;
        if (!ReadBlock(target, TargetBlock, CompareBlockSize, read)) return false;
        if (read == 0) break;
        hash.Update(TargetBlock, read);
    }
    unsigned char found[Sha256Size];
    hash.Finish(found);
    return SameDigest(found, digest);
}

// Whether `target` holds the very bytes of the file at `sourcePath`.
bool HasBytesOf(HANDLE target, const char* sourcePath) {
    FileHandle source(OpenByName(sourcePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    unsigned long long sourceSize = 0;
    unsigned long long targetSize = 0;
    if (!source.IsValid() || !SizeOf(source.Get(), sourceSize) || !SizeOf(target, targetSize) ||
        sourceSize != targetSize) {
        return false;
    }
    for (;;) {
        DWORD fromSource = 0;
        DWORD fromTarget = 0;
        if (!ReadBlock(source.Get(), SourceBlock, CompareBlockSize, fromSource) ||
            !ReadBlock(target, TargetBlock, CompareBlockSize, fromTarget) || fromSource != fromTarget) {
            return false;
        }
        if (fromSource == 0) return true;
        if (std::memcmp(SourceBlock, TargetBlock, fromSource) != 0) return false;
    }
}

}  // namespace

FileSystemListing::FileSystemListing() {
    Walk.Folder[0] = '\0';
    Walk.LastAsked[0] = '\0';
}

PathKind FileSystemListing::KindOf(const char* path) {
    lastPath_[0] = '\0';
    lastAttributes_ = INVALID_FILE_ATTRIBUTES;
    std::size_t length = TextLength(path);
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    // A folder named with its trailing backslash, or a drive's root, is no
    // name a search finds.
    if (length == 0 || path[length - 1] == '\\' || path[length - 1] == ':') {
        return KindOfAttributes(AttributesOf(path));
    }
    FoundFile found;
    if (LookUpInWalk(path, attributes)) {
        // Found as spelt: the name on the disk is the path's own last component.
        if (CopyText(lastPath_, path) && CopyText(lastName_, path + FolderPartLength(path))) {
            lastAttributes_ = attributes;
        } else {
            lastPath_[0] = '\0';
        }
        return KindOfAttributes(attributes);
    }
    HANDLE search = FindFirstByName(path, found);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        attributes = found.Attributes;
        if (CopyText(lastPath_, path) && CopyText(lastName_, found.Name)) {
            lastAttributes_ = attributes;
        } else {
            lastPath_[0] = '\0';
        }
    }
    return KindOfAttributes(attributes);
}

bool FileSystemListing::NameOnDisk(const char* path, char* name, std::size_t capacity) {
    if (lastPath_[0] != '\0' && std::strcmp(lastPath_, path) == 0) return CopyText(name, capacity, lastName_);
    FoundFile found;
    HANDLE search = FindFirstByName(path, found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return CopyText(name, capacity, found.Name);
}

bool FileSystemListing::IsSameFile(const char* path, const char* otherPath) {
    return ::IsSameFile(path, otherPath);
}

bool FileSystemListing::HoldsSameContent(const char* source, const char* target, std::size_t insideFrom) {
    // What the search of the target found: a plain file of the copy's attributes.
    if (lastPath_[0] == '\0' || std::strcmp(lastPath_, target) != 0 ||
        (lastAttributes_ & ~PlainAttributes) != 0) {
        return false;
    }
    // Reached as the copy reaches it, level by level and never through a
    // link; a file with a second name elsewhere is set aside, not kept.
    FileBelow file;
    if (!file.Open(target, insideFrom, GENERIC_READ, Disposition::Existing, false) || file.Links() != 1 ||
        file.Handle() == INVALID_HANDLE_VALUE) {
        return false;
    }
    // A stamped installer knows each file's SHA-256: the source need not be read.
    const unsigned char* digest = nullptr;
    if (ExpectedFileDigest(source, digest)) return digest != nullptr && HasDigest(file.Handle(), digest);
    return HasBytesOf(file.Handle(), source);
}

void JournalPlanned(const InstallPlan& plan, std::size_t first) {
    for (std::size_t k = first; k < plan.RecordCount; ++k) {
        const PlannedRecord& record = plan.Records[k];
        char path[InstallPathCapacity];
        char aside[InstallPathCapacity];
        if (record.Kind == JournalKind::Entry) {
            char key[UninstallKeyCapacity];
            if (ComposeUninstallKey(key, plan.Log->FolderName)) {
                JournalEntry(plan.Folders.PerUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, key);
            }
        } else if (!ComposeRecordPath(plan, record, path)) {
            continue;
        } else if (record.Kind == JournalKind::Folder) {
            JournalFolder(path);
        } else if (record.Kind == JournalKind::New) {
            JournalNew(path);
        } else if (ComposeAsideName(aside, path, plan.AsideSuffix)) {
            JournalAside(path, aside);
        }
    }
}
