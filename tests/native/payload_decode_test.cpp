#include "common/payload_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "payload_builder.h"

namespace {

using payload::Built;
using payload::File;
using payload::Stream;

class MemoryBytes final : public PayloadBytes {
public:
    explicit MemoryBytes(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
        std::memcpy(buffer, bytes_.data() + offset, size);
        read += size;
        return true;
    }
    std::uint64_t read = 0;  // bytes read so far

private:
    const std::vector<unsigned char>& bytes_;
};

// Keeps what it is given; refuses a block once `failAfter` bytes are in.
class MemorySink final : public PayloadSink {
public:
    bool Write(const unsigned char* data, std::size_t size) override {
        largestBlock = size > largestBlock ? size : largestBlock;
        if (bytes.size() + size > failAfter) return false;
        bytes.append(reinterpret_cast<const char*>(data), size);
        return true;
    }
    std::string bytes;
    std::size_t largestBlock = 0;
    std::size_t failAfter = static_cast<std::size_t>(-1);
};

// A payload read as the installer reads it: the trailer from the end, the
// directory before it.
PayloadProblem ReadDirectory(const std::vector<unsigned char>& bytes, PayloadDirectory& directory) {
    unsigned char trailer[PayloadTrailerSize];
    if (bytes.size() < PayloadTrailerSize) return PayloadProblem::Truncated;
    std::memcpy(trailer, bytes.data() + bytes.size() - PayloadTrailerSize, PayloadTrailerSize);
    std::uint64_t payloadSize = 0;
    std::uint32_t directorySize = 0;
    if (ReadPayloadTrailer(trailer, bytes.size(), payloadSize, directorySize) != PayloadTrailer::Present ||
        payloadSize != bytes.size()) {
        return PayloadProblem::Truncated;
    }
    const unsigned char* start = bytes.data() + bytes.size() - PayloadTrailerSize - directorySize;
    return ReadPayloadDirectory(start, directorySize, payloadSize, directory);
}

std::unique_ptr<PayloadDirectory> ReadOrFail(const std::vector<unsigned char>& bytes) {
    auto directory = std::make_unique<PayloadDirectory>();
    EXPECT_EQ(ReadDirectory(bytes, *directory), PayloadProblem::None);
    return directory;
}

std::vector<std::string> NamesOf(const std::vector<Stream>& streams) {
    std::vector<std::string> names;
    for (const Stream& stream : streams) {
        for (const File& file : stream.Files) names.push_back(file.Name);
    }
    return names;
}

std::string BytesOf(const std::vector<Stream>& streams, const std::string& name) {
    for (const Stream& stream : streams) {
        for (const File& file : stream.Files) {
            if (file.Name == name) return file.Bytes;
        }
    }
    return "<not in the payload>";
}

const std::size_t Chunk = PayloadDeflateChunk;

// Each product's files are made when its test runs, not when the tests are
// listed: every test of this binary runs in a process of its own, and making
// them all there would cost each one megabytes of bytes it never reads.
struct ProductCase {
    const char* What;
    std::vector<Stream> (*Make)();
};

File Log() {
    return {"Install.log", payload::TextBytes(700, 1)};
}

std::vector<ProductCase> Products() {
    using payload::NoiseBytes;
    using payload::TextBytes;
    constexpr PayloadMethod Stored = PayloadMethod::Stored;
    constexpr PayloadMethod Deflate = PayloadMethod::Deflate;
    constexpr PayloadMethod Lzma = PayloadMethod::Lzma;
    return {
        {"each file stored alone",
         [] {
             return std::vector<Stream>{
                 {Stored, {Log()}}, {Stored, {{"uninst.exe", NoiseBytes(5000, 2)}}}, {Stored, {{"a.txt", ""}}}};
         }},
        {"deflate, files alone and together",
         [] {
             return std::vector<Stream>{
                 {Deflate, {Log()}},
                 {Deflate, {{"uninst.exe", NoiseBytes(9000, 3)}, {"docs\\a.txt", TextBytes(20000, 4)}}}};
         }},
        {"LZMA solid, every file in one stream",
         [] {
             return std::vector<Stream>{{Lzma,
                                         {Log(),
                                          {"uninst.exe", NoiseBytes(3000, 5)},
                                          {"b.txt", TextBytes(40000, 6)},
                                          {"c.txt", TextBytes(1, 7)}}}};
         }},
        {"LZMA with its end mark",
         [] { return std::vector<Stream>{{Lzma, {Log(), {"uninst.exe", TextBytes(5000, 8)}}, 1u << 16, true}}; }},
        {"empty files, at a stream's start, middle and end, and a stream of nothing but them",
         [] {
             return std::vector<Stream>{{Deflate, {Log(), {"e1", ""}, {"x.txt", TextBytes(100, 9)}, {"e2", ""}}},
                                        {Lzma, {{"e3", ""}, {"y.txt", TextBytes(300, 10)}, {"e4", ""}}},
                                        {Deflate, {{"e5", ""}, {"e6", ""}}},
                                        {Lzma, {{"e7", ""}}},
                                        {Stored, {{"e8", ""}}}};
         }},
        {"files across deflate chunks, one larger than two chunks",
         [] {
             return std::vector<Stream>{{Stored, {Log()}},
                                        {Deflate,
                                         {{"big.bin", NoiseBytes(2 * Chunk + 12345, 11)},
                                          {"straddles.txt", TextBytes(Chunk, 12)},
                                          {"exact.txt", TextBytes(Chunk - 12345 - 1, 13)},
                                          {"last.txt", TextBytes(1, 14)}}}};
         }},
        {"a stored file larger than a block, and LZMA across blocks",
         [] {
             return std::vector<Stream>{
                 {Stored, {Log(), {"big.dat", NoiseBytes(Chunk + 77, 15)}}},
                 {Lzma, {{"lz.txt", TextBytes(Chunk + 4321, 16)}, {"lz2.txt", TextBytes(Chunk / 3, 17)}}}};
         }},
    };
}

void PrintTo(const ProductCase& product, std::ostream* out) {
    *out << product.What;
}

class PayloadDecoding : public testing::TestWithParam<ProductCase> {};

TEST_P(PayloadDecoding, EveryFileDecodesToItsBytesInBoundedBlocks) {
    const std::vector<Stream> streams = GetParam().Make();
    Built built = payload::Build(streams);
    auto directory = ReadOrFail(built.Bytes);
    MemoryBytes bytes(built.Bytes);
    PayloadDecoder decoder(*directory, bytes);
    std::vector<std::string> names = NamesOf(streams);
    ASSERT_EQ(directory->FileCount, names.size());
    for (const std::string& name : names) {
        const PayloadFile* file = FindPayloadFile(*directory, name.c_str());
        ASSERT_NE(file, nullptr) << name;
        MemorySink sink;
        ASSERT_EQ(decoder.Decode(*file, sink), DecodeResult::Done) << name;
        EXPECT_TRUE(sink.bytes == BytesOf(streams, name)) << name;
        EXPECT_LE(sink.largestBlock, PayloadDeflateChunk);
    }
}

// Asked for out of order, the decoder starts a stream again or skips ahead
// within it; asked for twice, it gives the same bytes twice.
TEST_P(PayloadDecoding, FilesAskedForInAnyOrderDecodeAlike) {
    const std::vector<Stream> streams = GetParam().Make();
    Built built = payload::Build(streams);
    auto directory = ReadOrFail(built.Bytes);
    MemoryBytes bytes(built.Bytes);
    PayloadDecoder decoder(*directory, bytes);
    std::vector<std::string> names = NamesOf(streams);
    std::vector<std::string> order(names.rbegin(), names.rend());
    order.insert(order.end(), names.begin(), names.end());
    for (std::size_t i = 0; i < names.size(); i += 2) order.push_back(names[i]);
    for (const std::string& name : order) {
        MemorySink sink;
        ASSERT_EQ(decoder.Decode(*FindPayloadFile(*directory, name.c_str()), sink), DecodeResult::Done) << name;
        EXPECT_TRUE(sink.bytes == BytesOf(streams, name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Products, PayloadDecoding, testing::ValuesIn(Products()),
                         [](const testing::TestParamInfo<ProductCase>& info) {
                             return "Product" + std::to_string(info.index);
                         });

// One stream of one method holding the log and two files, damaged after it
// was packed: by an edit of its bytes, or of its directory before that was
// composed. Every damage is refused, by the directory's reader or by the
// decoder, and no decoded file is ever passed as good.
struct Damage {
    const char* What;
    PayloadMethod Method;
    bool EndMark;
    std::function<void(PayloadDirectory&)> EditDirectory;
    // Edits the payload's bytes; `start` is where the damaged stream's packed
    // bytes start (stream 0, the only one).
    std::function<void(std::vector<unsigned char>&, const PayloadDirectory&)> EditBytes;
    std::set<PayloadProblem> DirectoryRefusals;  // empty: the directory reads
    std::set<DecodeResult> DecodeRefusals;
};

// Flips the lowest bit: in a deflate stream's last byte the high bits may be
// padding, which no decoder reads.
void FlipByteAt(std::vector<unsigned char>& bytes, std::uint64_t offset) {
    bytes[offset] ^= 0x01;
}

void SetU32At(std::vector<unsigned char>& bytes, std::uint64_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The stream and its last file declare `delta` more bytes than the data
// decodes to (or fewer, with a negative one).
std::function<void(PayloadDirectory&)> DeclareMore(std::int64_t delta, bool packedToo) {
    return [delta, packedToo](PayloadDirectory& directory) {
        directory.Streams[0].UnpackedSize += delta;
        if (packedToo) {
            directory.Streams[0].PackedSize += delta;
            directory.StreamsSize += delta;
        }
        directory.Files[directory.FileCount - 1].Size += delta;
    };
}

// The stream's last `count` packed bytes cut off, its directory saying so.
std::function<void(PayloadDirectory&)> CutPacked(std::uint64_t count) {
    return [count](PayloadDirectory& directory) {
        directory.Streams[0].PackedSize -= count;
        directory.StreamsSize -= count;
    };
}
void DropPackedTail(std::vector<unsigned char>& bytes, const PayloadDirectory& directory, std::uint64_t count) {
    std::uint64_t end = directory.Streams[0].PackedSize;  // as cut: the bytes after it go
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(end),
                bytes.begin() + static_cast<std::ptrdiff_t>(end + count));
}

std::vector<Damage> Damages() {
    const PayloadMethod Stored = PayloadMethod::Stored;
    const PayloadMethod Deflate = PayloadMethod::Deflate;
    const PayloadMethod Lzma = PayloadMethod::Lzma;
    const std::set<DecodeResult> BadOrDiffers = {DecodeResult::BadData, DecodeResult::DigestDiffers};
    auto flipMiddle = [](std::vector<unsigned char>& bytes, const PayloadDirectory& directory) {
        FlipByteAt(bytes, directory.Streams[0].PackedSize / 2);
    };
    auto flipLast = [](std::vector<unsigned char>& bytes, const PayloadDirectory& directory) {
        FlipByteAt(bytes, directory.Streams[0].PackedSize - 1);
    };
    auto wrongDigest = [](PayloadDirectory& directory) { directory.Files[1].Digest[7] ^= 1; };
    auto chunkSize = [](std::uint32_t size) {
        return [size](std::vector<unsigned char>& bytes, const PayloadDirectory&) { SetU32At(bytes, 0, size); };
    };
    auto dictionary = [](std::uint32_t size) {
        return [size](std::vector<unsigned char>& bytes, const PayloadDirectory&) { SetU32At(bytes, 1, size); };
    };
    auto lzmaByte = [](std::vector<unsigned char>& bytes, const PayloadDirectory&) { bytes[0] = 225; };
    auto cut = [](std::uint64_t count) {
        return [count](std::vector<unsigned char>& bytes, const PayloadDirectory& directory) {
            DropPackedTail(bytes, directory, count);
        };
    };
    // Garbage after the last chunk, the directory counting it in.
    auto extraPacked = [](PayloadDirectory& directory) {
        directory.Streams[0].PackedSize += 3;
        directory.StreamsSize += 3;
    };
    auto insertGarbage = [](std::vector<unsigned char>& bytes, const PayloadDirectory& directory) {
        std::uint64_t end = directory.Streams[0].PackedSize - 3;
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(end), {1, 2, 3});
    };
    return {
        {"stored, a flipped byte", Stored, false, nullptr, flipMiddle, {}, {DecodeResult::DigestDiffers}},
        {"deflate, a flipped byte", Deflate, false, nullptr, flipMiddle, {}, BadOrDiffers},
        {"deflate, its last byte flipped", Deflate, false, nullptr, flipLast, {}, BadOrDiffers},
        {"LZMA, a flipped byte", Lzma, false, nullptr, flipMiddle, {}, BadOrDiffers},
        {"LZMA, its last byte flipped", Lzma, false, nullptr, flipLast, {}, BadOrDiffers},
        {"stored, a wrong file hash", Stored, false, wrongDigest, nullptr, {}, {DecodeResult::DigestDiffers}},
        {"deflate, a wrong file hash", Deflate, false, wrongDigest, nullptr, {}, {DecodeResult::DigestDiffers}},
        {"LZMA, a wrong file hash", Lzma, false, wrongDigest, nullptr, {}, {DecodeResult::DigestDiffers}},
        {"deflate, a chunk size over the limit", Deflate, false, nullptr, chunkSize(PayloadMaxDeflateChunk + 1), {},
         {DecodeResult::BadChunkSize}},
        {"deflate, a chunk size past the stream", Deflate, false, nullptr, chunkSize(PayloadMaxDeflateChunk), {},
         {DecodeResult::BadChunkSize}},
        {"deflate, a chunk of no bytes", Deflate, false, nullptr, chunkSize(0), {}, {DecodeResult::BadChunkSize}},
        {"deflate, a chunk size shorter than its data", Deflate, false, nullptr, chunkSize(20), {},
         {DecodeResult::BadData}},
        {"LZMA, a dictionary over the limit", Lzma, false, nullptr, dictionary(PayloadMaxLzmaDictionary + 1), {},
         {DecodeResult::BadDictionary}},
        {"LZMA, the largest dictionary there is", Lzma, false, nullptr, dictionary(0xFFFFFFFF), {},
         {DecodeResult::BadDictionary}},
        {"LZMA, properties out of range", Lzma, false, nullptr, lzmaByte, {}, {DecodeResult::BadDictionary}},
        {"stored, truncated", Stored, false, CutPacked(10), cut(10), {PayloadProblem::BadStreamSize}, {}},
        {"deflate, truncated", Deflate, false, CutPacked(10), cut(10), {}, {DecodeResult::BadChunkSize}},
        {"LZMA, truncated", Lzma, false, CutPacked(10), cut(10), {}, {DecodeResult::BadData}},
        {"LZMA with its end mark, truncated", Lzma, true, CutPacked(3), cut(3), {}, {DecodeResult::BadData}},
        {"stored, a declared size larger than the data", Stored, false, DeclareMore(5, false), nullptr,
         {PayloadProblem::BadStreamSize}, {}},
        {"deflate, a declared size larger than the data", Deflate, false, DeclareMore(5, false), nullptr, {},
         {DecodeResult::BadData}},
        {"LZMA, a declared size larger than the data", Lzma, false, DeclareMore(5, false), nullptr, {},
         {DecodeResult::BadData}},
        {"LZMA with its end mark, a declared size larger than the data", Lzma, true, DeclareMore(5, false), nullptr,
         {}, {DecodeResult::BadData}},
        {"deflate, a declared size smaller than the data", Deflate, false, DeclareMore(-5, false), nullptr, {},
         {DecodeResult::BadData}},
        {"LZMA, a declared size smaller than the data", Lzma, false, DeclareMore(-5, false), nullptr, {},
         {DecodeResult::BadData}},
        {"LZMA with its end mark, a declared size smaller than the data", Lzma, true, DeclareMore(-5, false),
         nullptr, {}, {DecodeResult::BadData}},
        {"deflate, packed bytes after the last chunk", Deflate, false, extraPacked, insertGarbage, {},
         {DecodeResult::BadData}},
        {"LZMA, packed bytes after the stream's end", Lzma, false, extraPacked, insertGarbage, {},
         {DecodeResult::BadData}},
    };
}

void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.What;
}

class DamagedPayload : public testing::TestWithParam<Damage> {};

TEST_P(DamagedPayload, IsRefusedAndNoFileIsPassedAsGood) {
    const Damage& damage = GetParam();
    Stream stream{damage.Method,
                  {{"Install.log", payload::TextBytes(3000, 1)},
                   {"uninst.exe", payload::NoiseBytes(2000, 2)},
                   {"readme.txt", payload::TextBytes(30000, 3)}},
                  1u << 16,
                  damage.EndMark};
    Built built = payload::Build({stream}, damage.EditDirectory);
    if (damage.EditBytes) damage.EditBytes(built.Bytes, built.Directory);

    auto directory = std::make_unique<PayloadDirectory>();
    PayloadProblem problem = ReadDirectory(built.Bytes, *directory);
    if (!damage.DirectoryRefusals.empty()) {
        EXPECT_EQ(damage.DirectoryRefusals.count(problem), 1u) << damage.What;
        return;
    }
    ASSERT_EQ(problem, PayloadProblem::None) << damage.What;
    MemoryBytes bytes(built.Bytes);
    PayloadDecoder decoder(*directory, bytes);
    std::set<DecodeResult> seen;
    for (std::size_t f = 0; f < directory->FileCount; ++f) {
        const PayloadFile& file = directory->Files[f];
        MemorySink sink;
        DecodeResult result = decoder.Decode(file, sink);
        // Nothing is written past a file's declared size, good or not.
        EXPECT_LE(sink.bytes.size(), file.Size) << damage.What;
        if (result == DecodeResult::Done) {
            EXPECT_TRUE(sink.bytes == BytesOf({stream}, file.Name)) << damage.What << ": " << file.Name;
        } else {
            seen.insert(result);
        }
    }
    ASSERT_FALSE(seen.empty()) << damage.What << ": no file refused";
    for (DecodeResult result : seen) {
        EXPECT_EQ(damage.DecodeRefusals.count(result), 1u) << damage.What << ": " << static_cast<int>(result);
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedPayload, testing::ValuesIn(Damages()),
                         [](const testing::TestParamInfo<Damage>& info) {
                             return "Damage" + std::to_string(info.index);
                         });

// The properties may ask for the largest dictionary allowed: a product far
// smaller than it still decodes (the decoder holds no more than the stream).
TEST(PayloadDecoder, TheLargestAllowedDictionaryDecodes) {
    Stream stream{PayloadMethod::Lzma, {{"Install.log", payload::TextBytes(5000, 1)}}};
    Built built = payload::Build({stream});
    SetU32At(built.Bytes, 1, PayloadMaxLzmaDictionary);
    auto directory = ReadOrFail(built.Bytes);
    MemoryBytes bytes(built.Bytes);
    PayloadDecoder decoder(*directory, bytes);
    MemorySink sink;
    EXPECT_EQ(decoder.Decode(directory->Files[0], sink), DecodeResult::Done);
    EXPECT_TRUE(sink.bytes == stream.Files[0].Bytes);
}

// A sink that refuses, or bytes that cannot be read, stop the file; the
// stream then starts again, and the next file still decodes.
TEST(PayloadDecoder, ASinkOrReadFailureStopsTheFileOnly) {
    for (PayloadMethod method : {PayloadMethod::Stored, PayloadMethod::Deflate, PayloadMethod::Lzma}) {
        Stream stream{method,
                      {{"Install.log", payload::TextBytes(3000, 1)},
                       {"big.txt", payload::TextBytes(Chunk + 10, 2)},
                       {"c.txt", payload::TextBytes(10, 3)}}};
        Built built = payload::Build({stream});
        auto directory = ReadOrFail(built.Bytes);
        MemoryBytes bytes(built.Bytes);
        PayloadDecoder decoder(*directory, bytes);
        MemorySink refusing;
        refusing.failAfter = 100;
        EXPECT_EQ(decoder.Decode(directory->Files[1], refusing), DecodeResult::WriteFailed);
        MemorySink sink;
        ASSERT_EQ(decoder.Decode(directory->Files[2], sink), DecodeResult::Done);
        EXPECT_EQ(sink.bytes, stream.Files[2].Bytes);

        std::vector<unsigned char> cut(built.Bytes.begin(), built.Bytes.begin() + 20);
        MemoryBytes shortBytes(cut);
        PayloadDecoder shortDecoder(*directory, shortBytes);
        MemorySink nothing;
        EXPECT_EQ(shortDecoder.Decode(directory->Files[1], nothing), DecodeResult::ReadFailed);
    }
}

// A solid stream whose files alternate in the log with stored ones: each
// stored file is read where it lies, and the solid stream is decoded once,
// never again from its start (which made each such file cost the whole
// stream before it).
TEST(PayloadDecoder, StoredFilesBetweenASolidStreamsFilesLeaveItsPlace) {
    Stream solid{PayloadMethod::Lzma,
                 {{"Install.log", payload::TextBytes(3000, 1)},
                  {"a.txt", payload::TextBytes(Chunk / 2, 2)},
                  {"c.txt", payload::TextBytes(Chunk / 2, 3)},
                  {"e.txt", payload::TextBytes(Chunk / 2, 4)}}};
    Stream stored{PayloadMethod::Stored, {{"b.bin", payload::TextBytes(4000, 5)}, {"d.bin", payload::TextBytes(5000, 6)}}};
    Built built = payload::Build({solid, stored});
    auto directory = ReadOrFail(built.Bytes);
    MemoryBytes bytes(built.Bytes);
    PayloadDecoder decoder(*directory, bytes);
    const std::vector<std::pair<const char*, const std::string*>> order = {
        {"Install.log", &solid.Files[0].Bytes}, {"a.txt", &solid.Files[1].Bytes}, {"b.bin", &stored.Files[0].Bytes},
        {"c.txt", &solid.Files[2].Bytes},       {"d.bin", &stored.Files[1].Bytes}, {"e.txt", &solid.Files[3].Bytes}};
    for (const auto& [name, expected] : order) {
        const PayloadFile* file = FindPayloadFile(*directory, name);
        ASSERT_NE(file, nullptr) << name;
        MemorySink sink;
        ASSERT_EQ(decoder.Decode(*file, sink), DecodeResult::Done) << name;
        EXPECT_TRUE(sink.bytes == *expected) << name;
    }
    const PayloadStream& lzma = directory->Streams[directory->Files[0].Stream];
    EXPECT_LE(bytes.read, lzma.PackedSize + 4000 + 5000) << "the solid stream was read again";
}

}  // namespace
