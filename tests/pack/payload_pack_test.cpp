// The payload the packaging tool composes, read back the way an installer
// reads it: the trailer, the directory through ReadPayloadDirectory, then
// each stream decoded here with libdeflate's and the LZMA SDK's own decoders,
// so that a fault in the composing cannot hide behind a decoder of ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <libdeflate.h>

extern "C" {
#include <LzmaDec.h>
}

#include "common/payload.h"
#include "common/stamp.h"
#include "tools/pack/distribution.h"
#include "tools/pack/payload_pack.h"
#include "tools/pack/stamp_setup.h"

namespace fs = std::filesystem;

namespace {

void* Alloc(void*, size_t size) {
    return std::malloc(size);
}
void Free(void*, void* address) {
    std::free(address);
}
ISzAlloc allocator = {Alloc, Free};

std::string Digest(const std::string& data) {
    Sha256 hash;
    hash.Update(data.data(), data.size());
    unsigned char digest[Sha256Size];
    hash.Finish(digest);
    return std::string(reinterpret_cast<const char*>(digest), Sha256Size);
}

// Bytes that no compressor shrinks, the same on every run.
std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    std::uint32_t x = seed;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// Text that compresses well, but not into nothing.
std::string Text(std::size_t size, std::uint32_t seed) {
    static const char* const words[] = {"instalar ", "ficheiro ", "pasta ", "programa ", "desinstalar\r\n",
                                        "Kestrow ", "registo ", "atalho "};
    std::string text;
    std::uint32_t x = seed;
    while (text.size() < size) {
        x = x * 1103515245u + 12345u;
        text += words[(x >> 16) % 8];
    }
    text.resize(size);
    return text;
}

std::uint32_t U32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Decodes one stream's packed bytes; a failure is recorded on the test.
std::string DecodeStream(const PayloadStream& stream, const std::string& packed) {
    if (stream.Method == PayloadMethod::Stored) return packed;
    std::string out(stream.UnpackedSize, '\0');
    if (stream.Method == PayloadMethod::Deflate) {
        std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decoder(
            libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
        std::size_t in = 0;
        for (std::size_t at = 0; at < out.size(); at += PayloadDeflateChunk) {
            std::size_t size = std::min<std::size_t>(PayloadDeflateChunk, out.size() - at);
            if (in + 4 > packed.size()) {
                ADD_FAILURE() << "a deflate stream ends before its chunks";
                return "";
            }
            std::uint32_t chunk = U32(packed, in);
            EXPECT_LE(chunk, PayloadMaxDeflateChunk);
            std::size_t produced = 0;
            EXPECT_EQ(libdeflate_deflate_decompress(decoder.get(), packed.data() + in + 4, chunk, &out[at], size,
                                                    &produced),
                      LIBDEFLATE_SUCCESS);
            EXPECT_EQ(produced, size);
            in += 4 + chunk;
        }
        EXPECT_EQ(in, packed.size()) << "bytes after the last chunk";
        return out;
    }
    unsigned char properties[5];
    std::memcpy(properties, packed.data(), 5);
    std::uint32_t dictionary = 0;
    EXPECT_TRUE(CheckLzmaProperties(properties, dictionary));
    // Never more dictionary than the stream needs (the encoder's steps are
    // 2 and 3 times a power of two, the least 64 KiB).
    EXPECT_LE(dictionary, std::max<std::uint64_t>(stream.UnpackedSize + stream.UnpackedSize / 2, 1u << 16));
    EXPECT_EQ(properties[0], (2 * 5 + 0) * 9 + 3) << "lc 3, lp 0, pb 2";
    SizeT outSize = out.size();
    SizeT inSize = packed.size() - 5;
    ELzmaStatus status;
    EXPECT_EQ(LzmaDecode(reinterpret_cast<Byte*>(out.data()), &outSize,
                         reinterpret_cast<const Byte*>(packed.data()) + 5, &inSize, properties, 5, LZMA_FINISH_END,
                         &status, &allocator),
              SZ_OK);
    EXPECT_EQ(outSize, out.size());
    EXPECT_EQ(inSize, packed.size() - 5) << "packed bytes left over";
    return out;
}

struct DecodedFile {
    std::string Name;
    std::size_t Stream;
    PayloadMethod Method;
    std::string Bytes;
    std::string Digest;  // as the directory gives it
};

// Reads a payload whole from its trailer; empty on any failure, which is
// recorded on the test.
std::vector<DecodedFile> ReadPayload(const std::string& payload) {
    if (payload.size() < PayloadTrailerSize) {
        ADD_FAILURE() << "no room for a trailer";
        return {};
    }
    unsigned char trailer[PayloadTrailerSize];
    std::memcpy(trailer, payload.data() + payload.size() - PayloadTrailerSize, PayloadTrailerSize);
    std::uint64_t payloadSize = 0;
    std::uint32_t directorySize = 0;
    EXPECT_EQ(ReadPayloadTrailer(trailer, payload.size(), payloadSize, directorySize), PayloadTrailer::Present);
    EXPECT_EQ(payloadSize, payload.size());
    auto directory = std::make_unique<PayloadDirectory>();
    const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
    PayloadProblem problem = ReadPayloadDirectory(bytes + payload.size() - PayloadTrailerSize - directorySize,
                                                  directorySize, payloadSize, *directory);
    if (problem != PayloadProblem::None) {
        ADD_FAILURE() << "the directory does not read: problem " << static_cast<int>(problem);
        return {};
    }
    std::vector<std::string> streams;
    for (std::size_t s = 0; s < directory->StreamCount; ++s) {
        const PayloadStream& stream = directory->Streams[s];
        streams.push_back(DecodeStream(stream, payload.substr(stream.PackedOffset, stream.PackedSize)));
    }
    std::vector<DecodedFile> files;
    for (std::size_t f = 0; f < directory->FileCount; ++f) {
        const PayloadFile& file = directory->Files[f];
        files.push_back({file.Name, file.Stream, directory->Streams[file.Stream].Method,
                         streams[file.Stream].substr(file.Offset, file.Size),
                         std::string(reinterpret_cast<const char*>(file.Digest), Sha256Size)});
    }
    return files;
}

// A small distribution: each kind of file the rule tells apart.
std::vector<PayloadSource> Fixture() {
    return {
        {"Install.log", Text(900, 1)},
        {"uninst-Editor.exe", Text(40000, 2)},
        {"editor.exe", Text(70000, 3)},
        {"media\\intro.bin", RandomBytes(300000, 4)},   // does not compress: stored
        {"empty.txt", ""},                               // stored, no bytes
        {"docs\\caf\xC3\xA9.txt", Text(2200000, 5)},    // three deflate chunks
        {"one.txt", "x"},                                // deflate would make it larger
        {"docs\\leia-me.txt", Text(5000, 6)},
    };
}

struct SettingCase {
    const char* Name;
    Compression Setting;
    PayloadMethod Compressible;  // what a file that compresses gets
};

const SettingCase settings[] = {
    {"fast", Compression::Fast, PayloadMethod::Deflate},
    {"max", Compression::Max, PayloadMethod::Lzma},
    {"store", Compression::Store, PayloadMethod::Stored},
};

// Every file comes back byte for byte under its name, with its SHA-256 in
// the directory, packed by the method its bytes and the setting call for.
TEST(PayloadPack, EverySettingRoundTrips) {
    const std::vector<PayloadSource> sources = Fixture();
    for (const SettingCase& c : settings) {
        std::string payload;
        PayloadSummary summary;
        std::string error;
        ASSERT_TRUE(ComposePayload(sources, c.Setting, payload, summary, error)) << c.Name << ": " << error;
        std::vector<DecodedFile> files = ReadPayload(payload);
        ASSERT_EQ(files.size(), sources.size()) << c.Name;
        EXPECT_EQ(files[0].Name, "Install.log") << c.Name;
        std::size_t stored = 0;
        for (const PayloadSource& source : sources) {
            auto file = std::find_if(files.begin(), files.end(),
                                     [&](const DecodedFile& f) { return f.Name == source.Name; });
            ASSERT_NE(file, files.end()) << c.Name << ": " << source.Name;
            EXPECT_TRUE(file->Bytes == source.Bytes) << c.Name << ": " << source.Name;
            EXPECT_EQ(file->Digest, Digest(source.Bytes)) << c.Name << ": " << source.Name;
            bool incompressible = source.Bytes.size() <= 1 || source.Name == "media\\intro.bin";
            PayloadMethod expected = incompressible ? PayloadMethod::Stored : c.Compressible;
            EXPECT_EQ(file->Method, expected) << c.Name << ": " << source.Name;
            stored += file->Method == PayloadMethod::Stored;
        }
        EXPECT_EQ(summary.StoredFiles, stored) << c.Name;
        EXPECT_EQ(summary.StoredFiles + summary.DeflateFiles + summary.LzmaFiles, sources.size()) << c.Name;
        EXPECT_EQ(summary.PayloadSize, payload.size()) << c.Name;
        if (c.Setting != Compression::Store) {
            EXPECT_LT(payload.size(), summary.UnpackedSize / 2) << c.Name << ": the text did not shrink";
        }
    }
}

// The directory's order: Fast and Store keep the order given; Max lists the
// solid stream's files together, in the order given, and the stored ones
// after them, unless they come before its first file. Stored files listed
// one after the other share a stream.
TEST(PayloadPack, ListsTheFilesInTheLogsOrderByStream) {
    struct OrderCase {
        const char* Name;
        Compression Setting;
        bool StoredLog;  // Install.log itself does not compress
        std::vector<std::string> Expected;
        std::vector<std::size_t> Streams;  // each file's, in the directory's order
    } cases[] = {
        {"FastKeepsTheOrder", Compression::Fast, false, {"Install.log", "a.bin", "e.bin", "b.txt", "c.bin", "d.txt"},
         {0, 1, 1, 2, 3, 4}},
        {"StoreKeepsTheOrder", Compression::Store, false,
         {"Install.log", "a.bin", "e.bin", "b.txt", "c.bin", "d.txt"}, {0, 0, 0, 0, 0, 0}},
        {"MaxSolidFirst", Compression::Max, false, {"Install.log", "b.txt", "d.txt", "a.bin", "e.bin", "c.bin"},
         {0, 0, 0, 1, 1, 1}},
        {"MaxStoredLogFirst", Compression::Max, true, {"Install.log", "a.bin", "e.bin", "b.txt", "d.txt", "c.bin"},
         {0, 0, 0, 1, 1, 2}},
        {"FastStoredLogFirst", Compression::Fast, true, {"Install.log", "a.bin", "e.bin", "b.txt", "c.bin", "d.txt"},
         {0, 0, 0, 1, 2, 3}},
    };
    for (const OrderCase& c : cases) {
        std::vector<PayloadSource> sources = {
            {"Install.log", c.StoredLog ? RandomBytes(700, 9) : Text(700, 9)},
            {"a.bin", RandomBytes(5000, 10)},
            {"e.bin", RandomBytes(3000, 14)},
            {"b.txt", Text(5000, 11)},
            {"c.bin", RandomBytes(5000, 12)},
            {"d.txt", Text(5000, 13)},
        };
        std::string payload;
        PayloadSummary summary;
        std::string error;
        ASSERT_TRUE(ComposePayload(sources, c.Setting, payload, summary, error)) << c.Name << ": " << error;
        std::vector<std::string> names;
        std::vector<std::size_t> streams;
        for (const DecodedFile& file : ReadPayload(payload)) {
            names.push_back(file.Name);
            streams.push_back(file.Stream);
        }
        EXPECT_EQ(names, c.Expected) << c.Name;
        EXPECT_EQ(streams, c.Streams) << c.Name;
    }
}

TEST(PayloadPack, WorthCompressingNeedsOneThirtySecond) {
    struct WorthCase {
        std::uint64_t Size, Packed;
        bool Worth;
    } cases[] = {
        {3200, 3100, true},     // saves exactly 1/32
        {3200, 3101, false},    // saves less
        {3200, 3200, false},    // saves nothing
        {3200, 3300, false},    // grows
        {1, 0, true},           // the least file, a byte saved
        {1, 3, false},
        {0, 0, false},          // an empty file is stored
        {std::uint64_t{1} << 33, (std::uint64_t{1} << 33) - (std::uint64_t{1} << 28), true},
    };
    for (const WorthCase& c : cases) {
        EXPECT_EQ(WorthCompressing(c.Size, c.Packed), c.Worth) << c.Size << " to " << c.Packed;
    }
}

// What the payload's format cannot carry is refused with a message, not
// written.
TEST(PayloadPack, RefusesFilesThePayloadCannotCarry) {
    std::vector<PayloadSource> tooMany = {{"Install.log", "log"}};
    for (std::size_t i = 0; i < PayloadMaxFiles; ++i) tooMany.push_back({"f" + std::to_string(i), "x"});
    struct RefusedCase {
        const char* Name;
        std::vector<PayloadSource> Files;
    } cases[] = {
        {"NoFiles", {}},
        {"TooMany", tooMany},
        {"LogNotFirst", {{"a.txt", "a"}, {"Install.log", "log"}}},
        {"SameNameInOtherCase", {{"Install.log", "log"}, {"A.txt", "a"}, {"a.TXT", "b"}}},
        {"ClimbingName", {{"Install.log", "log"}, {"..\\a.txt", "a"}}},
        {"NameTooLong", {{"Install.log", "log"}, {std::string(400, 'a'), "a"}}},
    };
    for (const RefusedCase& c : cases) {
        for (const SettingCase& s : settings) {
            std::string payload = "before";
            PayloadSummary summary;
            std::string error;
            EXPECT_FALSE(ComposePayload(c.Files, s.Setting, payload, summary, error)) << c.Name << ", " << s.Name;
            EXPECT_FALSE(error.empty()) << c.Name << ", " << s.Name;
        }
    }
}

// A kit setup.exe that carries a payload already would ship a second
// distribution in front of the new one: both ways of stamping refuse it.
TEST(PayloadPack, RefusesAKitProgramThatCarriesAPayload) {
    std::string payload;
    PayloadSummary summary;
    std::string error;
    ASSERT_TRUE(ComposePayload({{"Install.log", Text(500, 1)}}, Compression::Fast, payload, summary, error));
    auto stamp = std::make_unique<Stamp>();
    std::memset(stamp.get(), 0, sizeof(Stamp));
    std::string single = "MZ setup";
    ASSERT_TRUE(ComposeSingleSetup(single, payload, *stamp, error)) << error;

    std::string again = single;
    EXPECT_FALSE(ComposeSingleSetup(again, payload, *stamp, error));
    EXPECT_NE(error.find("payload"), std::string::npos) << error;
    again = single;
    error.clear();
    EXPECT_FALSE(StampProgramBytes(again, *stamp, error));
    EXPECT_NE(error.find("payload"), std::string::npos) << error;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The sample product packed into one setup.exe in every setting: the kit's
// program, then the payload, then a version-2 stamp with the folder
// distribution's texts and digests and the payload's size and SHA-256.
TEST(PayloadPack, SingleFileDistributionOfTheSample) {
    const fs::path sample = fs::path(KESTROW_SOURCE_DIR) / "sample";
    const fs::path root = fs::temp_directory_path() / "pack-test-single-file";
    fs::remove_all(root);
    fs::create_directories(root / "kit");
    fs::create_directories(root / "product");
    // The kit's programs stand in as a few bytes each; the product is the
    // sample's files and a file that does not compress.
    std::ofstream(root / "kit" / "setup.exe", std::ios::binary) << "MZ setup program";
    std::ofstream(root / "kit" / "uninst.exe", std::ios::binary) << Text(30000, 7);
    fs::copy_file(sample / "leia-me.txt", root / "product" / "leia-me.txt");
    fs::copy_file(sample / "hello.c", root / "product" / "hello.exe");
    std::ofstream(root / "product" / "data.bin", std::ios::binary) << RandomBytes(100000, 8);

    std::vector<ProductItem> items;
    std::string error;
    ASSERT_TRUE(ListProduct(root / "product", fs::path(), items, error)) << error;
    std::vector<Problem> problems;
    Plan plan = PlanDistribution(ReadFile(sample / "product.txt") + "publisher: Kestrow Lda.\nurl: https://example.com/\n",
                                 "product.txt", items, problems);
    ASSERT_TRUE(problems.empty()) << problems[0].Where << ": " << problems[0].What;
    const KitPrograms kit{root / "kit" / "setup.exe", root / "kit" / "uninst.exe"};
    ASSERT_TRUE(WriteDistribution(plan, root / "product", kit, nullptr, root / "folder", error)) << error;
    // The folder distribution's stamp, to compare with.
    std::string folderSetup = ReadFile(root / "folder" / "setup.exe");
    unsigned char trailer[StampTrailerSize];
    std::memcpy(trailer, folderSetup.data() + folderSetup.size() - StampTrailerSize, StampTrailerSize);
    std::size_t folderBlock = 0;
    ASSERT_EQ(ReadStampTrailer(trailer, folderSetup.size(), folderBlock), StampTrailer::Present);
    auto folderStamp = std::make_unique<Stamp>();
    ASSERT_TRUE(ParseStamp(reinterpret_cast<const unsigned char*>(folderSetup.data()) + folderSetup.size() - folderBlock,
                           folderBlock, *folderStamp));

    for (const SettingCase& c : settings) {
        const fs::path output = root / c.Name;
        PayloadSummary summary;
        ASSERT_TRUE(WriteSingleFileDistribution(plan, root / "product", kit, nullptr, c.Setting, output, summary,
                                                error))
            << c.Name << ": " << error;
        std::vector<std::string> written;
        for (const auto& entry : fs::directory_iterator(output)) written.push_back(entry.path().filename().string());
        EXPECT_EQ(written, std::vector<std::string>{"setup.exe"}) << c.Name;
        EXPECT_FALSE(fs::exists(root / (std::string(c.Name) + ".partial"))) << c.Name;
        EXPECT_FALSE(fs::exists(root / (std::string(c.Name) + ".files"))) << c.Name;

        std::string setup = ReadFile(output / "setup.exe");
        EXPECT_EQ(setup.size() % 8, 0u) << c.Name;
        std::memcpy(trailer, setup.data() + setup.size() - StampTrailerSize, StampTrailerSize);
        std::size_t blockSize = 0;
        ASSERT_EQ(ReadStampTrailer(trailer, setup.size(), blockSize), StampTrailer::Present) << c.Name;
        auto stamp = std::make_unique<Stamp>();
        ASSERT_TRUE(ParseStamp(reinterpret_cast<const unsigned char*>(setup.data()) + setup.size() - blockSize,
                               blockSize, *stamp))
            << c.Name;
        EXPECT_TRUE(stamp->HasPayload) << c.Name;
        EXPECT_EQ(setup.substr(setup.size() - 12, 4), std::string("\x02\0\0\0", 4)) << c.Name << ": not version 2";
        EXPECT_STREQ(stamp->Version, folderStamp->Version) << c.Name;
        EXPECT_STREQ(stamp->Publisher, folderStamp->Publisher) << c.Name;
        EXPECT_STREQ(stamp->Url, folderStamp->Url) << c.Name;
        EXPECT_EQ(std::memcmp(stamp->LogDigest, folderStamp->LogDigest, Sha256Size), 0) << c.Name;
        ASSERT_EQ(stamp->DigestCount, folderStamp->DigestCount) << c.Name;
        EXPECT_EQ(std::memcmp(stamp->FileDigests, folderStamp->FileDigests, Sha256Size * stamp->DigestCount), 0)
            << c.Name;

        ASSERT_LE(stamp->PayloadSize + 16, setup.size() - blockSize) << c.Name;
        std::string payload = setup.substr(setup.size() - blockSize - stamp->PayloadSize, stamp->PayloadSize);
        EXPECT_EQ(setup.substr(0, setup.size() - blockSize - payload.size()), "MZ setup program") << c.Name;
        EXPECT_EQ(Digest(payload), std::string(reinterpret_cast<const char*>(stamp->PayloadDigest), Sha256Size))
            << c.Name;
        std::vector<DecodedFile> files = ReadPayload(payload);
        // Install.log, then every entry of the log but the log itself.
        ASSERT_EQ(files.size(), plan.Entries.size()) << c.Name;
        EXPECT_EQ(files[0].Name, "Install.log") << c.Name;
        for (const DecodedFile& file : files) {
            std::string path = file.Name;
            std::replace(path.begin(), path.end(), '\\', '/');
            std::string expected = ReadFile(root / "folder" / fs::u8path(path));
            EXPECT_TRUE(file.Bytes == expected) << c.Name << ": " << file.Name;
            EXPECT_EQ(file.Digest, Digest(expected)) << c.Name << ": " << file.Name;
            if (file.Name == "data.bin") {
                EXPECT_EQ(file.Method, PayloadMethod::Stored) << c.Name;
            }
        }
    }
    // An output folder holding a single-file distribution is one to replace.
    PayloadSummary summary;
    EXPECT_EQ(CheckOutputFolder(root / "product", root / "fast"), "");
    EXPECT_TRUE(WriteSingleFileDistribution(plan, root / "product", kit, nullptr, Compression::Fast, root / "fast",
                                            summary, error))
        << error;
    fs::remove_all(root);
}

}  // namespace
