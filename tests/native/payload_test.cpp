/*
 * Checks the payload format from both ends: packed streams, then a directory that describes
 * streams and files, then a trailer that gives the sizes. Most directory tests start from the
 * sound directory of Product(), which Compose() turns into bytes and ReadPayloadDirectory() parses
 * again, either directly or through ReadBack(). The packed streams are never built here; they
 * enter only as a byte count within the payload size. Two parameterised suites work from tables,
 * one of broken directories and one of trailers. A case has to keep all the sizes it does not mean
 * to break in agreement, or the reader could stop at another problem than the one expected.
 */
#include "common/payload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// What a test states about one file; Directory() makes up the digest. Stream is an index into the
// stream list, and Size counts unpacked bytes.
struct FileSpec {
    std::uint16_t Stream;
    std::uint64_t Size;
    std::string Name;
};

// Packed goes into the directory's StreamsSize. The sizes of the files in a stream have to add up
// to Unpacked.
struct StreamSpec {
    PayloadMethod Method;
    std::uint64_t Packed;
    std::uint64_t Unpacked;
};

// Builds a directory in a static object and returns a copy, so a later call does not change what
// an earlier caller holds. The counts are not checked against the arrays: a caller must not pass
// more streams or files than PayloadDirectory has room for.
PayloadDirectory Directory(const std::vector<StreamSpec>& streams, const std::vector<FileSpec>& files) {
    static PayloadDirectory directory;
    // Clears what the previous call left. StreamsSize is summed up with += below and would
    // otherwise grow from call to call.
    directory = PayloadDirectory();
    directory.StreamCount = streams.size();
    for (std::size_t s = 0; s < streams.size(); ++s) {
        directory.Streams[s].Method = streams[s].Method;
        directory.Streams[s].PackedSize = streams[s].Packed;
        directory.Streams[s].UnpackedSize = streams[s].Unpacked;
        directory.StreamsSize += streams[s].Packed;
    }
    directory.FileCount = files.size();
    for (std::size_t f = 0; f < files.size(); ++f) {
        directory.Files[f].Stream = files[f].Stream;
        directory.Files[f].Size = files[f].Size;
        // The digest is a marker, not a hash: file 0 is filled with 1, file 1 with 2, file 2 with
        // 3, so a digest that ends up with the wrong file shows.
        std::memset(directory.Files[f].Digest, static_cast<int>(f + 1), Sha256Size);
        // A name as long as the limit gets no terminator from strncpy; the last byte of the field
        // then has to be zero from the reset above.
        std::strncpy(directory.Files[f].Name, files[f].Name.c_str(), sizeof directory.Files[f].Name - 1);
    }
    return directory;
}

// A product of three files: the log and the program stored alone, the
// uninstaller and a readme packed together.
PayloadDirectory Product() {
    // The sizes agree: 40 + 100 packed bytes make a StreamsSize of 140, and files of 200 and 100
    // bytes fill the 300 unpacked bytes of stream 1. The broken cases rely on these numbers.
    return Directory({{PayloadMethod::Stored, 40, 40}, {PayloadMethod::Lzma, 100, 300}},
                     {{0, 40, "Install.log"}, {1, 200, "uninst.exe"}, {1, 100, "Docs\\Leia-me \u00D3tima.txt"}});
}

// Gives the buffer the largest allowed size, then cuts it to the length the composer returns. A
// return of 0 leaves the vector empty, which the tests take as a refusal.
std::vector<unsigned char> Compose(const PayloadDirectory& directory) {
    std::vector<unsigned char> bytes(PayloadMaxDirectorySize);
    bytes.resize(ComposePayloadDirectory(directory, bytes.data(), bytes.size()));
    return bytes;
}

// Splits composed bytes into the directory and the trailer, as the
// installer finds them before the stamp.
PayloadProblem ReadBack(const std::vector<unsigned char>& composed, std::uint64_t streamsSize, PayloadDirectory& out,
                        PayloadTrailer* trailerKind = nullptr) {
    // The trailer is the last part of the composed bytes, so composed must hold at least
    // PayloadTrailerSize bytes; callers check first that it is not empty.
    unsigned char trailer[PayloadTrailerSize];
    std::memcpy(trailer, composed.data() + composed.size() - PayloadTrailerSize, PayloadTrailerSize);
    std::uint64_t payloadSize = 0;
    std::uint32_t directorySize = 0;
    // The second argument is where the trailer ends, counted from the start of the streams. The
    // streams are not in composed, so their size is added as if they came before it.
    PayloadTrailer kind = ReadPayloadTrailer(trailer, streamsSize + composed.size(), payloadSize, directorySize);
    // Set before the early return, so a caller can tell Absent from Damaged although both come
    // back as Truncated.
    if (trailerKind != nullptr) *trailerKind = kind;
    if (kind != PayloadTrailer::Present) return PayloadProblem::Truncated;
    return ReadPayloadDirectory(composed.data(), directorySize, payloadSize, out);
}

