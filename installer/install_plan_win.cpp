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

// The folders walked, each read whole once, and what they hold by full path
// (the folder as it was asked about, the name as the disk spells it), for
// exact lookups: a product's folders are asked about once per file and per
// level, and one walk costs what a few searches of single names cost. A
// folder is walked the second time it is asked about, so that a folder asked
// about once (the Windows folder, for the uninstaller) is never read whole.
struct FolderWalks {
    static constexpr std::size_t MaxFolders = 32;
    static constexpr std::size_t MaxNames = 4096;
    static constexpr std::size_t Slots = 8192;  // a power of two, twice the names
    static constexpr std::size_t PoolSize = 512 * 1024;
    std::size_t FolderCount;
    std::uint32_t Folders[MaxFolders];  // pool offsets of the walked folders
    bool Walked[MaxFolders];            // else asked about once, not yet walked
    std::size_t Count;
    std::size_t PoolUsed;
    std::uint16_t Slot[Slots];  // 1 + the path's index; 0: free
    std::uint32_t PathAt[MaxNames];
    DWORD Attributes[MaxNames];
    char Pool[PoolSize];
};
FolderWalks Walks;

std::uint32_t HashOfPath(const char* path) {
    std::uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p != 0; ++p) {
        hash = (hash ^ *p) * 16777619u;
    }
    return hash;
}

// Copies `text` into the pool; its offset, or false when the pool is full.
bool Pooled(const char* folder, const char* name, std::uint32_t& offset) {
    std::size_t folderLength = TextLength(folder);
    std::size_t nameLength = TextLength(name);
    if (Walks.PoolUsed + folderLength + nameLength + 1 > FolderWalks::PoolSize) return false;
    offset = static_cast<std::uint32_t>(Walks.PoolUsed);
    CopyMemory(Walks.Pool + Walks.PoolUsed, folder, folderLength);
    CopyMemory(Walks.Pool + Walks.PoolUsed + folderLength, name, nameLength + 1);
    Walks.PoolUsed += folderLength + nameLength + 1;
    return true;
}

void Remember(const char* folder, const FoundFile& found) {
    std::uint32_t offset = 0;
    if (Walks.Count >= FolderWalks::MaxNames || !Pooled(folder, found.Name, offset)) return;
    std::size_t slot = HashOfPath(Walks.Pool + offset) & (FolderWalks::Slots - 1);
    while (Walks.Slot[slot] != 0) slot = (slot + 1) & (FolderWalks::Slots - 1);
    Walks.PathAt[Walks.Count] = offset;
    Walks.Attributes[Walks.Count] = found.Attributes;
    Walks.Slot[slot] = static_cast<std::uint16_t>(++Walks.Count);
}

// Reads `folder` (with its trailing backslash) whole into the table. What
// does not fit is left out: it is searched for on its own.
void WalkFolder(const char* folder) {
    char pattern[2 * PathCapacity];
    if (!CopyText(pattern, folder) || !AppendText(pattern, "*")) return;
    FoundFile found;
    HANDLE search = FindFirstByName(pattern, found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        Remember(folder, found);
    } while (FindNextByName(search, found));
    FindClose(search);
}

// The attributes of `path` when a walk found it so spelt.
bool FoundInWalks(const char* path, DWORD& attributes) {
    std::size_t slot = HashOfPath(path) & (FolderWalks::Slots - 1);
    for (; Walks.Slot[slot] != 0; slot = (slot + 1) & (FolderWalks::Slots - 1)) {
        std::size_t index = Walks.Slot[slot] - 1;
        if (std::strcmp(Walks.Pool + Walks.PathAt[index], path) == 0) {
            attributes = Walks.Attributes[index];
            return true;
        }
    }
    return false;
}

// What `path` (no trailing backslash) is, from the walk of its folder; false
// when no walk tells (its folder not walked, or the name not found so spelt).
bool LookUpInWalks(const char* path, DWORD& attributes) {
    std::size_t folderLength = FolderPartLength(path);
    char folder[2 * PathCapacity];
    if (folderLength == 0 || folderLength >= sizeof folder) return false;
    CopyMemory(folder, path, folderLength);
    folder[folderLength] = '\0';
    std::size_t known = 0;
    while (known < Walks.FolderCount && std::strcmp(Walks.Pool + Walks.Folders[known], folder) != 0) ++known;
    if (known == Walks.FolderCount) {
        std::uint32_t offset = 0;
        if (known < FolderWalks::MaxFolders && Pooled(folder, "", offset)) {
            Walks.Folders[Walks.FolderCount] = offset;
            Walks.Walked[Walks.FolderCount++] = false;
        }
        return false;
    }
    if (!Walks.Walked[known]) {
        Walks.Walked[known] = true;
        WalkFolder(folder);
    }
    return FoundInWalks(path, attributes);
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

// What LongestBelow walks: the path being read (its first `base` bytes the
// folder asked about), the longest relative path so far, and what is left of
// the entries and levels a walk may read.
struct DeepestWalk {
    char Path[2 * PathCapacity];
    std::size_t Base;
    char* Longest;
    std::size_t Capacity;
    std::size_t LongestUnits;
    std::size_t EntriesLeft;
};

constexpr int MaxWalkDepth = 64;
constexpr std::size_t MaxWalkEntries = 50000;

void WalkDeepest(DeepestWalk& walk, int depth) {
    std::size_t length = TextLength(walk.Path);
    if (!AppendText(walk.Path, "*")) return;
    FoundFile found;
    HANDLE search = FindFirstByName(walk.Path, found);
    walk.Path[length] = '\0';
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (walk.EntriesLeft == 0) break;
        --walk.EntriesLeft;
        if (std::strcmp(found.Name, ".") == 0 || std::strcmp(found.Name, "..") == 0) continue;
        if (!AppendText(walk.Path, found.Name)) continue;
        std::size_t units = Utf16Length(walk.Path + walk.Base);
        if (units > walk.LongestUnits && CopyText(walk.Longest, walk.Capacity, walk.Path + walk.Base)) {
            walk.LongestUnits = units;
        }
        // A link on the way is set aside as the link: what it leads to is not below.
        bool folder = (found.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                      (found.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        if (folder && depth < MaxWalkDepth && AppendBackslash(walk.Path)) WalkDeepest(walk, depth + 1);
        walk.Path[length] = '\0';
    } while (FindNextByName(search, found));
    FindClose(search);
}

}  // namespace

FileSystemListing::FileSystemListing() {
    Walks.FolderCount = 0;
    Walks.Count = 0;
    Walks.PoolUsed = 0;
    ZeroMemory(Walks.Slot, sizeof Walks.Slot);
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
    if (LookUpInWalks(path, attributes)) {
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

bool FileSystemListing::LongestBelow(const char* folder, char* relative, std::size_t capacity) {
    static DeepestWalk walk;
    if (capacity == 0 || !CopyText(walk.Path, folder) || !AppendBackslash(walk.Path)) return false;
    walk.Base = TextLength(walk.Path);
    walk.Longest = relative;
    walk.Capacity = capacity;
    walk.LongestUnits = 0;
    walk.EntriesLeft = MaxWalkEntries;
    relative[0] = '\0';
    WalkDeepest(walk, 0);
    return walk.LongestUnits > 0;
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
