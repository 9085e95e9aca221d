// The stamp: what the packaging tool tells the installer about the product
// it ships with, in a block added to setup.exe before it is signed, so that
// an Authenticode signature covers it. It holds the product's version,
// publisher and web address for the system's list of installed programs, and
// the SHA-256 of Install.log and of every file it lists, so that a signed
// installer refuses a distribution folder whose files someone has changed.
//
// Where it lies: the block is the last thing of the program's own bytes, that
// is right before the certificate table when the program is signed (the PE
// security directory gives where that table starts), else at the end of the
// file. Its last 16 bytes say what it is, so it is found from there:
//
//   block, all numbers little-endian:
//     u16 n, n bytes    version (Windows-1252, at most 255 bytes)
//     u16 n, n bytes    publisher
//     u16 n, n bytes    web address
//     32 bytes          SHA-256 of Install.log
//     u16 count         one per entry of Install.log, at most 200
//     count x 32 bytes  SHA-256 of entry 1's file, entry 2's, ...
//     format version 2 only, when the program carries a payload
//     (common/payload.h), which lies right before the block:
//       u64             the payload's size, its trailer included
//       32 bytes        SHA-256 of the whole payload
//     0 to 7 zero bytes so that the program's bytes end on a multiple of 8,
//                       where a signing tool puts the certificate table
//   trailer, 16 bytes:
//     u32               the whole block's size, trailer included
//     u32               format version: 1 without a payload, 2 with one
//     8 bytes           "KSTWSTMP"
//
// A program without the trailer has no stamp and installs as it always did.
// One with the trailer whose block does not read is damaged: it is refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/sha256.h"

inline constexpr std::size_t StampTextCapacity = 256;  // at most 255 bytes and a NUL
inline constexpr std::size_t StampMaxDigests = 200;
inline constexpr std::size_t StampTrailerSize = 16;
inline constexpr std::uint32_t StampFormatVersion = 1;
inline constexpr std::uint32_t StampPayloadFormatVersion = 2;
inline constexpr char StampMagic[8] = {'K', 'S', 'T', 'W', 'S', 'T', 'M', 'P'};
// Three empty texts, the log's digest and an empty list.
inline constexpr std::size_t StampMinSize = 3 * 2 + Sha256Size + 2 + StampTrailerSize;
inline constexpr std::size_t StampMaxSize =
    3 * (2 + StampTextCapacity - 1) + Sha256Size + 2 + StampMaxDigests * Sha256Size + 8 + Sha256Size + 7 +
    StampTrailerSize;

struct Stamp {
    char Version[StampTextCapacity];    // each zero-terminated; empty when the description gives none
    char Publisher[StampTextCapacity];
    char Url[StampTextCapacity];
    unsigned char LogDigest[Sha256Size];
    unsigned DigestCount;                // the number of Install.log's entries
    unsigned char FileDigests[StampMaxDigests][Sha256Size];  // entry i at index i - 1
    bool HasPayload;                     // the program carries its distribution
    std::uint64_t PayloadSize;           // with HasPayload: the payload's size and digest
    unsigned char PayloadDigest[Sha256Size];
};

// What the PE headers at the start of a program say about its signature.
struct ProgramLayout {
    bool IsPe;
    std::uint64_t SecurityEntryOffset;  // file offset of the security directory entry; 0 when it has none
    std::uint32_t CertificateOffset;    // where the certificate table starts; 0 when unsigned
    std::uint32_t CertificateSize;
};

// Reads the layout from the first `headSize` bytes of a program of `fileSize`
// bytes. A file that is no PE reads as one without a signature. False when the
// headers name a certificate table outside the file.
bool ReadProgramLayout(const unsigned char* head, std::size_t headSize, std::uint64_t fileSize,
                       ProgramLayout& layout);

// Where the program's own bytes end, and so a stamp: the certificate table's
// start when signed, else the end of the file.
std::uint64_t ProgramEnd(const ProgramLayout& layout, std::uint64_t fileSize);

enum class StampTrailer { Absent, Present, Damaged };

// From the 16 bytes before the program's end (`end` bytes long): Absent
// without the magic; Damaged when the version or the size cannot be;
// Present with the block's size, trailer included, in `blockSize`.
StampTrailer ReadStampTrailer(const unsigned char (&trailer)[StampTrailerSize], std::uint64_t end,
                              std::size_t& blockSize);

// Reads a whole block, trailer included. False for a block that breaks any
// rule above: a text longer than 255 bytes, more than 200 digests, a list
// longer or shorter than its count, padding that is not zeros, a trailer that
// does not give the block's own size.
bool ParseStamp(const unsigned char* block, std::size_t size, Stamp& stamp);

// Writes the block for `stamp` to `out` (StampMaxSize bytes are enough),
// padded so that a block placed at `offset` ends on a multiple of 8; the
// block's size. Texts are cut at 255 bytes and the list at 200 digests: the
// caller refuses longer ones before.
std::size_t ComposeStamp(const Stamp& stamp, std::uint64_t offset, unsigned char* out);