TEST(Payload, ComposedDirectoryReadsBackWithOffsets) {
    PayloadDirectory original = Product();
    std::vector<unsigned char> composed = Compose(original);
    ASSERT_FALSE(composed.empty());
    static PayloadDirectory read;
    PayloadTrailer kind;
    ASSERT_EQ(ReadBack(composed, original.StreamsSize, read, &kind), PayloadProblem::None);
    EXPECT_EQ(kind, PayloadTrailer::Present);
    // The payload size covers streams, directory and trailer: 140 bytes plus everything composed.
    EXPECT_EQ(read.PayloadSize, original.StreamsSize + composed.size());
    ASSERT_EQ(read.StreamCount, 2u);
    // Packed offsets are not stored but summed up by the reader: stream 0 starts at 0 and takes 40
    // bytes, so stream 1 starts at 40.
    EXPECT_EQ(read.Streams[0].PackedOffset, 0u);
    EXPECT_EQ(read.Streams[1].PackedOffset, 40u);
    EXPECT_EQ(read.Streams[1].Method, PayloadMethod::Lzma);
    ASSERT_EQ(read.FileCount, 3u);
    // A file's offset counts unpacked bytes within its own stream and begins again at 0 with a new
    // stream. File 1 takes 200 bytes there, which puts file 2 at 200.
    EXPECT_EQ(read.Files[1].Offset, 0u);
    EXPECT_EQ(read.Files[2].Offset, 200u);
    EXPECT_STREQ(read.Files[2].Name, "Docs\\Leia-me \u00D3tima.txt");
    EXPECT_EQ(read.Files[2].Digest[0], 3);
    // The lookup ignores letter case beyond ASCII too: the small accented letter has to match the
    // capital one in the stored name.
    const PayloadFile* found = FindPayloadFile(read, "docs\\leia-me \u00F3tima.TXT");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &read.Files[2]);
    // A folder that is only the beginning of a stored path is not a file.
    EXPECT_EQ(FindPayloadFile(read, "Docs"), nullptr);
}

// Directories that break a rule: the packaging tool refuses to compose them,
// and the installer refuses them when they are written by hand.
struct BrokenCase {
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* Name;
    // Changes a fresh Product(), so a case states only its difference from a sound directory.
    std::function<void(PayloadDirectory&)> Break;
    // What the reader must report. The composer gives no reason, only an empty result.
    PayloadProblem Expected;
};

class PayloadRules : public testing::TestWithParam<BrokenCase> {};

