/*
 * Computes SHA-256 over a message given in pieces of any size. Update fills up a partly filled
 * pending block first, compresses whole blocks from the caller's buffer and keeps the rest
 * pending; Finish pads that rest and writes the state out as the digest. Both hand their blocks to
 * Compress, which picks the processor's SHA instructions or the portable rounds, with the same
 * result. Finish resets nothing, so an object serves one message.
 */
#include "common/sha256.h"

#include <cstring>

#include "common/sha256_blocks.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
// Set only for x86 targets; for others the stubs in the #else branch define the same two
// functions, so Compress needs no condition of its own.
#define SHA256_X86 1
#endif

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

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined. The callers here
// pass constants from 2 to 25.
inline std::uint32_t Rotr(std::uint32_t x, unsigned n) {
    return (x >> n) | (x << (32 - n));
}

inline std::uint32_t LoadBigEndian(const unsigned char* p) {
    // The casts come before the shifts because a byte is promoted to signed int, where 0x80 << 24
    // would not fit. Reading byte by byte also works at any alignment.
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

void CompressBlocksPortably(std::uint32_t (&state)[8], const unsigned char* blocks, std::size_t count) {
    for (; count > 0; --count, blocks += 64) {
        const unsigned char* block = blocks;
        // The whole schedule first: a short loop, and one body of rounds after it.
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian(block + 4 * i);
        // Each word comes from four earlier ones: w[16] is w[0] + s0 of w[1] + w[9] + s1 of w[14],
        // wrapping at 32 bits.
        for (int i = 16; i < 64; ++i) {
            std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        // Round one leaves its new a in the variable h, so the second call passes h first. After
        // eight rounds the names are back in their first places, hence the step of 8.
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

        // The block's result is added to the state it started from, and the next block starts from
        // the sum.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#undef SHA256_ROUND

#ifdef SHA256_X86

bool HasShaInstructions() {
    // -1 means not asked yet; the answer is kept, so that later calls run no CPUID.
    static int known = -1;
    if (known < 0) {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        // SSSE3 is needed for the byte shuffle and alignr, SSE4.1 for the blend; the SHA bit alone
        // does not cover them.
        bool sse41 = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_SSE4_1) != 0 && (ecx & bit_SSSE3) != 0;
        bool sha = false;
        // Leaf 7 is read only where the processor reports it, since the registers mean nothing for
        // a leaf it lacks.
        if (__get_cpuid_max(0, nullptr) >= 7) {
            __cpuid_count(7, 0, eax, ebx, ecx, edx);
            sha = (ebx & bit_SHA) != 0;
        }
        known = sse41 && sha ? 1 : 0;
    }
    return known == 1;
}

// Four rounds per step, two per instruction; the state is kept as the
// instructions want it, ABEF and CDGH, and the message schedule in four
// groups of four words, each new group made from the four before it.
__attribute__((target("sha,sse4.1"))) void CompressBlocksWithShaInstructions(std::uint32_t (&state)[8],
                                                                             const unsigned char* blocks,
                                                                             std::size_t count) {
    // Reverses the bytes within each 32-bit word: result byte 0 is source byte 3. The message is
    // big-endian, the lanes little-endian.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    // Highest lane first, the shuffles give c d a b and e f g h (the latter still in the variable
    // hgfe). alignr then joins a b with e f, and the blend c d with g h.
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    hgfe = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, cdab, 0xF0);
    for (; count > 0; --count, blocks += 64) {
        __m128i abefBefore = abef;
        __m128i cdghBefore = cdgh;
        __m128i group[4];
        for (int i = 0; i < 16; ++i) {
            // A reference into a ring of four: before it is overwritten it still holds the group
            // of four steps ago. At i = 4 that is w[0..3], and the alignr below supplies w[9..12],
            // the words seven back from w[16..19].
            __m128i& words = group[i & 3];
            if (i < 4) {
                words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteOrder);
            } else {
                __m128i next = _mm_sha256msg1_epu32(words, group[(i + 1) & 3]);
                next = _mm_add_epi32(next, _mm_alignr_epi8(group[(i + 3) & 3], group[(i + 2) & 3], 4));
                words = _mm_sha256msg2_epu32(next, group[(i + 3) & 3]);
            }
            __m128i sum = _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(RoundConstants + 4 * i)));
            // Each instruction does two rounds with the low two words of sum and returns the new
            // ABEF, while the old ABEF becomes the new CDGH. So the variables swap roles after the
            // first call and are right again after the second; 0x0E brings the upper two words
            // down for it.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sum);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(sum, 0x0E));
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Undoes the rearrangement made before the loop, so the state is again a to h in memory, as
    // the portable version and Finish expect.
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool HasShaInstructions() {
    return false;
}

void CompressBlocksWithShaInstructions(std::uint32_t (&state)[8], const unsigned char* blocks, std::size_t count) {
    CompressBlocksPortably(state, blocks, count);
}

#endif

void Sha256::Compress(const unsigned char* blocks, std::size_t count) {
    if (HasShaInstructions()) {
        CompressBlocksWithShaInstructions(state_, blocks, count);
    } else {
        CompressBlocksPortably(state_, blocks, count);
    }
}

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      length_(0),
      pending_{},
      pendingSize_(0) {}

void Sha256::Update(const void* data, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    length_ += size;
    if (pendingSize_ > 0) {
        // With 40 bytes pending and 100 arriving, 24 complete the block; of the 76 left, one whole
        // block is compressed and 12 stay pending.
        std::size_t take = 64 - pendingSize_ < size ? 64 - pendingSize_ : size;
        std::memcpy(pending_ + pendingSize_, bytes, take);
        pendingSize_ += take;
        bytes += take;
        size -= take;
        // Without this return the code below would set pendingSize_ to 0 and lose the bytes just
        // gathered.
        if (pendingSize_ < 64) return;
        Compress(pending_, 1);
        pendingSize_ = 0;
    }
    // Whole blocks straight from the caller's buffer, without a copy.
    std::size_t whole = size / 64;
    if (whole > 0) Compress(bytes, whole);
    bytes += whole * 64;
    size -= whole * 64;
    std::memcpy(pending_, bytes, size);
    // Always below 64 here, which Finish relies on to have room for its marker byte.
    pendingSize_ = size;
}

void Sha256::Finish(unsigned char (&digest)[Sha256Size]) {
    std::uint64_t bits = length_ * 8;
    pending_[pendingSize_++] = 0x80;
    // The last 8 bytes of the final block hold the length in bits. A rest of 55 bytes makes 56
    // with the marker and still fits; a rest of 56 makes 57, so this block is filled with zeros
    // and the length goes into another.
    if (pendingSize_ > 56) {
        std::memset(pending_ + pendingSize_, 0, 64 - pendingSize_);
        Compress(pending_, 1);
        pendingSize_ = 0;
    }
    std::memset(pending_ + pendingSize_, 0, 56 - pendingSize_);
    StoreBigEndian(pending_ + 56, static_cast<std::uint32_t>(bits >> 32));
    StoreBigEndian(pending_ + 60, static_cast<std::uint32_t>(bits));
    Compress(pending_, 1);
    for (int i = 0; i < 8; ++i) StoreBigEndian(digest + 4 * i, state_[i]);
}

bool SameDigest(const unsigned char* a, const unsigned char* b) {
    // Reads Sha256Size bytes from both pointers, so each must have that many.
    return std::memcmp(a, b, Sha256Size) == 0;
}
