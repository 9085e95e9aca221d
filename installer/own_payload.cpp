#include "installer/own_payload.h"

#include <windows.h>

#include <cstdlib>
#include <new>

#include "common/names.h"
#include "common/stamp.h"
#include "common/texts.h"
#include "common/win/file_ops.h"
#include "common/win/transcript.h"
#include "installer/installer_state.h"
#include "installer/own_stamp.h"

namespace {

// Install.log is read whole into memory; one larger than this is no log the
// packaging tool writes.
constexpr std::size_t MaxLogBytes = PayloadDeflateChunk;

HANDLE Program = INVALID_HANDLE_VALUE;
unsigned long long PayloadStart;
PayloadDirectory Directory;
unsigned char DirectoryBytes[PayloadMaxDirectorySize];
unsigned char* LogBytes;
std::size_t LogSize;
// The payload is hashed in blocks of this; uninitialised, it takes no room
// in the program's file.
unsigned char HashBlock[64 * 1024];

bool ReadAt(unsigned long long offset, void* buffer, std::size_t size) {
    LONG high = static_cast<LONG>(offset >> 32);
    if (SetFilePointer(Program, static_cast<LONG>(offset), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR) {
        return false;
    }
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD read = 0;
        if (!ReadFile(Program, bytes, wanted, &read, nullptr) || read == 0) return false;
        bytes += read;
        size -= read;
    }
    return true;
}

// The payload's bytes, from the program's own file.
class ProgramBytes final : public PayloadBytes {
public:
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        return offset <= Directory.PayloadSize && size <= Directory.PayloadSize - offset &&
               ::ReadAt(PayloadStart + offset, buffer, size);
    }
};

class LogSink final : public PayloadSink {
public:
    bool Write(const unsigned char* data, std::size_t size) override {
        if (size > MaxLogBytes - LogSize) return false;
        for (std::size_t i = 0; i < size; ++i) LogBytes[LogSize + i] = data[i];
        LogSize += size;
        return true;
    }
};

// Made once the directory is read; never destroyed: the program ends
// through ExitProcess.
alignas(ProgramBytes) unsigned char BytesStorage[sizeof(ProgramBytes)];
alignas(PayloadDecoder) unsigned char DecoderStorage[sizeof(PayloadDecoder)];
PayloadDecoder* Decoder;

bool HasStampedDigest(const Stamp& stamp) {
    Sha256 hash;
    for (unsigned long long done = 0; done < stamp.PayloadSize;) {
        unsigned long long left = stamp.PayloadSize - done;
        std::size_t size = left < sizeof HashBlock ? static_cast<std::size_t>(left) : sizeof HashBlock;
        if (!ReadAt(PayloadStart + done, HashBlock, size)) return false;
        hash.Update(HashBlock, size);
        done += size;
    }
    unsigned char digest[Sha256Size];
    hash.Finish(digest);
    return SameDigest(digest, stamp.PayloadDigest);
}

// The payload's trailer right before the stamp, giving the stamp's size.
bool FindPayload(const Stamp& stamp, std::uint32_t& directorySize) {
    unsigned long long end = OwnStampStart();
    unsigned char trailer[PayloadTrailerSize];
    std::uint64_t size = 0;
    if (end < PayloadTrailerSize || !ReadAt(end - PayloadTrailerSize, trailer, PayloadTrailerSize) ||
        ReadPayloadTrailer(trailer, end, size, directorySize) != PayloadTrailer::Present) {
        Note("setup.exe's stamp names a payload, but none lies before it");
        return false;
    }
    if (size != stamp.PayloadSize) {
        Note("setup.exe's payload is not of the size its stamp gives");
        return false;
    }
    PayloadStart = end - size;
    return true;
}

}  // namespace

#ifndef KESTROW_FOLDER_SETUP
bool HasOwnPayload() {
    const Stamp* stamp = OwnStampRead();
    return stamp != nullptr && stamp->HasPayload;
}
#endif

bool OpenOwnPayload() {
    const Stamp& stamp = *OwnStampRead();
    char self[PathCapacity];
    if (Program == INVALID_HANDLE_VALUE) {
        if (!OwnProgramFile(self)) return false;
        Program = OpenByName(self, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
        if (Program == INVALID_HANDLE_VALUE) {
            NoteError("setup.exe cannot read its own file: ", self, GetLastError());
            return false;
        }
    }
    std::uint32_t directorySize = 0;
    if (!FindPayload(stamp, directorySize)) return false;
    if (!HasStampedDigest(stamp)) {
        Note("setup.exe's payload refused: its SHA-256 differs from the one the installer was stamped with");
        return false;
    }
    unsigned long long directoryStart = PayloadStart + stamp.PayloadSize - PayloadTrailerSize - directorySize;
    PayloadProblem problem = PayloadProblem::Truncated;
    if (ReadAt(directoryStart, DirectoryBytes, directorySize)) {
        problem = ReadPayloadDirectory(DirectoryBytes, directorySize, stamp.PayloadSize, Directory);
    }
    if (problem != PayloadProblem::None) {
        char code[16] = "";
        AppendNumber(code, static_cast<unsigned long>(problem), 10);
        Note("setup.exe's payload refused: its directory breaks a rule, number ", code);
        return false;
    }
    const PayloadFile& log = Directory.Files[0];
    if (!SameDigest(log.Digest, stamp.LogDigest) || log.Size > MaxLogBytes) {
        Note("Install.log refused: its SHA-256 differs from the one the installer was stamped with");
        return false;
    }
    Decoder = new (DecoderStorage) PayloadDecoder(Directory, *new (BytesStorage) ProgramBytes());
    if (LogBytes == nullptr) LogBytes = static_cast<unsigned char*>(std::malloc(MaxLogBytes));
    LogSize = 0;
    LogSink sink;
    if (LogBytes == nullptr || Decoder->Decode(log, sink) != DecodeResult::Done) {
        Note("Install.log refused: it does not decode out of setup.exe's payload");
        return false;
    }
    Note("setup.exe carries its distribution: every file is decoded from its payload");
    return true;
}

const unsigned char* PayloadLogBytes(std::size_t& size) {
    size = LogSize;
    return LogBytes;
}

bool PayloadFitsLog() {
    const Stamp& stamp = *OwnStampRead();
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        const char* name = Log.Entries[i].FileName.Text;
        const PayloadFile* file = FindPayloadFile(Directory, name);
        if (file == nullptr) {
            Note("setup.exe's payload lacks a file Install.log lists: ", name);
            return false;
        }
        if (i > stamp.DigestCount || !SameDigest(file->Digest, stamp.FileDigests[i - 1])) {
            Note("setup.exe's payload holds a file whose SHA-256 differs from the stamped one: ", name);
            return false;
        }
    }
    for (std::size_t f = 1; f < Directory.FileCount; ++f) {
        bool listed = false;
        for (unsigned i = 1; i <= Log.EntryCount && !listed; ++i) {
            listed = SameName(Directory.Files[f].Name, Log.Entries[i].FileName.Text);
        }
        if (!listed) {
            Note("setup.exe's payload holds a file Install.log does not list: ", Directory.Files[f].Name);
            return false;
        }
    }
    return true;
}

const PayloadDirectory& OwnPayloadDirectory() {
    return Directory;
}

const PayloadFile* OwnPayloadFile(const char* name) {
    return FindPayloadFile(Directory, name);
}

PayloadDecoder& OwnPayloadDecoder() {
    return *Decoder;
}

unsigned long long OwnPayloadStart() {
    return PayloadStart;
}

void* OwnProgramHandle() {
    return Program;
}
