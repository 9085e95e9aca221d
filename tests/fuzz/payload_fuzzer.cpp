// Fuzz target of the payload's directory reader. The payload comes with a
// downloaded setup.exe; its signature may be missing or someone else's, so no
// sequence of bytes may make the reader read out of bounds, and a directory
// it accepts must hold together: every file inside its stream, every stream
// inside the packed bytes, and composing it again gives the same bytes.
// The input is the payload's end: the last 24 bytes are its trailer, the
// bytes before them are read as the directory and what precedes it. When the
// input holds the whole payload, every file the directory admits is decoded
// too: a file the decoder passes is exactly as long as declared, and no file
// ever gets a byte past its declared size. The output is bounded so that a
// declared size of gigabytes costs no more than a few megabytes of work.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/paths.h"
#include "common/payload.h"
#include "common/payload_decode.h"

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
#define REQUIRE(condition) Require(condition, #condition)

class InputBytes final : public PayloadBytes {
public:
    InputBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        if (offset > size_ || size > size_ - offset) return false;
        std::memcpy(buffer, data_ + offset, size);
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

constexpr std::size_t MaxOutput = 4u << 20;

class BoundedSink final : public PayloadSink {
public:
    bool Write(const unsigned char*, std::size_t size) override {
        REQUIRE(size > 0 && size <= PayloadDeflateChunk);
        if (size > MaxOutput - total) return false;
        total += size;
        file += size;
        return true;
    }
    std::size_t total = 0;
    std::uint64_t file = 0;
};

void DecodeEveryFile(const PayloadDirectory& directory, const std::uint8_t* payload) {
    InputBytes bytes(payload, directory.PayloadSize);
    PayloadDecoder decoder(directory, bytes);
    BoundedSink sink;
    for (std::size_t f = 0; f < directory.FileCount; ++f) {
        const PayloadFile& file = directory.Files[f];
        sink.file = 0;
        DecodeResult result = decoder.Decode(file, sink);
        REQUIRE(sink.file <= file.Size);
        if (result == DecodeResult::Done) REQUIRE(sink.file == file.Size);
        if (sink.total >= MaxOutput) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < PayloadTrailerSize) return 0;
    unsigned char trailer[PayloadTrailerSize];
    std::memcpy(trailer, data + size - PayloadTrailerSize, PayloadTrailerSize);
    std::uint64_t payloadSize = 0;
    std::uint32_t directorySize = 0;
    // The payload may claim more bytes before the input than it holds: the
    // packed streams are never read here, only their sizes.
    if (ReadPayloadTrailer(trailer, std::uint64_t{1} << 40, payloadSize, directorySize) != PayloadTrailer::Present) {
        return 0;
    }
    if (directorySize > size - PayloadTrailerSize) return 0;
    // Exactly the directory's bytes, so that a read past them is the
    // sanitizer's to see.
    std::vector<unsigned char> directory(data + size - PayloadTrailerSize - directorySize,
                                         data + size - PayloadTrailerSize);
    auto read = std::make_unique<PayloadDirectory>();
    if (ReadPayloadDirectory(directory.data(), directory.size(), payloadSize, *read) != PayloadProblem::None) return 0;

    REQUIRE(read->StreamCount >= 1 && read->StreamCount <= PayloadMaxFiles);
    REQUIRE(read->FileCount >= 1 && read->FileCount <= PayloadMaxFiles);
    REQUIRE(read->StreamsSize + directorySize + PayloadTrailerSize == payloadSize);
    std::uint64_t packedEnd = 0;
    for (std::size_t s = 0; s < read->StreamCount; ++s) {
        REQUIRE(read->Streams[s].PackedOffset == packedEnd);
        packedEnd += read->Streams[s].PackedSize;
    }
    REQUIRE(packedEnd == read->StreamsSize);
    for (std::size_t f = 0; f < read->FileCount; ++f) {
        const PayloadFile& file = read->Files[f];
        REQUIRE(file.Stream < read->StreamCount);
        REQUIRE(file.Size <= PayloadMaxFileSize);
        REQUIRE(file.Offset + file.Size <= read->Streams[file.Stream].UnpackedSize);
        REQUIRE(CheckRelativePath(file.Name) == PathProblem::None);
        REQUIRE(FindPayloadFile(*read, file.Name) == &file);
    }

    std::vector<unsigned char> composed(PayloadMaxDirectorySize);
    composed.resize(ComposePayloadDirectory(*read, composed.data(), composed.size()));
    REQUIRE(composed.size() == directorySize + PayloadTrailerSize);
    REQUIRE(std::memcmp(composed.data(), directory.data(), directorySize) == 0);
    REQUIRE(std::memcmp(composed.data() + directorySize, trailer, PayloadTrailerSize) == 0);

    if (payloadSize <= size) DecodeEveryFile(*read, data + size - payloadSize);
    return 0;
}
