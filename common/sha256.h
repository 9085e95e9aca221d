// SHA-256 (FIPS 180-4) of our own: the installer checks every byte it copies
// against the digests its packager recorded, on every Windows version it runs
// on, so it cannot rely on a system hash service that older systems lack.
// Written for speed, as it sees every byte of a product: the processor's SHA
// instructions where it has them (see sha256_blocks.h), else eight rounds
// per loop pass with the working variables renamed instead of moved, after
// the whole message schedule; whole blocks are hashed straight from the
// caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t Sha256Size = 32;

class Sha256 {
public:
    Sha256();
    void Update(const void* data, std::size_t size);
    // The digest of everything given to Update; the object is spent then.
    void Finish(unsigned char (&digest)[Sha256Size]);

private:
    void Compress(const unsigned char* blocks, std::size_t count);

    std::uint32_t state_[8];
    std::uint64_t length_;  // bytes hashed so far
    unsigned char pending_[64];
    std::size_t pendingSize_;
};

// True when the two digests are the same.
bool SameDigest(const unsigned char* a, const unsigned char* b);
