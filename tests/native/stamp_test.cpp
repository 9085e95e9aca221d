/*
 * Checks the stamp block's reader and writer against bytes assembled by hand, so that an error
 * shared by ParseStamp and ComposeStamp can't cancel itself out. RawBlock::Build gives the
 * reference bytes: ParseStamp must accept or refuse them, and ComposeStamp must reproduce them
 * from a Stamp made by SampleStamp, apart from the alignment padding. The later tables feed
 * ReadStampTrailer with loose 16-byte trailers, and ReadProgramLayout followed by ProgramEnd with
 * minimal PE headers. The tests share helpers but no state, so they can run in any order.
 */
#include "common/stamp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the low 16 bits with the low byte first, so 0x1234 becomes 34 12. Higher bits are dropped
// silently, and Put32 relies on that when it passes its whole value for the lower half.
void Put16(Bytes& out, std::uint32_t x) {
    out.push_back(static_cast<unsigned char>(x));
    out.push_back(static_cast<unsigned char>(x >> 8));
}

void Put32(Bytes& out, std::uint32_t x) {
    Put16(out, x);
    Put16(out, x >> 16);
}

// The length goes in front as two bytes and no zero follows the text. A text of 256 bytes is
// therefore still written correctly, as 00 01 and its bytes, which lets a case show that the
// reader refuses it for its length alone.
void PutText(Bytes& out, const std::string& text) {
    Put16(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// A block written by hand, byte by byte as the format describes it, with
// every part open to a fault: digest i is 32 bytes of the value i.
struct RawBlock {
    std::string Version = "1.0";
    std::string Publisher = "Quorvel";
    std::string Url = "https://example.org/";
    // The count written in the block and the number of digests that follow it are separate, so a
    // case can make them disagree. A case that wants a valid block with another count must set
    // both.
    unsigned DeclaredCount = 2;
    unsigned DigestsPresent = 2;
    Bytes Padding = {};
    const char* Magic = "KSTWSTMP";
    // Not tied to PayloadFields: a valid block with a payload needs version 2 and the fields
    // together, and the table also tries each without the other.
    std::uint32_t FormatVersion = 1;
    int SizeError = 0;  // added to the size the trailer gives
    bool PayloadFields = false;  // the payload's size and 32 bytes of 0xCC as its digest
    std::uint64_t PayloadSize = 4096;

    // The order of these steps is the format: three texts, log digest, count, file digests,
    // optional payload fields, padding, trailer. With the defaults that is 36 + 32 + 2 + 64 + 16 =
    // 150 bytes, which is no multiple of 8, yet the block must read: the reader doesn't demand
    // alignment.
    Bytes Build() const {
        Bytes out;
        PutText(out, Version);
        PutText(out, Publisher);
        PutText(out, Url);
        out.insert(out.end(), Sha256Size, 0xAA);
        Put16(out, DeclaredCount);
        // Starts at 1, so the digest stored at index 0 is filled with 1 and the one at index 1
        // with 2.
        for (unsigned i = 1; i <= DigestsPresent; ++i) out.insert(out.end(), Sha256Size, static_cast<unsigned char>(i));
        if (PayloadFields) {
            // The 64-bit size is written as two halves, the lower one first: 4096 becomes 00 10 00
            // 00 00 00 00 00.
            Put32(out, static_cast<std::uint32_t>(PayloadSize));
            Put32(out, static_cast<std::uint32_t>(PayloadSize >> 32));
            out.insert(out.end(), Sha256Size, 0xCC);
        }
        out.insert(out.end(), Padding.begin(), Padding.end());
        // The size covers the whole block, its own trailer included, so it has to be taken before
        // the trailer is appended. For the default block this is 134 + 16 = 150. A SizeError of -1
        // wraps in the unsigned sum and still comes out as 149 after the cast.
        Put32(out, static_cast<std::uint32_t>(out.size() + StampTrailerSize + SizeError));
        Put32(out, FormatVersion);
        // Copies exactly eight characters without the terminating zero, so a replacement Magic
        // must have at least eight.
        out.insert(out.end(), Magic, Magic + 8);
        return out;
    }
};

struct ParseCase {
    const char* Name;
    RawBlock Block;
    bool Reads;
};

// Starts from a fresh valid block each time, so a case differs from it just by what its lambda
// sets. The parameter is a plain function pointer, which means the lambdas can't capture anything.
RawBlock With(void (*change)(RawBlock&)) {
    RawBlock block;
    change(block);
    return block;
}

TEST(Stamp, ParseTable) {
    // Refused cases often turn on what is left before the trailer. With three digests counted and
    // two present, 96 bytes are needed and 64 are there. With one counted, the second digest's 32
    // bytes would have to pass as padding, which may be at most 7 zeros. In the cut-short payload
    // case 64 + 40 bytes follow the count: three digests take 96, and the remaining 8 hold a
    // payload size but no digest.
    const std::vector<ParseCase> cases = {
        {"well-formed", RawBlock{}, true},
        {"empty texts, no entries", With([](RawBlock& b) { b.Version = b.Publisher = b.Url = ""; b.DeclaredCount = b.DigestsPresent = 0; }), true},
        {"texts of 255 bytes", With([](RawBlock& b) { b.Version = b.Publisher = b.Url = std::string(255, 'v'); }), true},
        {"200 entries", With([](RawBlock& b) { b.DeclaredCount = b.DigestsPresent = 200; }), true},
        {"7 bytes of zero padding", With([](RawBlock& b) { b.Padding = Bytes(7, 0); }), true},
        {"a text of 256 bytes", With([](RawBlock& b) { b.Publisher = std::string(256, 'p'); }), false},
        {"a NUL inside a text", With([](RawBlock& b) { b.Url = std::string("http\0x", 6); }), false},
        {"201 entries", With([](RawBlock& b) { b.DeclaredCount = b.DigestsPresent = 201; }), false},
        {"fewer digests than counted", With([](RawBlock& b) { b.DeclaredCount = 3; }), false},
        {"more digests than counted", With([](RawBlock& b) { b.DeclaredCount = 1; }), false},
        {"8 bytes of padding", With([](RawBlock& b) { b.Padding = Bytes(8, 0); }), false},
        {"padding that is not zeros", With([](RawBlock& b) { b.Padding = {0, 1}; }), false},
        {"wrong magic", With([](RawBlock& b) { b.Magic = "KSTWSTMQ"; }), false},
        {"a payload's fields, version 2", With([](RawBlock& b) { b.PayloadFields = true; b.FormatVersion = 2; }), true},
        {"a payload over 4 GiB", With([](RawBlock& b) { b.PayloadFields = true; b.FormatVersion = 2; b.PayloadSize = 5ull << 30; }), true},
        {"version 2 without a payload's fields", With([](RawBlock& b) { b.FormatVersion = 2; }), false},
        {"a payload's fields under version 1", With([](RawBlock& b) { b.PayloadFields = true; }), false},
        {"a payload of no bytes", With([](RawBlock& b) { b.PayloadFields = true; b.FormatVersion = 2; b.PayloadSize = 0; }), false},
        {"a payload's digest cut short", With([](RawBlock& b) { b.PayloadFields = true; b.FormatVersion = 2; b.DeclaredCount = 3; }), false},
        {"another format version", With([](RawBlock& b) { b.FormatVersion = 3; }), false},
        {"trailer gives a larger size", With([](RawBlock& b) { b.SizeError = 1; }), false},
        {"trailer gives a smaller size", With([](RawBlock& b) { b.SizeError = -1; }), false},
    };
    for (const ParseCase& test : cases) {
        Bytes bytes = test.Block.Build();
        auto stamp = std::make_unique<Stamp>();
        EXPECT_EQ(ParseStamp(bytes.data(), bytes.size(), *stamp), test.Reads) << test.Name;
    }
}

TEST(Stamp, ParseKeepsEveryField) {
    Bytes bytes = RawBlock{}.Build();
    auto stamp = std::make_unique<Stamp>();
    ASSERT_TRUE(ParseStamp(bytes.data(), bytes.size(), *stamp));
    EXPECT_STREQ(stamp->Version, "1.0");
    EXPECT_STREQ(stamp->Publisher, "Quorvel");
    EXPECT_STREQ(stamp->Url, "https://example.org/");
    EXPECT_EQ(stamp->LogDigest[0], 0xAA);
    EXPECT_EQ(stamp->LogDigest[Sha256Size - 1], 0xAA);
    ASSERT_EQ(stamp->DigestCount, 2u);
    // The last byte of the first digest and the first byte of the second are neighbours in the
    // block, so a copy shifted by one byte shows up here.
    EXPECT_EQ(stamp->FileDigests[0][Sha256Size - 1], 1);
    EXPECT_EQ(stamp->FileDigests[1][0], 2);
    EXPECT_FALSE(stamp->HasPayload);

    // The second parse reuses the same Stamp, so HasPayload has to change from false to true.
    RawBlock withPayload;
    withPayload.PayloadFields = true;
    withPayload.FormatVersion = 2;
    // Needs more than 32 bits and has different halves (0x23456789 and 1), so losing the upper
    // half or swapping the two changes the value.
    withPayload.PayloadSize = 0x123456789ull;
    bytes = withPayload.Build();
    ASSERT_TRUE(ParseStamp(bytes.data(), bytes.size(), *stamp));
    EXPECT_TRUE(stamp->HasPayload);
    EXPECT_EQ(stamp->PayloadSize, 0x123456789ull);
    EXPECT_EQ(stamp->PayloadDigest[0], 0xCC);
    EXPECT_EQ(stamp->PayloadDigest[Sha256Size - 1], 0xCC);
    ASSERT_EQ(stamp->DigestCount, 2u);
    EXPECT_EQ(stamp->FileDigests[1][Sha256Size - 1], 2);
}

// A block cut short anywhere, from the front (its start lost) or the back
// (its trailer lost), never reads.
TEST(Stamp, TruncatedBlocksDoNotRead) {
    Bytes bytes = RawBlock{}.Build();
    auto stamp = std::make_unique<Stamp>();
    // Stops before the full length, so at least one byte is passed. A front cut of up to 134 bytes
    // keeps the trailer intact, but its size of 150 no longer matches the bytes given; a back cut
    // moves the magic away from the end.
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        EXPECT_FALSE(ParseStamp(bytes.data() + cut, bytes.size() - cut, *stamp)) << "front cut " << cut;
        EXPECT_FALSE(ParseStamp(bytes.data(), bytes.size() - cut, *stamp)) << "back cut " << cut;
    }
}

// Builds a Stamp directly, without the parser. The count must not exceed StampMaxDigests, because
// each digest is written straight into the fixed array.
std::unique_ptr<Stamp> SampleStamp(unsigned count) {
    auto stamp = std::make_unique<Stamp>();
    // Clears unused text bytes, unused digest slots and any gaps between members, since the tests
    // that use this compare the whole struct with memcmp.
    std::memset(stamp.get(), 0, sizeof(Stamp));
    std::strcpy(stamp->Version, "2.5.1");
    std::strcpy(stamp->Publisher, "Quorvel Lda.");
    std::strcpy(stamp->Url, "https://quorvel.example/");
    std::memset(stamp->LogDigest, 0x5A, Sha256Size);
    stamp->DigestCount = count;
    for (unsigned i = 0; i < count; ++i) std::memset(stamp->FileDigests[i], static_cast<int>(i + 1), Sha256Size);
    return stamp;
}

// What ComposeStamp writes is what the format says (the hand-written block)
// and reads back whole, and the block ends on a multiple of 8 wherever it starts.
TEST(Stamp, ComposeWritesTheFormat) {
    auto stamp = SampleStamp(3);
    RawBlock raw;
    raw.Version = "2.5.1";
    raw.Publisher = "Quorvel Lda.";
    raw.Url = "https://quorvel.example/";
    raw.DeclaredCount = raw.DigestsPresent = 3;
    Bytes expected = raw.Build();
    // Build always writes 0xAA as the log digest, while the sample has 0x5A. The digest starts
    // after the three texts and their lengths, at 2 + 5 + 2 + 12 + 2 + 24 = 47.
    std::memset(expected.data() + 2 + 5 + 2 + 12 + 2 + 24, 0x5A, Sha256Size);

    // The unpadded block has 193 bytes, so offset 0 needs 7 bytes of padding to end at 200 and
    // offset 7 needs none. Sixteen offsets go through the eight remainders twice.
    for (std::uint64_t offset = 0; offset < 16; ++offset) {
        Bytes out(StampMaxSize);
        std::size_t size = ComposeStamp(*stamp, offset, out.data());
        out.resize(size);
        EXPECT_EQ((offset + size) % 8, 0u) << "offset " << offset;
        // If the composed block were shorter than the reference, this unsigned difference would
        // wrap to a huge number. The assertion below then stops the test before that many zeros
        // are inserted.
        std::size_t padding = size - expected.size();
        ASSERT_LT(padding, 8u) << "offset " << offset;
        // The reference trailer can't be reused, because its size doesn't include the padding. It
        // is taken off and written again after the zeros.
        Bytes padded(expected.begin(), expected.end() - StampTrailerSize);
        padded.insert(padded.end(), padding, 0);
        Put32(padded, static_cast<std::uint32_t>(size));
        Put32(padded, 1);
        padded.insert(padded.end(), StampMagic, StampMagic + 8);
        EXPECT_EQ(out, padded) << "offset " << offset;

        auto back = std::make_unique<Stamp>();
        ASSERT_TRUE(ParseStamp(out.data(), out.size(), *back)) << "offset " << offset;
        EXPECT_EQ(std::memcmp(back.get(), stamp.get(), sizeof(Stamp)), 0) << "offset " << offset;
    }
}

// With a payload the block is version 2 and carries its size and digest; it
// reads back whole and still ends on a multiple of 8.
TEST(Stamp, ComposeWithPayload) {
    auto stamp = SampleStamp(2);
    stamp->HasPayload = true;
    // Just over 4 GiB: keeping the lower half alone would give back 1.
    stamp->PayloadSize = 0x1'0000'0001ull;
    std::memset(stamp->PayloadDigest, 0x77, Sha256Size);
    for (std::uint64_t offset = 0; offset < 8; ++offset) {
        Bytes out(StampMaxSize);
        std::size_t size = ComposeStamp(*stamp, offset, out.data());
        out.resize(size);
        EXPECT_EQ((offset + size) % 8, 0u) << "offset " << offset;
        // The 16-byte trailer has its size at -16, the version at -12 and the magic at -8 from the
        // end, so this is the version's low byte.
        EXPECT_EQ(out[size - 12], 2) << "format version, offset " << offset;
        auto back = std::make_unique<Stamp>();
        ASSERT_TRUE(ParseStamp(out.data(), out.size(), *back)) << "offset " << offset;
        EXPECT_EQ(std::memcmp(back.get(), stamp.get(), sizeof(Stamp)), 0) << "offset " << offset;
    }
}

TEST(Stamp, LargestBlockFits) {
    auto stamp = SampleStamp(StampMaxDigests);
    stamp->HasPayload = true;
    stamp->PayloadSize = ~std::uint64_t{0};
    // Fills the texts to their limit. The last byte of each array keeps the zero from
    // SampleStamp's memset, so they stay terminated.
    std::memset(stamp->Version, 'v', StampTextCapacity - 1);
    std::memset(stamp->Publisher, 'p', StampTextCapacity - 1);
    std::memset(stamp->Url, 'u', StampTextCapacity - 1);
    Bytes out(StampMaxSize);
    std::size_t size = ComposeStamp(*stamp, 3, out.data());
    EXPECT_LE(size, StampMaxSize);
    auto back = std::make_unique<Stamp>();
    // Passes the composed size and not the buffer's, because the trailer must be the last thing in
    // the range.
    EXPECT_TRUE(ParseStamp(out.data(), size, *back));
    EXPECT_EQ(back->DigestCount, StampMaxDigests);
}

struct TrailerCase {
    const char* Name;
    Bytes Trailer;
    // Where the program's bytes end. A block that ends there can't be larger than this.
    std::uint64_t End;
    StampTrailer Expected;
};

Bytes Trailer(std::uint32_t size, std::uint32_t version, const char* magic) {
    Bytes out;
    Put32(out, size);
    Put32(out, version);
    out.insert(out.end(), magic, magic + 8);
    return out;
}

TEST(Stamp, TrailerTable) {
    // The magic decides first: without it the result is Absent, whatever the other fields say.
    // With it, an unknown version or an impossible size means Damaged, as when a block of 100
    // bytes is claimed in a program of 99.
    const std::vector<TrailerCase> cases = {
        {"a program's last bytes", Bytes(16, 0), 40000, StampTrailer::Absent},
        {"present", Trailer(100, 1, "KSTWSTMP"), 40000, StampTrailer::Present},
        {"magic in another case", Trailer(100, 1, "kstwstmp"), 40000, StampTrailer::Absent},
        {"a payload's version", Trailer(100, 2, "KSTWSTMP"), 40000, StampTrailer::Present},
        {"another version", Trailer(100, 9, "KSTWSTMP"), 40000, StampTrailer::Damaged},
        {"smaller than any block", Trailer(StampMinSize - 1, 1, "KSTWSTMP"), 40000, StampTrailer::Damaged},
        {"larger than any block", Trailer(StampMaxSize + 1, 1, "KSTWSTMP"), 40000, StampTrailer::Damaged},
        {"larger than the program", Trailer(100, 1, "KSTWSTMP"), 99, StampTrailer::Damaged},
    };
    for (const TrailerCase& test : cases) {
        unsigned char trailer[StampTrailerSize];
        std::memcpy(trailer, test.Trailer.data(), StampTrailerSize);
        std::size_t size = 0;
        EXPECT_EQ(ReadStampTrailer(trailer, test.End, size), test.Expected) << test.Name;
        if (test.Expected == StampTrailer::Present) {
            EXPECT_EQ(size, 100u) << test.Name;
        }
    }
}

// The first bytes of a PE file: the DOS header pointing at "PE\0\0" at 0x80,
// the COFF header, and the optional header's magic, directory count and
// security directory (PE32: at 92 and 128; PE32+: at 108 and 144).
Bytes Headers(std::uint32_t magic, std::uint32_t directories, std::uint32_t certOffset, std::uint32_t certSize) {
    Bytes head(1024, 0);
    head[0] = 'M';
    head[1] = 'Z';
    head[0x3C] = 0x80;
    std::memcpy(head.data() + 0x80, "PE\0\0", 4);
    // The optional header follows the 4-byte signature and the 20-byte COFF header, at 152.
    std::size_t optional = 0x80 + 24;
    head[optional] = static_cast<unsigned char>(magic);
    head[optional + 1] = static_cast<unsigned char>(magic >> 8);
    std::size_t count = optional + (magic == 0x20B ? 108 : 92);
    Bytes tail;
    Put32(tail, directories);
    std::memcpy(head.data() + count, tail.data(), 4);
    tail.clear();
    Put32(tail, certOffset);
    Put32(tail, certSize);
    // The security directory has index 4, so it comes after the 4-byte count and four entries of 8
    // bytes: at 244 + 36 = 280 for PE32 and 260 + 36 = 296 for PE32+. It is written even when
    // fewer directories are declared, which lets a case check that the count is respected.
    std::memcpy(head.data() + count + 4 + 4 * 8, tail.data(), 8);
    return head;
}

struct LayoutCase {
    const char* Name;
    Bytes Head;
    bool Reads;
    bool IsPe;
    std::uint64_t End;  // of a file of 50000 bytes
};

TEST(Stamp, ProgramLayoutTable) {
    Bytes notPe(1024, 0);
    Bytes mzOnly(2, 'M');
    mzOnly[1] = 'Z';
    // A signed program ends where its certificate table starts. 48000 + 2000 reaches exactly 50000
    // and is accepted, while one byte more is refused. With four directories the security entry
    // isn't declared, so the end stays at 50000. A file that isn't PE still reads, with its own
    // length as the end.
    const std::vector<LayoutCase> cases = {
        {"PE32, unsigned", Headers(0x10B, 16, 0, 0), true, true, 50000},
        {"PE32, signed", Headers(0x10B, 16, 48000, 2000), true, true, 48000},
        {"PE32+, signed", Headers(0x20B, 16, 46000, 4000), true, true, 46000},
        {"PE32, four directories only", Headers(0x10B, 4, 48000, 2000), true, true, 50000},
        {"certificate table past the end", Headers(0x10B, 16, 48000, 2001), false, true, 48000},
        {"certificate table starts past the end", Headers(0x10B, 16, 50001, 0), false, true, 50001},
        {"unknown optional header", Headers(0x107, 16, 48000, 2000), true, false, 50000},
        {"no PE at all", notPe, true, false, 50000},
        {"MZ alone", mzOnly, true, false, 50000},
    };
    for (const LayoutCase& test : cases) {
        ProgramLayout layout;
        EXPECT_EQ(ReadProgramLayout(test.Head.data(), test.Head.size(), 50000, layout), test.Reads) << test.Name;
        // Checked for refused layouts too: a PE file with a bad certificate table must still be
        // reported as PE.
        EXPECT_EQ(layout.IsPe, test.IsPe) << test.Name;
        if (test.Reads) {
            EXPECT_EQ(ProgramEnd(layout, 50000), test.End) << test.Name;
        }
    }
    // The entry's offset must be given for unsigned programs as well, where the entry itself is
    // zero.
    ProgramLayout layout;
    Bytes pe32 = Headers(0x10B, 16, 0, 0);
    ASSERT_TRUE(ReadProgramLayout(pe32.data(), pe32.size(), 50000, layout));
    EXPECT_EQ(layout.SecurityEntryOffset, 0x80u + 24 + 96 + 32);
    Bytes pe32plus = Headers(0x20B, 16, 0, 0);
    ASSERT_TRUE(ReadProgramLayout(pe32plus.data(), pe32plus.size(), 50000, layout));
    EXPECT_EQ(layout.SecurityEntryOffset, 0x80u + 24 + 112 + 32);
}

}  // namespace