TEST_P(PayloadRules, AreKeptBothWays) {
    PayloadDirectory directory = Product();
    GetParam().Break(directory);
    PayloadDirectory copy = directory;
    // The composer's half of the rule. The bytes for the reader's half therefore cannot come from
    // Compose() and are written out below.
    EXPECT_TRUE(Compose(copy).empty()) << "composed a directory that breaks a rule";

    // Written by hand: the same directory put into bytes field by field, the
    // way the reader reads them, with no check on the way.
    std::vector<unsigned char> bytes;
    // Appends the low byte first: a value of 300 with a width of 2 gives 0x2C, 0x01.
    auto put = [&bytes](std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    // The order and widths are the format itself: a 2-byte stream count, 17 bytes for a stream, a
    // 2-byte file count, then for a file its stream, size, digest, name length and name. A change
    // to the format has to be made here as well.
    put(directory.StreamCount, 2);
    for (std::size_t s = 0; s < directory.StreamCount; ++s) {
        put(static_cast<std::uint8_t>(directory.Streams[s].Method), 1);
        put(directory.Streams[s].PackedSize, 8);
        put(directory.Streams[s].UnpackedSize, 8);
    }
    put(directory.FileCount, 2);
    for (std::size_t f = 0; f < directory.FileCount; ++f) {
        put(directory.Files[f].Stream, 2);
        put(directory.Files[f].Size, 8);
        bytes.insert(bytes.end(), directory.Files[f].Digest, directory.Files[f].Digest + Sha256Size);
        std::size_t length = std::strlen(directory.Files[f].Name);
        // The length counts bytes, not characters, and the name follows without a terminator.
        put(length, 2);
        bytes.insert(bytes.end(), directory.Files[f].Name, directory.Files[f].Name + length);
    }
    static PayloadDirectory read;
    // No trailer is written, but its size is counted in, so the payload size agrees with streams
    // and directory and only the broken rule is left to find.
    EXPECT_EQ(ReadPayloadDirectory(bytes.data(), bytes.size(), directory.StreamsSize + bytes.size() + PayloadTrailerSize,
                                   read),
              GetParam().Expected);
}

// The edits stay one step from sound where they can. A StreamsSize or an unpacked size is adjusted
// along with the edit when the case is about something else. In FileLargerThanItsStream, 200 + 101
// goes past the 300 bytes of stream 1; in StreamBytesNoFileTakes, 301 bytes are announced and the
// files take 300. NotUtf8 has the byte 0xD3, which opens a two-byte sequence, followed by a plain
// letter. Device shows that a reserved name counts inside a folder and with an extension too.
INSTANTIATE_TEST_SUITE_P(
    Broken, PayloadRules,
    testing::Values(
        BrokenCase{"LogNotFirst", [](PayloadDirectory& d) { std::swap(d.Files[0].Name, d.Files[1].Name); },
                   PayloadProblem::LogNotFirst},
        BrokenCase{"DuplicateInAnotherCase",
                   [](PayloadDirectory& d) { std::strcpy(d.Files[2].Name, "UNINST.EXE"); },
                   PayloadProblem::DuplicateName},
        BrokenCase{"ClimbsOut", [](PayloadDirectory& d) { std::strcpy(d.Files[2].Name, "..\\evil.dll"); },
                   PayloadProblem::BadName},
        BrokenCase{"Absolute", [](PayloadDirectory& d) { std::strcpy(d.Files[2].Name, "C:\\Windows\\x.dll"); },
                   PayloadProblem::BadName},
        BrokenCase{"Rooted", [](PayloadDirectory& d) { std::strcpy(d.Files[2].Name, "\\x.dll"); },
                   PayloadProblem::BadName},
        BrokenCase{"Stream", [](PayloadDirectory& d) { std::strcpy(d.Files[2].Name, "a.txt:hidden"); },
                   PayloadProblem::BadName},
        BrokenCase{"NotUtf8", [](PayloadDirectory& d) { std::strcpy(d.Files[2].Name, "Docs\\Leia-me \xD3tima.txt"); },
                   PayloadProblem::BadName},
        BrokenCase{"OverNinetyNineCharacters",
                   [](PayloadDirectory& d) {
                       std::string name;
                       for (int i = 0; i < 100; ++i) name += "\u00E9";  // 100 characters, 200 bytes
                       // The copy takes 201 bytes with the terminator, so the Name field must be
                       // at least that long.
                       std::strcpy(d.Files[2].Name, name.c_str());
                   },
                   PayloadProblem::BadName},
        BrokenCase{"Device", [](PayloadDirectory& d) { std::strcpy(d.Files[2].Name, "Docs\\NUL.txt"); },
                   PayloadProblem::BadName},
        BrokenCase{"StoredSizesDiffer", [](PayloadDirectory& d) { d.Streams[0].UnpackedSize = 41; },
                   PayloadProblem::BadStreamSize},
        BrokenCase{"LzmaWithoutProperties",
                   [](PayloadDirectory& d) {
                       // Uses the old PackedSize, so it has to come before the next line: 140 -
                       // (100 - 4) = 44, which is 40 + 4. Four bytes cannot hold the five property
                       // bytes of an LZMA stream.
                       d.StreamsSize -= d.Streams[1].PackedSize - 4;
                       d.Streams[1].PackedSize = 4;
                   },
                   PayloadProblem::BadStreamSize},
        BrokenCase{"UnknownMethod", [](PayloadDirectory& d) { d.Streams[1].Method = static_cast<PayloadMethod>(3); },
                   PayloadProblem::UnknownMethod},
        BrokenCase{"FileLargerThanItsStream", [](PayloadDirectory& d) { d.Files[2].Size = 101; },
                   PayloadProblem::FilesOutOfPlace},
        BrokenCase{"StreamBytesNoFileTakes", [](PayloadDirectory& d) { d.Streams[1].UnpackedSize = 301; },
                   PayloadProblem::FilesOutOfPlace},
        BrokenCase{"AStreamNoFileUses",
                   [](PayloadDirectory& d) {
                       d.StreamCount = 3;
                       // The extra stream is empty, so StreamsSize stays right and the only thing
                       // wrong is that no file refers to it.
                       d.Streams[2] = {PayloadMethod::Stored, 0, 0, 0};
                   },
                   PayloadProblem::FilesOutOfPlace},
        BrokenCase{"FileOfAMissingStream", [](PayloadDirectory& d) { d.Files[2].Stream = 2; },
                   PayloadProblem::BadFileStream},
        BrokenCase{"StreamsBackAndForth",
                   [](PayloadDirectory& d) {
                       // Makes the files' streams run 0, 1, 2, 1. Every stream is still filled
                       // exactly, 200 + 100 bytes in stream 1 and 10 in stream 2, so only the
                       // return to an earlier stream is wrong.
                       d.StreamCount = 3;
                       d.Streams[2] = {PayloadMethod::Stored, 0, 10, 10};
                       d.StreamsSize += 10;
                       d.FileCount = 4;
                       // Copied before file 2 is changed, so the new last file keeps stream 1.
                       d.Files[3] = d.Files[2];
                       std::strcpy(d.Files[3].Name, "late.txt");
                       d.Files[2].Stream = 2;
                       d.Files[2].Size = 10;
                       d.Files[3].Size = 100;
                   },
                   PayloadProblem::FilesOutOfPlace},
        BrokenCase{"OverTheSizeLimit",
                   [](PayloadDirectory& d) {
                       // The stream grows with the file, 200 bytes for file 1 and the rest for
                       // file 2, so the sums agree and only the limit on one file is exceeded, by
                       // one byte.
                       d.Streams[1].UnpackedSize = 200 + PayloadMaxFileSize + 1;
                       d.Files[2].Size = PayloadMaxFileSize + 1;
                   },
                   PayloadProblem::FilesOutOfPlace},
        BrokenCase{"NoFile", [](PayloadDirectory& d) { d.FileCount = 0; }, PayloadProblem::BadCount},
        BrokenCase{"NoStream", [](PayloadDirectory& d) { d.StreamCount = 0; }, PayloadProblem::BadCount}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.Name); });

