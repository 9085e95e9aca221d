#include "installer/own_stamp.h"

#include <windows.h>

#include <cstring>

#include "common/stamp.h"
#include "common/texts.h"
#include "common/uninstall_entry.h"
#include "common/win/file_handle.h"
#include "common/win/file_ops.h"
#include "common/win/registry.h"
#include "common/win/transcript.h"
#include "installer/installer_state.h"

namespace {

bool Stamped;
Stamp OwnStamp;
unsigned long long StampStart;
ProgramLayout Layout;

// The stamp's texts are Windows-1252 bytes, as the log's are: in UTF-8 here,
// the programs' form of text.
struct StampTexts {
    char Version[Utf8BytesFor(StampTextCapacity - 1) + 1];
    char Publisher[Utf8BytesFor(StampTextCapacity - 1) + 1];
    char Url[Utf8BytesFor(StampTextCapacity - 1) + 1];
};
StampTexts OwnStampTexts;
// The block is read whole before it is parsed; it is small (common/stamp.h).
unsigned char BlockBytes[StampMaxSize];

bool ReadAt(HANDLE file, unsigned long long offset, void* buffer, DWORD size) {
    LONG high = static_cast<LONG>(offset >> 32);
    if (SetFilePointer(file, static_cast<LONG>(offset), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR) {
        return false;
    }
    DWORD read = 0;
    return ReadFile(file, buffer, size, &read, nullptr) && read == size;
}

enum class Found { None, Stamp, Damaged };

Found ReadStampOf(HANDLE file) {
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return Found::Damaged;
    unsigned long long size = (static_cast<unsigned long long>(high) << 32) | low;

    // The PE headers lie in the first kilobytes; BlockBytes serves for them first.
    DWORD headSize = size < 4096 ? static_cast<DWORD>(size) : 4096;
    ProgramLayout& layout = Layout;
    if (!ReadAt(file, 0, BlockBytes, headSize) || !ReadProgramLayout(BlockBytes, headSize, size, layout)) {
        return Found::Damaged;
    }
    unsigned long long end = ProgramEnd(layout, size);
    if (end < StampTrailerSize) return Found::None;
    unsigned char trailer[StampTrailerSize];
    if (!ReadAt(file, end - StampTrailerSize, trailer, StampTrailerSize)) return Found::Damaged;
    std::size_t blockSize = 0;
    switch (ReadStampTrailer(trailer, end, blockSize)) {
    case StampTrailer::Absent:
        return Found::None;
    case StampTrailer::Damaged:
        return Found::Damaged;
    case StampTrailer::Present:
        break;
    }
    if (!ReadAt(file, end - blockSize, BlockBytes, static_cast<DWORD>(blockSize)) ||
        !ParseStamp(BlockBytes, blockSize, OwnStamp)) {
        return Found::Damaged;
    }
    StampStart = end - blockSize;
    return Found::Stamp;
}

// A value the stamp does not give is deleted: one an earlier version wrote
// would otherwise pass for this version's.
void WriteIfGiven(RegistryKey& key, const char* name, const char* value) {
    if (value[0] != '\0') key.WriteString(name, value);
    else key.DeleteValue(name);
}

void WriteNumberIfGiven(RegistryKey& key, const char* name, bool given, unsigned long value) {
    if (given) key.WriteDword(name, static_cast<DWORD>(value));
    else key.DeleteValue(name);
}

}  // namespace

bool ReadOwnStamp() {
    char self[PathCapacity];
    if (!OwnProgramFile(self)) {
        Note("setup.exe cannot read its own file");
        return false;
    }
    FileHandle file(OpenByName(self, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    Found found = file.IsValid() ? ReadStampOf(file.Get()) : Found::Damaged;
    if (found == Found::Damaged) {
        Note("setup.exe carries a stamp that does not read, or cannot read its own file: ", self);
        return false;
    }
    Stamped = found == Found::Stamp;
#ifdef KESTROW_FOLDER_SETUP
    // The folder distribution's program has no payload code: a stamp that
    // says it carries one was not made for it.
    if (Stamped && OwnStamp.HasPayload) {
        Note("setup.exe is stamped as carrying its distribution, which this program cannot read: ", self);
        return false;
    }
#endif
    CopyWindows1252(OwnStampTexts.Version, OwnStamp.Version);
    CopyWindows1252(OwnStampTexts.Publisher, OwnStamp.Publisher);
    CopyWindows1252(OwnStampTexts.Url, OwnStamp.Url);
    if (Stamped) Note("setup.exe is stamped: every file is checked against its SHA-256");
    return true;
}

namespace {

bool HasStampedDigest(HANDLE file) {
    Sha256 hash;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, BlockBytes, sizeof BlockBytes, &read, nullptr)) return false;
        if (read == 0) break;
        hash.Update(BlockBytes, read);
    }
    unsigned char digest[Sha256Size];
    hash.Finish(digest);
    if (!SameDigest(digest, OwnStamp.LogDigest)) {
        Note("Install.log refused: its SHA-256 differs from the one the installer was stamped with");
        return false;
    }
    return SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0;
}

}  // namespace

OpenedLogCheck LogDigestCheck() {
    return Stamped ? HasStampedDigest : nullptr;
}

bool StampFitsLog() {
    if (!Stamped || OwnStamp.DigestCount == Log.EntryCount) return true;
    Note("Install.log lists another number of files than setup.exe was stamped with");
    return false;
}

bool ExpectedFileDigest(const char* source, const unsigned char*& digest) {
    digest = nullptr;
    if (!Stamped) return false;
    std::size_t folder = TextLength(SourceDir);
    if (std::memcmp(source, SourceDir, folder) != 0) return true;
    const char* name = source + folder;
    for (unsigned i = 1; i <= Log.EntryCount && i <= OwnStamp.DigestCount; ++i) {
        if (std::strcmp(name, Log.Entries[i].FileName.Text) == 0) {
            digest = OwnStamp.FileDigests[i - 1];
            break;
        }
    }
    return true;
}

void WriteProductDetails(RegistryKey& key) {
    const char* version = Stamped ? OwnStampTexts.Version : "";
    WriteIfGiven(key, texts::DisplayVersionValue, version);
    WriteIfGiven(key, texts::PublisherValue, Stamped ? OwnStampTexts.Publisher : "");
    WriteIfGiven(key, texts::UrlInfoAboutValue, Stamped ? OwnStampTexts.Url : "");
    VersionNumbers numbers = ReadVersionNumbers(version);
    WriteNumberIfGiven(key, texts::VersionMajorValue, numbers.HasMajor, numbers.Major);
    WriteNumberIfGiven(key, texts::VersionMinorValue, numbers.HasMinor, numbers.Minor);
}

const char* StampedVersion() {
    return OwnStampTexts.Version;
}

const Stamp* OwnStampRead() {
    return Stamped ? &OwnStamp : nullptr;
}

unsigned long long OwnStampStart() {
    return StampStart;
}

const ProgramLayout& OwnProgramLayout() {
    return Layout;
}
