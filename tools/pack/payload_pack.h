// Composing the payload that a one-file setup.exe carries (its layout is
// common/payload.h): the files of a distribution, each packed by the method
// the product's setting and the file's own bytes call for.
//
// How a file is packed:
//  - a file that deflate shrinks by less than 1/32 of its size (already
//    compressed data: images, archives, installers, media) is stored: the
//    installer then copies it at the speed of the disk, where decoding would
//    cost time for a download smaller by under 3 %, and the payload is never
//    larger than the files themselves;
//  - Fast: every other file is one deflate stream of its own (libdeflate at
//    PayloadDeflateLevel, in chunks of PayloadDeflateChunk), which the
//    installer decodes at hundreds of MB/s;
//  - Max: every other file goes into ONE solid LZMA stream, in the log's
//    order, so that what files share is packed once (the smallest download);
//  - Store: every file stored.
// Empty files are stored under every setting. Stored files listed one after
// the other share one stored stream.
//
// The directory lists the files by stream: with Fast and Store exactly in
// the order given (Install.log, the uninstaller, then the log's entries);
// with Max the solid stream's files come together, Install.log first among
// them, and each stored file after them in the order given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class Compression { Store, Fast, Max };

// libdeflate's level for Fast, chosen by measuring the benchmark's products
// and 198 C headers (8 MB of text): decoding took the same time at every
// level (about 0.1 s for the 55 MB mix), while level 12 packed the text 3 %
// smaller than level 9 and 16 % smaller than level 1, for 5 to 7 s of
// packing instead of under 1.5 s. The download is paid on every install, the
// packing once.
inline constexpr int PayloadDeflateLevel = 12;

// With Max, whether a file compresses is judged by deflate at this level:
// quick, and it tells data that compresses from data that does not as well
// as the slower levels (they differ by a few per cent on text, not on
// random bytes).
inline constexpr int PayloadTrialLevel = 1;

// The LZMA SDK's level for Max: 9 (a 64 MiB dictionary, cut down to what the
// solid stream needs; 64 fast bytes; binary-tree match finder), lc 3, lp 0,
// pb 2.
inline constexpr int PayloadLzmaLevel = 9;

struct PayloadSource {
    std::string Name;   // UTF-8, '\' between folders, as Install.log lists it
    std::string Bytes;
};

// What a composed payload holds, for the packager's report and the tests.
struct PayloadSummary {
    std::size_t StoredFiles = 0;
    std::size_t DeflateFiles = 0;
    std::size_t LzmaFiles = 0;
    std::uint64_t UnpackedSize = 0;  // all files' bytes
    std::uint64_t PayloadSize = 0;   // the payload's, directory and trailer included
};

// True when `packedSize` saves enough of `size` to be worth decoding: at
// least 1/32 of it, and at least one byte.
bool WorthCompressing(std::uint64_t size, std::uint64_t packedSize);

// The file's bytes as one deflate stream in the payload's chunked form.
std::string DeflateChunks(const std::string& bytes, int level);

// The bytes as one LZMA stream: its 5 property bytes, then the raw stream.
// False when the encoder fails (no memory).
bool LzmaStream(const std::string& bytes, int level, std::string& stream);

// The whole payload, directory and trailer included, for `files` (the first
// one Install.log). False with `error` when the files break a rule of the
// payload (too many, a name it cannot carry, a duplicate) or an encoder
// fails.
bool ComposePayload(const std::vector<PayloadSource>& files, Compression compression, std::string& payload,
                    PayloadSummary& summary, std::string& error);