TEST(Payload, BytesBeyondTheLastStreamAreRefused) {
    PayloadDirectory directory = Product();
    std::vector<unsigned char> composed = Compose(directory);
    ASSERT_FALSE(composed.empty());
    // The trailer claims 7 more bytes before the directory than the streams take.
    std::size_t directorySize = composed.size() - PayloadTrailerSize;
    static PayloadDirectory read;
    // The directory itself is sound here; only the payload size is 7 too large, leaving bytes that
    // belong to no stream.
    EXPECT_EQ(ReadPayloadDirectory(composed.data(), directorySize,
                                   directory.StreamsSize + 7 + composed.size(), read),
              PayloadProblem::TrailingBytes);
    // And a directory with bytes after its last file.
    std::vector<unsigned char> longer(composed.begin(), composed.begin() + directorySize);
    longer.push_back(0);
    // The 24 bytes are the trailer's, and the size grows with the added zero. The sum is therefore
    // right, and the problem can only come from the directory's own end.
    EXPECT_EQ(ReadPayloadDirectory(longer.data(), longer.size(), directory.StreamsSize + longer.size() + 24, read),
              PayloadProblem::TrailingBytes);
}

TEST(Payload, EveryCutOfTheDirectoryIsRefusedWithoutReadingPastIt) {
    PayloadDirectory directory = Product();
    std::vector<unsigned char> composed = Compose(directory);
    std::size_t directorySize = composed.size() - PayloadTrailerSize;
    static PayloadDirectory read;
    // Begins with an empty directory and ends one byte short of the whole. Any problem will do,
    // since a cut can fall into a count, a number or a name.
    for (std::size_t cut = 0; cut < directorySize; ++cut) {
        // A copy of exactly `cut` bytes: a read past it is the sanitizer's to see.
        std::vector<unsigned char> part(composed.begin(), composed.begin() + cut);
        // The payload size shrinks with the cut, so the sizes agree and the reader has to notice
        // the missing bytes while parsing.
        PayloadProblem problem =
            ReadPayloadDirectory(part.data(), part.size(), directory.StreamsSize + cut + PayloadTrailerSize, read);
        EXPECT_NE(problem, PayloadProblem::None) << "cut at " << cut;
    }
}

struct TrailerCase {
    const char* Name;
    // Counts the trailer too, so a value below 24 cannot be right.
    std::uint64_t PayloadSize;
    std::uint32_t DirectorySize;
    std::uint32_t Version;
    // How many bytes there are up to the end of the trailer; the payload cannot be larger than
    // that.
    std::uint64_t End;
    PayloadTrailer Expected;
};

class PayloadTrailers : public testing::TestWithParam<TrailerCase> {};

