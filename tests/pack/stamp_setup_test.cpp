/*
 * Exercises the stamping of setup programs on synthetic PE32 images held in memory. Program builds
 * an image with just the header fields set here, Details builds the stamp to add, and
 * StampProgramBytes changes the image in place. StampedVersion then walks back from the program's
 * end through trailer and block, so each test checks the result by reading it and not by comparing
 * raw offsets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/stamp.h"
#include "tools/pack/stamp_setup.h"

namespace {

// The PE32 security directory entry of the headers below.
constexpr std::size_t SecurityEntryOffset = 0x80 + 24 + 96 + 4 * 8;

// Writes x low byte first, as PE headers store it: 600 (0x258) becomes 58 02 00 00. The caller
// must leave four bytes from `at` within the string.
void Put32(std::string& bytes, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(x >> (8 * i));
}

// A PE32 program of `size` bytes (headers and filler), with a certificate
// table of `certificate` bytes after them when that is not 0.
std::string Program(std::size_t size, std::size_t certificate) {
    std::string bytes(size, '\x90');
    // Clears the header area, so size must be at least 1024. The filler after it is 0x90, never
    // 'C', which lets a test search for leftover certificate bytes.
    std::memset(&bytes[0], 0, 1024);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    Put32(bytes, 0x3C, 0x80);
    std::memcpy(&bytes[0x80], "PE\0\0", 4);
    bytes[0x80 + 24] = 0x0B;
    bytes[0x80 + 25] = 0x01;
    Put32(bytes, 0x80 + 24 + 92, 16);
    if (certificate != 0) {
        Put32(bytes, SecurityEntryOffset, static_cast<std::uint32_t>(size));
        Put32(bytes, SecurityEntryOffset + 4, static_cast<std::uint32_t>(certificate));
        bytes.append(certificate, 'C');
    }
    return bytes;
}

// Zeroes the whole stamp first, so two calls with the same version give identical bytes;
// ReplacesAnEarlierStamp compares whole programs and depends on that.
std::unique_ptr<Stamp> Details(const char* version) {
    auto stamp = std::make_unique<Stamp>();
    std::memset(stamp.get(), 0, sizeof(Stamp));
    std::strcpy(stamp->Version, version);
    stamp->DigestCount = 2;
    std::memset(stamp->FileDigests, 7, 2 * Sha256Size);
    return stamp;
}

// The stamp read back the way the installer reads its own file.
std::string StampedVersion(const std::string& program, std::size_t& ownBytes) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(program.data());
    ProgramLayout layout;
    // Each failing step returns its own bracketed word, so a failed comparison with a version
    // shows where reading stopped. ownBytes is set only on success.
    if (!ReadProgramLayout(bytes, program.size(), program.size(), layout)) return "<layout>";
    std::uint64_t end = ProgramEnd(layout, program.size());
    unsigned char trailer[StampTrailerSize];
    std::memcpy(trailer, bytes + end - StampTrailerSize, StampTrailerSize);
    std::size_t size = 0;
    if (ReadStampTrailer(trailer, end, size) != StampTrailer::Present) return "<trailer>";
    auto stamp = std::make_unique<Stamp>();
    if (!ParseStamp(bytes + end - size, size, *stamp)) return "<block>";
    ownBytes = static_cast<std::size_t>(end - size);
    return stamp->Version;
}


TEST(StampProgram, AppendsAfterTheProgramsOwnBytes) {
    // The remainders by 8 are 0, 3 and 7: no padding needed, some, and the least that is not zero.
    for (std::size_t size : {2048u, 2051u, 2055u}) {
        std::string program = Program(size, 0);
        std::string error;
        ASSERT_TRUE(StampProgramBytes(program, *Details("1.0"), error)) << error;
        EXPECT_EQ(program.size() % 8, 0u) << size;
        std::size_t own = 0;
        EXPECT_EQ(StampedVersion(program, own), "1.0") << size;
        // Also proves that own equals size, since a longer or shorter prefix could not match the
        // fresh image, and that the headers were left as they were.
        EXPECT_EQ(program.substr(0, own), Program(size, 0)) << size;
    }
}

// A signed program given to the tool loses its signature, which no longer
// matches, and the stamp takes the place where the signature began.
TEST(StampProgram, TakesAnEarlierSignatureOff) {
    std::string program = Program(4096, 600);
    std::string error;
    ASSERT_TRUE(StampProgramBytes(program, *Details("2.0"), error)) << error;
    EXPECT_EQ(program.find('C'), std::string::npos);
    EXPECT_EQ(program.substr(SecurityEntryOffset, 8), std::string(8, '\0'));
    std::size_t own = 0;
    EXPECT_EQ(StampedVersion(program, own), "2.0");
    EXPECT_EQ(own, 4096u);
}

// A stamped setup.exe given again is stamped anew, not twice.
TEST(StampProgram, ReplacesAnEarlierStamp) {
    std::string program = Program(3000, 0);
    std::string error;
    ASSERT_TRUE(StampProgramBytes(program, *Details("1.0"), error)) << error;
    std::string once = program;
    ASSERT_TRUE(StampProgramBytes(program, *Details("1.1"), error)) << error;
    std::size_t own = 0;
    EXPECT_EQ(StampedVersion(program, own), "1.1");
    EXPECT_EQ(own, 3000u);
    ASSERT_TRUE(StampProgramBytes(program, *Details("1.0"), error)) << error;
    // Going from 1.0 to 1.1 and back must give the first result byte for byte, so nothing of a
    // replaced stamp may linger.
    EXPECT_EQ(program, once);
}

TEST(StampProgram, RefusesWhatItCannotRead) {
    struct Case {
        const char* Name;
        std::string Program;
    };
    std::string damaged = Program(3000, 0);
    std::string error;
    ASSERT_TRUE(StampProgramBytes(damaged, *Details("1.0"), error)) << error;
    damaged[damaged.size() - 16] ^= 1;  // the size in the trailer
    std::string outside = Program(3000, 0);
    // The table starts inside the 3000 bytes but ends at 2990 + 20 = 3010, so checking its start
    // alone would not catch it.
    Put32(outside, SecurityEntryOffset, 2990);
    Put32(outside, SecurityEntryOffset + 4, 20);
    for (Case test : {Case{"a damaged earlier stamp", damaged}, Case{"a certificate table past the end", outside}}) {
        // Emptied for each case, so that a message left by the one before cannot pass for this
        // one's.
        error.clear();
        EXPECT_FALSE(StampProgramBytes(test.Program, *Details("1.0"), error)) << test.Name;
        EXPECT_FALSE(error.empty()) << test.Name;
    }
}

}  // namespace
