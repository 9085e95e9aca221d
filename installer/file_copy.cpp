#include "installer/file_copy.h"

#include <windows.h>

#include "common/sha256.h"
#include "common/win/file_ops.h"
#include "common/win/file_identity.h"
#include "common/win/toolkit.h"
#include "common/win/transcript.h"
#include "installer/install_rules.h"
#include "installer/own_stamp.h"

namespace {

// The copy moves large blocks: under Wine a 50 MB file took 157-250 ms in
// blocks of 2 KiB and 25-28 ms in blocks of 1 MiB. Uninitialised, the block
// takes no room in the program file; the texts have their own small buffer.
constexpr DWORD CopyBlockSize = 1024 * 1024;
char Block[CopyBlockSize];
char Text[CopyTextCapacity];
// From this size on the target is given its final size before the copy, so
// that the file system can place it in one piece.
constexpr DWORD PresizeFrom = 1024 * 1024;
unsigned long long BytesWritten;
// The system's cursors are shared handles: loaded at the first copy, they
// serve every copy; a load costs more than the SetCursor it feeds.
HCURSOR WaitCursor;
HCURSOR ArrowCursor;

// The error of a copy whose bytes do not have the SHA-256 that the installer's
// stamp gives for the file: bit 29 marks an error code of an application's own.
constexpr DWORD DigestDiffers = 0x20000001;
// The error of a file whose bytes in the installer's payload do not decode
// to what the payload declares.
constexpr DWORD PayloadDamaged = 0x20000002;

// Gives a large target its final size up front and goes back to its start;
// true when it did. GetFileSize and SetFilePointer serve every Windows version.
bool Presize(HANDLE source, HANDLE target) {
    DWORD high = 0;
    DWORD low = GetFileSize(source, &high);
    if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || (high == 0 && low < PresizeFrom)) return false;
    LONG highPart = static_cast<LONG>(high);
    if (SetFilePointer(target, static_cast<LONG>(low), &highPart, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR) {
        return false;
    }
    bool sized = SetEndOfFile(target) != FALSE;
    SetFilePointer(target, 0, nullptr, FILE_BEGIN);
    return sized;
}

// Copies block by block; false when a read or a write fails, with the
// system's error in `error`. A write that takes fewer bytes than it was given
// ends the copy without a failure. `hash`, when given, sees every byte that
// was written. A source that fills the first block is a large one: the
// target is given its final size before the first write (`presized`); a
// small one costs no question about its size.
bool CopyBlocks(HANDLE source, HANDLE target, Sha256* hash, bool& presized, DWORD& error) {
    for (bool first = true;; first = false) {
        DWORD read = 0;
        if (!ReadFile(source, Block, sizeof Block, &read, nullptr)) {
            error = GetLastError();
            return false;
        }
        if (read == 0) return true;
        if (first && read == sizeof Block) presized = Presize(source, target);
        DWORD written = 0;
        if (!WriteFile(target, Block, read, &written, nullptr)) {
            error = GetLastError();
            return false;
        }
        BytesWritten += written;
        if (hash != nullptr) hash->Update(Block, written);
        if (written < read) return true;
    }
}

// A file already in place (the distribution folder is the destination) is
// checked where it lies: read, not written.
DWORD CheckInPlace(HANDLE file, const unsigned char* expected) {
    Sha256 hash;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, Block, sizeof Block, &read, nullptr)) return GetLastError();
        if (read == 0) break;
        hash.Update(Block, read);
    }
    unsigned char digest[Sha256Size];
    hash.Finish(digest);
    return SameDigest(digest, expected) ? 0 : DigestDiffers;
}

// Opens the target for writing, empty, as file_ops.h reaches a file below a
// folder of ours: where the system opens files relative to a folder's
// handle, each level from the folder of ours down is opened so (missing ones
// made when `where` says so), never through a link, and the file too, and
// the copy then writes through the handle that was checked; elsewhere by
// name after the path checks. A file with more than one name (a hard link
// the set-aside could not move) is not written through.
bool OpenTarget(const char* targetPath, const TargetFolder& where, FileBelow& file, DWORD& error) {
    if (!file.Open(targetPath, where.Length, GENERIC_READ | GENERIC_WRITE, Disposition::ExistingOrNew, false,
                   where.MakeFolders, where.Security)) {
        error = GetLastError();
        return false;
    }
    if (file.Links() > 1) {
        error = ERROR_CANT_ACCESS_FILE;
        return false;
    }
    // An existing file is emptied through the handle, as CREATE_ALWAYS would.
    if (!file.Made() && !SetEndOfFile(file.Handle())) {
        error = GetLastError();
        return false;
    }
    return true;
}