TEST_P(PayloadTrailers, AreReadFromTheEnd) {
    const TrailerCase& c = GetParam();
    unsigned char trailer[PayloadTrailerSize];
    // The trailer is 24 bytes: payload size in bytes 0 to 7, directory size in 8 to 11, version in
    // 12 to 15, magic in 16 to 23, the numbers low byte first.
    for (std::size_t i = 0; i < 8; ++i) trailer[i] = static_cast<unsigned char>(c.PayloadSize >> (8 * i));
    for (std::size_t i = 0; i < 4; ++i) trailer[8 + i] = static_cast<unsigned char>(c.DirectorySize >> (8 * i));
    for (std::size_t i = 0; i < 4; ++i) trailer[12 + i] = static_cast<unsigned char>(c.Version >> (8 * i));
    std::memcpy(trailer + 16, PayloadMagic, 8);
    std::uint64_t payloadSize = 0;
    std::uint32_t directorySize = 0;
    EXPECT_EQ(ReadPayloadTrailer(trailer, c.End, payloadSize, directorySize), c.Expected);
}

// The rows sit on the edges. A payload may fill the whole 5000 bytes, but not 5001. With 1000
// bytes, 24 go to the trailer and 976 are left, so a directory of 977 is one too many. The row for
// the directory limit has a huge payload and end, so no other bound can refuse it first.
INSTANTIATE_TEST_SUITE_P(
    Trailers, PayloadTrailers,
    testing::Values(TrailerCase{"Sound", 1000, 100, 1, 5000, PayloadTrailer::Present},
                    TrailerCase{"WholeFile", 5000, 100, 1, 5000, PayloadTrailer::Present},
                    TrailerCase{"LargerThanTheProgram", 5001, 100, 1, 5000, PayloadTrailer::Damaged},
                    TrailerCase{"SmallerThanItsTrailer", 23, 0, 1, 5000, PayloadTrailer::Damaged},
                    TrailerCase{"DirectoryLargerThanThePayload", 1000, 977, 1, 5000, PayloadTrailer::Damaged},
                    TrailerCase{"DirectoryOverItsLimit", 1u << 30, PayloadMaxDirectorySize + 1, 1, 1u << 31,
                                PayloadTrailer::Damaged},
                    TrailerCase{"UnknownVersion", 1000, 100, 2, 5000, PayloadTrailer::Damaged}),
    [](const testing::TestParamInfo<TrailerCase>& info) { return std::string(info.param.Name); });

TEST(Payload, WithoutTheMagicThereIsNone) {
    // Without the magic the numbers mean nothing, so the answer is Absent; Damaged is kept for a
    // trailer that has the magic but wrong numbers.
    unsigned char trailer[PayloadTrailerSize] = {};
    std::uint64_t payloadSize = 0;
    std::uint32_t directorySize = 0;
    EXPECT_EQ(ReadPayloadTrailer(trailer, 5000, payloadSize, directorySize), PayloadTrailer::Absent);
    std::memcpy(trailer + 16, "KSTWSTMP", 8);  // the stamp's trailer is not a payload's
    EXPECT_EQ(ReadPayloadTrailer(trailer, 5000, payloadSize, directorySize), PayloadTrailer::Absent);
}

TEST(Payload, LzmaPropertiesAreBounded) {
    // The first byte packs (pb * 5 + lp) * 9 + lc: 0x5D is 93, or (2 * 5 + 0) * 9 + 3. With pb at
    // most 4 the largest value is 224, so 225 is the first one refused. The other four bytes are
    // the dictionary size, low byte first: 00 00 10 00 is 0x00100000, 1 MiB.
    struct Case {
        unsigned char Properties[5];
        bool Accepted;
        std::uint32_t Dictionary;
    } cases[] = {
        {{0x5D, 0x00, 0x00, 0x00, 0x04}, true, 64u << 20},      // lc 3, lp 0, pb 2; the largest dictionary
        {{0x5D, 0x00, 0x00, 0x10, 0x00}, true, 1u << 20},
        {{0x5D, 0x01, 0x00, 0x00, 0x04}, false, (64u << 20) + 1},
        {{0x5D, 0xFF, 0xFF, 0xFF, 0xFF}, false, 0xFFFFFFFFu},  // 4 GiB asked before one byte is read
        {{225, 0x00, 0x00, 0x10, 0x00}, false, 1u << 20},       // pb over 4
    };
    for (const Case& c : cases) {
        std::uint32_t dictionary = 0;
        EXPECT_EQ(CheckLzmaProperties(c.Properties, dictionary), c.Accepted) << int(c.Properties[0]);
        // The size is reported for refused properties as well, so it must be set before the
        // function decides.
        EXPECT_EQ(dictionary, c.Dictionary);
    }
}

}  // namespace
