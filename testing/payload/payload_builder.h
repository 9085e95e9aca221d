// Builds a payload (common/payload.h) in a test the way the packaging tool
// does: the files packed by the core's encoders, stream by stream, then the
// directory and trailer composed by ComposePayloadDirectory. A test may edit
// the directory before it is written, and the bytes after: a hostile payload
// is one the packaging tool refuses to write, so it is made here. A directory
// that ComposePayloadDirectory refuses is written field by field instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/payload.h"

namespace payload {

struct File {
    std::string Name;  // UTF-8
    std::string Bytes;
};

struct Stream {
    PayloadMethod Method;
    std::vector<File> Files;
    // LZMA: the dictionary the encoder is given and the properties declare.
    std::uint32_t Dictionary = 1u << 16;
    bool EndMark = false;  // LZMA: the stream ends with the end mark
};

struct Built {
    std::vector<unsigned char> Bytes;  // the whole payload, trailer included
    PayloadDirectory Directory;        // as composed (offsets filled in when it reads)
};

// Packs the streams; `edit`, when given, changes the directory before it is
// composed (the packed bytes stay as they were packed).
Built Build(const std::vector<Stream>& streams, const std::function<void(PayloadDirectory&)>& edit = nullptr);

// The packed bytes of stream `s` start at this offset of the payload.
std::uint64_t StreamOffset(const PayloadDirectory& directory, std::size_t s);

// The directory and trailer written field by field, whatever they hold.
std::vector<unsigned char> ComposeAnyDirectory(const PayloadDirectory& directory);

// A test's content: `size` bytes that compress, varied by `seed`.
std::string TextBytes(std::size_t size, unsigned seed);
// `size` bytes that do not compress.
std::string NoiseBytes(std::size_t size, unsigned seed);

}  // namespace payload
