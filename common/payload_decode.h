// Decodes the files of a payload (common/payload.h) whose directory has been
// read, one at a time, into whatever takes their bytes: the installer's
// target file, a test's buffer. Every number the packed bytes declare is
// checked before it is trusted, and each file's size and SHA-256 against the
// directory at its end; a file that fails is reported, never passed as good.
//
// A stream is decoded forward only. A file asked for before the stream's
// cursor starts the stream again; one further on decodes and drops the bytes
// between. The run asks for the files in directory order, so a whole install
// reads each stream once.
//
// Memory is taken once, at the first file, and kept: a pair of buffers of a
// deflate chunk each (packed and unpacked, also the blocks of the other
// methods), and an LZMA stream's dictionary, at most the stream's unpacked
// size and never past PayloadMaxLzmaDictionary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/payload.h"

// The payload's bytes, read at an offset from its start.
class PayloadBytes {
public:
    virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) = 0;

protected:
    ~PayloadBytes() = default;
};

// Takes a decoded file's bytes in order, in blocks of at most
// PayloadDeflateChunk bytes. False stops the file.
class PayloadSink {
public:
    virtual bool Write(const unsigned char* data, std::size_t size) = 0;

protected:
    ~PayloadSink() = default;
};

enum class DecodeResult {
    Done,
    ReadFailed,       // the payload's bytes could not be read
    WriteFailed,      // the sink refused a block
    NoMemory,
    BadChunkSize,     // a deflate chunk's packed size is zero, over PayloadMaxDeflateChunk or past its stream
    BadData,          // the packed bytes do not decode to what the directory declares
    BadDictionary,    // LZMA properties out of range, or a dictionary over the limit
    DigestDiffers,    // the file decoded whole, but not to its SHA-256
};

class PayloadDecoder {
public:
    // Both must outlive the decoder.
    PayloadDecoder(const PayloadDirectory& directory, PayloadBytes& bytes);
    ~PayloadDecoder();
    PayloadDecoder(const PayloadDecoder&) = delete;
    PayloadDecoder& operator=(const PayloadDecoder&) = delete;

    // Decodes `file` (one of the directory's) into `sink`. After anything but
    // Done the stream starts again at its next use.
    DecodeResult Decode(const PayloadFile& file, PayloadSink& sink);

private:
    DecodeResult CopyStored(const PayloadFile& file, PayloadSink& sink);
    DecodeResult Start(std::size_t stream);
    DecodeResult Produce(std::uint64_t count, PayloadSink* sink, Sha256* hash);
    DecodeResult Next(std::size_t wanted, const unsigned char*& data, std::size_t& size);
    DecodeResult NextStored(std::size_t wanted, std::size_t& size);
    DecodeResult NextDeflate();
    DecodeResult NextLzma(std::size_t wanted, std::size_t& size);
    DecodeResult FillLzmaInput();
    DecodeResult FinishStream();
    bool Allocate();

    const PayloadDirectory& directory_;
    PayloadBytes& bytes_;
    unsigned char* packed_ = nullptr;    // PayloadMaxDeflateChunk bytes
    unsigned char* stored_ = nullptr;    // StoredBlock bytes: a stored file's, read in place
    unsigned char* unpacked_ = nullptr;  // PayloadDeflateChunk bytes
    void* deflate_ = nullptr;            // libdeflate's decompressor
    void* lzma_ = nullptr;               // the LZMA SDK's decoder state

    // The cursor: a stream started, how far its packed and unpacked bytes are
    // read, and what of the last chunk or block is still to hand out.
    bool started_ = false;
    bool finished_ = false;  // its end checked
    std::size_t stream_ = 0;
    std::uint64_t packedPos_ = 0;
    std::uint64_t unpackedPos_ = 0;
    std::size_t chunkPos_ = 0;
    std::size_t chunkSize_ = 0;
    std::size_t inputPos_ = 0;   // LZMA: the packed bytes in packed_ not yet decoded
    std::size_t inputSize_ = 0;
};