// Opens both files, copies and closes them; the system's error of the first
// failure, or 0. With `check` the bytes copied must have the digest
// `expected` (null: no digest at all), else the copy fails with DigestDiffers
// and the target is deleted, so that a file someone changed in the
// distribution folder is neither started nor opened as the product's.
DWORD CopyFileContents(const char* sourcePath, const char* targetPath, const TargetFolder& where,
                       bool targetMayBeSource, bool check, const unsigned char* expected) {
    HANDLE source = OpenByName(sourcePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    if (source == INVALID_HANDLE_VALUE) return GetLastError();
    // Installing into the distribution folder itself: the file is already in
    // place, and creating the target would empty it before it is read.
    if (targetMayBeSource && IsSameFile(source, targetPath)) {
        DWORD error = !check ? 0 : expected == nullptr ? DigestDiffers : CheckInPlace(source, expected);
        if (!CloseHandle(source) && error == 0) error = GetLastError();
        return error;
    }

    DWORD error = 0;
    FileBelow file;
    if (!OpenTarget(targetPath, where, file, error)) {
        CloseHandle(source);
        return error;
    }
    HANDLE target = file.Handle();
    Sha256 hash;
    bool presized = false;
    CopyBlocks(source, target, check ? &hash : nullptr, presized, error);
    // The end is where the copy ended, should the source have changed size.
    if (presized && error == 0 && !SetEndOfFile(target)) error = GetLastError();
    if (!CloseHandle(source) && error == 0) error = GetLastError();
    bool deleteByName = false;
    if (check && error == 0) {
        unsigned char digest[Sha256Size];
        hash.Finish(digest);
        if (expected == nullptr || !SameDigest(digest, expected)) {
            error = DigestDiffers;
            deleteByName = file.Delete() != 0;
        }
    }
    if (where.Flush && error == 0 && !FlushFileBuffers(target)) error = GetLastError();
    if (!file.Close() && error == 0) error = GetLastError();
    if (deleteByName) DeleteByName(targetPath);
    return error;
}

// A file of the payload, decoded into the target, checked as it is written
// (common/payload_decode.h); a file that fails its check is deleted, as a
// copy that fails its digest is.
class TargetSink final : public PayloadSink {
public:
    explicit TargetSink(HANDLE target) : target_(target) {}
    bool Write(const unsigned char* data, std::size_t size) override {
        DWORD written = 0;
        if (!WriteFile(target_, data, static_cast<DWORD>(size), &written, nullptr)) {
            error = GetLastError();
            return false;
        }
        BytesWritten += written;
        if (written == size) return true;
        error = ERROR_HANDLE_DISK_FULL;
        return false;
    }
    DWORD error = 0;

private:
    HANDLE target_;
};

DWORD DecodeFileContents(PayloadDecoder& decoder, const PayloadFile& source, const char* targetPath,
                         const TargetFolder& where) {
    DWORD error = 0;
    FileBelow file;
    if (!OpenTarget(targetPath, where, file, error)) return error;
    HANDLE target = file.Handle();
    if (source.Size >= PresizeFrom) {
        LONG high = static_cast<LONG>(source.Size >> 32);
        if (SetFilePointer(target, static_cast<LONG>(source.Size), &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER ||
            GetLastError() == NO_ERROR) {
            SetEndOfFile(target);
        }
        SetFilePointer(target, 0, nullptr, FILE_BEGIN);
    }
    TargetSink sink(target);
    DecodeResult result = decoder.Decode(source, sink);
    bool deleteByName = false;
    if (result == DecodeResult::WriteFailed) {
        error = sink.error;
    } else if (result != DecodeResult::Done) {
        error = result == DecodeResult::DigestDiffers ? DigestDiffers : PayloadDamaged;
        deleteByName = file.Delete() != 0;
    }
    if (where.Flush && error == 0 && !FlushFileBuffers(target)) error = GetLastError();
    if (!file.Close() && error == 0) error = GetLastError();
    if (deleteByName) DeleteByName(targetPath);
    return error;
}

void ShowCopying(const char* source, const char* target) {
    // A run given "-noboxes" shows no window: its progress text and cursor
    // would be work for nobody.
    if (SuppressBoxes) return;
    if (WaitCursor == nullptr) {
        WaitCursor = LoadCursorA(nullptr, IDC_WAIT);
        ArrowCursor = LoadCursorA(nullptr, IDC_ARROW);
    }
    ComposeProgressText(Text, source, target);
    SetControlText(ProgressText, Text);
    SetCursor(WaitCursor);
}

bool ReportCopy(const char* source, const char* target, DWORD error) {
    // A link planted in the target folder (a sub-folder, or the file itself)
    // would carry the copy to wherever it points: the open refuses it.
    bool linked = error == ERROR_CANT_ACCESS_FILE;
    bool ok = !linked && error == 0;
    if (!SuppressBoxes) SetCursor(ArrowCursor);
    if (ok) {
        Note("copied: ", source, " -> ", target);
    } else if (linked) {
        Note("not copied: ", target, ": a junction, a symbolic link or a hard link there leads outside the folder");
    } else if (error == DigestDiffers) {
        Note("not copied: ", target, ": its SHA-256 differs from the one the installer was stamped with");
    } else if (error == PayloadDamaged) {
        Note("not copied: ", target, ": its bytes in setup.exe's payload do not decode to what the payload declares");
    } else {
        NoteError("not copied: ", target, error);
    }
    if (!ok) {
        ComposeCopyErrorText(Text, source, target, IsDiskFull(error));
        ShowComposedBox(nullptr, Text, nullptr, MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
    }
    return ok;
}

}  // namespace

bool CopyFileWithProgress(const char* source, const char* target, const TargetFolder& where, bool targetMayBeSource) {
    ShowCopying(source, target);
    const unsigned char* expected = nullptr;
    bool check = ExpectedFileDigest(source, expected);
    DWORD error = CopyFileContents(source, target, where, targetMayBeSource, check, expected);
    return ReportCopy(source, target, error);
}

bool DecodeFileWithProgress(PayloadDecoder& decoder, const PayloadFile& file, const char* source, const char* target,
                            const TargetFolder& where) {
    ShowCopying(source, target);
    return ReportCopy(source, target, DecodeFileContents(decoder, file, target, where));
}

void LeaveUnchanged(const char* source, const char* target) {
    if (!SuppressBoxes) {
        ComposeProgressText(Text, source, target);
        SetControlText(ProgressText, Text);
    }
    BytesWritten += FileSizeOf(target);
    Note("unchanged, already in place: ", target);
}

unsigned long long CopiedBytes() {
    return BytesWritten;
}
