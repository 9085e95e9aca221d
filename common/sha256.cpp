#include "common/sha256.h"

#include <cstring>

namespace {

constexpr std::uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline std::uint32_t Rotr(std::uint32_t x, unsigned n) {
    return (x >> n) | (x << (32 - n));
}

inline std::uint32_t LoadBigEndian(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

inline void StoreBigEndian(unsigned char* p, std::uint32_t x) {
    p[0] = static_cast<unsigned char>(x >> 24);
    p[1] = static_cast<unsigned char>(x >> 16);
    p[2] = static_cast<unsigned char>(x >> 8);
    p[3] = static_cast<unsigned char>(x);
}

}  // namespace

// One round on the working variables named in the order a..h; the next
// round names them one place further on, so nothing is moved.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, k, w)                                      \
    do {                                                                                \
        std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) +               \
                           (g ^ (e & (f ^ g))) + (k) + (w);                             \
        std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) | (c & (a | b))); \
        d += t1;                                                                        \
        h = t1 + t2;                                                                    \
    } while (0)

void Sha256::Compress(const unsigned char* block) {
    // The whole schedule first: a short loop, and one body of rounds after it.
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian(block + 4 * i);
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; i += 8) {
        SHA256_ROUND(a, b, c, d, e, f, g, h, RoundConstants[i + 0], w[i + 0]);
        SHA256_ROUND(h, a, b, c, d, e, f, g, RoundConstants[i + 1], w[i + 1]);
        SHA256_ROUND(g, h, a, b, c, d, e, f, RoundConstants[i + 2], w[i + 2]);
        SHA256_ROUND(f, g, h, a, b, c, d, e, RoundConstants[i + 3], w[i + 3]);
        SHA256_ROUND(e, f, g, h, a, b, c, d, RoundConstants[i + 4], w[i + 4]);
        SHA256_ROUND(d, e, f, g, h, a, b, c, RoundConstants[i + 5], w[i + 5]);
        SHA256_ROUND(c, d, e, f, g, h, a, b, RoundConstants[i + 6], w[i + 6]);
        SHA256_ROUND(b, c, d, e, f, g, h, a, RoundConstants[i + 7], w[i + 7]);
    }

    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

#undef SHA256_ROUND

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      length_(0),
      pending_{},
      pendingSize_(0) {}

void Sha256::Update(const void* data, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    length_ += size;
    if (pendingSize_ > 0) {
        std::size_t take = 64 - pendingSize_ < size ? 64 - pendingSize_ : size;
        std::memcpy(pending_ + pendingSize_, bytes, take);
        pendingSize_ += take;
        bytes += take;
        size -= take;
        if (pendingSize_ < 64) return;
        Compress(pending_);
        pendingSize_ = 0;
    }
    // Whole blocks straight from the caller's buffer, without a copy.
    for (; size >= 64; bytes += 64, size -= 64) Compress(bytes);
    std::memcpy(pending_, bytes, size);
    pendingSize_ = size;
}

void Sha256::Finish(unsigned char (&digest)[Sha256Size]) {
    std::uint64_t bits = length_ * 8;
    pending_[pendingSize_++] = 0x80;
    if (pendingSize_ > 56) {
        std::memset(pending_ + pendingSize_, 0, 64 - pendingSize_);
        Compress(pending_);
        pendingSize_ = 0;
    }
    std::memset(pending_ + pendingSize_, 0, 56 - pendingSize_);
    StoreBigEndian(pending_ + 56, static_cast<std::uint32_t>(bits >> 32));
    StoreBigEndian(pending_ + 60, static_cast<std::uint32_t>(bits));
    Compress(pending_);
    for (int i = 0; i < 8; ++i) StoreBigEndian(digest + 4 * i, state_[i]);
}

bool SameDigest(const unsigned char* a, const unsigned char* b) {
    return std::memcmp(a, b, Sha256Size) == 0;
}
