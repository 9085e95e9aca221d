// The payload: a whole distribution (Install.log, the uninstaller and every
// listed file) carried inside setup.exe, right before the stamp
// (common/stamp.h), so that one signature covers the program, the payload
// and the stamp. Nothing here decodes or writes a file: this is the layout,
// read and checked before anything is written, and composed by the
// packaging tool.
//
// The files' bytes are kept in streams, each packed by one method:
//  - stored: the bytes as they are;
//  - deflate: the unpacked bytes in chunks of PayloadDeflateChunk (the last
//    one shorter), each packed on its own as raw deflate and preceded by its
//    packed size (u32): a decoder that works on whole buffers holds one
//    chunk at a time, whatever the file's size;
//  - LZMA: its 5 bytes of properties, then the raw stream, no size field.
// A stream holds one file, or several one after the other (a solid stream:
// they compress together).
//
//   payload, all numbers little-endian:
//     the streams' packed bytes, one after the other from offset 0, with
//       no gap between them and none after the last
//     directory:
//       u16 stream count, 1 to PayloadMaxFiles, then for each stream:
//         u8  method (PayloadMethod)
//         u64 packed size, u64 unpacked size
//       u16 file count, 1 to PayloadMaxFiles, then for each file:
//         u16 its stream
//         u64 its size
//         32 bytes its SHA-256
//         u16 n, n bytes its name: UTF-8, the kit's form of text inside,
//                          at most 99 characters as a listed name
//     trailer, 24 bytes:
//       u64 the payload's whole size, trailer included
//       u32 the directory's size
//       u32 format version, 1
//       8 bytes "KSTWPAYL"
//
// Within a stream the files lie in directory order, each right after the
// one before, and together they are the whole unpacked stream: no byte of
// a stream belongs to no file, and none to two. The first file is
// Install.log; no two files have the same name in any letter case.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/install_log.h"
#include "common/sha256.h"

// Install.log, the uninstaller and at most 200 listed files; names as long
// as a listed one.
inline constexpr std::size_t PayloadMaxFiles = MaxEntries + 1;
inline constexpr std::size_t PayloadTrailerSize = 24;
inline constexpr std::uint32_t PayloadFormatVersion = 1;
inline constexpr char PayloadMagic[8] = {'K', 'S', 'T', 'W', 'P', 'A', 'Y', 'L'};

// No file and no stream is declared larger than this: 16 GiB. A product's
// file could be larger only on a medium that no installer download is.
inline constexpr std::uint64_t PayloadMaxFileSize = std::uint64_t{1} << 34;

// The largest LZMA dictionary a stream may ask for: the decoder allocates
// it before reading a byte, so a stream that asks for more is refused, not
// served. 64 MiB is what the packaging tool's strongest setting uses.
inline constexpr std::uint32_t PayloadMaxLzmaDictionary = 64u << 20;

// A deflate chunk's unpacked size; its packed size is at most
// PayloadMaxDeflateChunk (what deflate's stored blocks need for a chunk that
// does not compress, with room to spare).
inline constexpr std::uint32_t PayloadDeflateChunk = 1u << 20;
inline constexpr std::uint32_t PayloadMaxDeflateChunk = PayloadDeflateChunk + PayloadDeflateChunk / 64 + 64;

enum class PayloadMethod : std::uint8_t { Stored = 0, Deflate = 1, Lzma = 2 };

struct PayloadStream {
    PayloadMethod Method;
    std::uint64_t PackedOffset;  // from the payload's start
    std::uint64_t PackedSize;
    std::uint64_t UnpackedSize;
};

struct PayloadFile {
    std::uint16_t Stream;
    std::uint64_t Offset;  // within its stream's unpacked bytes
    std::uint64_t Size;
    unsigned char Digest[Sha256Size];
    char Name[Utf8BytesFor(MaxEntryText) + 1];  // UTF-8
};

struct PayloadDirectory {
    std::uint64_t PayloadSize;  // trailer included
    std::uint64_t StreamsSize;  // the packed bytes before the directory
    std::size_t StreamCount;
    PayloadStream Streams[PayloadMaxFiles];
    std::size_t FileCount;
    PayloadFile Files[PayloadMaxFiles];
};

enum class PayloadTrailer { Absent, Present, Damaged };

// From the 24 bytes before `end` (where the stamp starts): Absent without the
// magic; Damaged when the version is unknown or the sizes cannot be (larger
// than `end`, a directory larger than the payload); Present with both sizes.
PayloadTrailer ReadPayloadTrailer(const unsigned char (&trailer)[PayloadTrailerSize], std::uint64_t end,
                                  std::uint64_t& payloadSize, std::uint32_t& directorySize);

enum class PayloadProblem {
    None,
    Truncated,        // the directory ends before its counts say
    TrailingBytes,    // bytes after the last file and before the trailer
    BadCount,         // no stream or no file, or more than PayloadMaxFiles
    UnknownMethod,
    BadStreamSize,    // a stored stream whose sizes differ, a size over the limit, streams past the directory
    BadFileStream,    // a file of a stream that is not there
    FilesOutOfPlace,  // a stream's files do not cover it exactly, in order
    BadName,          // empty, too long, no UTF-8, not a plain relative path
    DuplicateName,
    LogNotFirst,      // the first file is not Install.log
};

// Reads the directory (`directorySize` bytes, the payload's size from the
// trailer) and checks every rule above. The streams' packed bytes are not
// read here.
PayloadProblem ReadPayloadDirectory(const unsigned char* directory, std::size_t directorySize,
                                    std::uint64_t payloadSize, PayloadDirectory& out);

// The file of that name (letter case aside), or null.
const PayloadFile* FindPayloadFile(const PayloadDirectory& directory, const char* name);

// An LZMA stream's first five bytes: lc, lp and pb in one byte
// ((pb * 5 + lp) * 9 + lc, below 225) and the dictionary size. False when
// the byte is out of range or the dictionary is over PayloadMaxLzmaDictionary.
bool CheckLzmaProperties(const unsigned char (&properties)[5], std::uint32_t& dictionarySize);

// Composes the directory and the trailer for streams whose packed bytes
// total `streamsSize`, into `out` (at most `capacity` bytes). Returns the
// bytes written, 0 when they do not fit or the directory breaks a rule. The
// packaging tool writes the streams, then this.
std::size_t ComposePayloadDirectory(const PayloadDirectory& directory, unsigned char* out, std::size_t capacity);

// The most a directory and its trailer can take.
inline constexpr std::size_t PayloadMaxDirectorySize =
    2 + PayloadMaxFiles * (1 + 8 + 8) + 2 + PayloadMaxFiles * (2 + 8 + Sha256Size + 2 + Utf8BytesFor(MaxEntryText)) +
    PayloadTrailerSize;
