#include "common/sha256.h"
#include "common/sha256_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Hex(const unsigned char (&digest)[Sha256Size]) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::string DigestOf(const std::string& message) {
    Sha256 hash;
    hash.Update(message.data(), message.size());
    unsigned char digest[Sha256Size];
    hash.Finish(digest);
    return Hex(digest);
}

// The bytes (7i + 3) mod 256: lengths around the padding's boundaries.
std::string Pattern(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 7 + 3) & 255);
    return bytes;
}

struct Vector {
    const char* Name;
    std::string Message;
    const char* Digest;
};

// The FIPS 180-4 examples (NIST's SHA-256 example values), then messages whose
// padding fills the last block exactly, spills into one more block, or not.
TEST(Sha256, KnownDigests) {
    const std::vector<Vector> vectors = {
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"55 bytes", Pattern(55), "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
        {"56 bytes", Pattern(56), "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
        {"63 bytes", Pattern(63), "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
        {"64 bytes", Pattern(64), "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
        {"65 bytes", Pattern(65), "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
        {"119 bytes", Pattern(119), "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
        {"120 bytes", Pattern(120), "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
    };
    for (const Vector& vector : vectors) EXPECT_EQ(DigestOf(vector.Message), vector.Digest) << vector.Name;
}

// The copy loop hands over blocks of any size: pieces that split the 64-byte
// blocks anywhere give the digest of the whole.
TEST(Sha256, PiecesGiveTheWholeDigest) {
    std::string message = Pattern(1000);
    std::string whole = DigestOf(message);
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 127u, 500u, 999u}) {
        Sha256 hash;
        for (std::size_t at = 0; at < message.size(); at += piece) {
            std::size_t size = message.size() - at < piece ? message.size() - at : piece;
            hash.Update(message.data() + at, size);
        }
        hash.Update(message.data(), 0);
        unsigned char digest[Sha256Size];
        hash.Finish(digest);
        EXPECT_EQ(Hex(digest), whole) << "pieces of " << piece;
    }
}

TEST(Sha256, SameDigestComparesEveryByte) {
    unsigned char a[Sha256Size] = {};
    unsigned char b[Sha256Size] = {};
    EXPECT_TRUE(SameDigest(a, b));
    b[Sha256Size - 1] = 1;
    EXPECT_FALSE(SameDigest(a, b));
    b[Sha256Size - 1] = 0;
    b[0] = 0x80;
    EXPECT_FALSE(SameDigest(a, b));
}

}  // namespace

namespace {

// The processor's SHA instructions and the portable code give the same state
// for any run of blocks from any state. Skipped where the processor lacks
// them (the portable code is then the one in use, held to the digests above).
TEST(Sha256, ShaInstructionsAgreeWithThePortableCode) {
    if (!HasShaInstructions()) GTEST_SKIP() << "this processor has no SHA instructions";
    std::string bytes = Pattern(64 * 37);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ (i * i >> 3));
    for (std::size_t count : {1u, 2u, 3u, 16u, 37u}) {
        std::uint32_t portable[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        std::uint32_t instructions[8];
        for (std::size_t k = 0; k < 8; ++k) instructions[k] = portable[k] ^ static_cast<std::uint32_t>(count * 0x9e3779b9u);
        for (std::size_t k = 0; k < 8; ++k) portable[k] = instructions[k];
        const auto* blocks = reinterpret_cast<const unsigned char*>(bytes.data());
        CompressBlocksPortably(portable, blocks, count);
        CompressBlocksWithShaInstructions(instructions, blocks, count);
        for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(instructions[k], portable[k]) << count << " blocks, word " << k;
    }
}

}  // namespace
