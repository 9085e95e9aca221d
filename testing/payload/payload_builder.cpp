#include "payload_builder.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "LzmaEnc.h"
#include "libdeflate.h"

namespace payload {
namespace {

void* Allocate(void*, size_t size) {
    return std::malloc(size);
}
void Release(void*, void* address) {
    std::free(address);
}
ISzAlloc Allocator = {Allocate, Release};

void Append(std::vector<unsigned char>& out, const void* data, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void AppendNumber(std::vector<unsigned char>& out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::vector<unsigned char> PackDeflate(const std::string& bytes) {
    std::vector<unsigned char> out;
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(9);
    std::vector<unsigned char> chunk(PayloadMaxDeflateChunk);
    for (std::size_t pos = 0; pos < bytes.size(); pos += PayloadDeflateChunk) {
        std::size_t size = bytes.size() - pos < PayloadDeflateChunk ? bytes.size() - pos : PayloadDeflateChunk;
        std::size_t packed = libdeflate_deflate_compress(compressor, bytes.data() + pos, size, chunk.data(),
                                                         chunk.size());
        AppendNumber(out, packed, 4);
        Append(out, chunk.data(), packed);
    }
    libdeflate_free_compressor(compressor);
    return out;
}

std::vector<unsigned char> PackLzma(const std::string& bytes, std::uint32_t dictionary, bool endMark) {
    CLzmaEncProps properties;
    LzmaEncProps_Init(&properties);
    properties.level = 5;
    properties.dictSize = dictionary;
    properties.numThreads = 1;
    SizeT capacity = bytes.size() + bytes.size() / 2 + 4096;
    std::vector<unsigned char> out(LZMA_PROPS_SIZE + capacity);
    SizeT propertiesSize = LZMA_PROPS_SIZE;
    SRes result = LzmaEncode(out.data() + LZMA_PROPS_SIZE, &capacity,
                             reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &properties,
                             out.data(), &propertiesSize, endMark ? 1 : 0, nullptr, &Allocator, &Allocator);
    if (result != SZ_OK) std::abort();
    out.resize(LZMA_PROPS_SIZE + capacity);
    // The properties say the dictionary asked for, not the one the encoder
    // rounded it to, so that a test can ask for any.
    for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<unsigned char>(dictionary >> (8 * i));
    return out;
}

}  // namespace

std::vector<unsigned char> ComposeAnyDirectory(const PayloadDirectory& directory) {
    std::vector<unsigned char> out;
    AppendNumber(out, directory.StreamCount, 2);
    for (std::size_t s = 0; s < directory.StreamCount; ++s) {
        AppendNumber(out, static_cast<std::uint8_t>(directory.Streams[s].Method), 1);
        AppendNumber(out, directory.Streams[s].PackedSize, 8);
        AppendNumber(out, directory.Streams[s].UnpackedSize, 8);
    }
    AppendNumber(out, directory.FileCount, 2);
    for (std::size_t f = 0; f < directory.FileCount; ++f) {
        const PayloadFile& file = directory.Files[f];
        std::size_t length = std::strlen(file.Name);
        AppendNumber(out, file.Stream, 2);
        AppendNumber(out, file.Size, 8);
        Append(out, file.Digest, Sha256Size);
        AppendNumber(out, length, 2);
        Append(out, file.Name, length);
    }
    std::size_t directorySize = out.size();
    AppendNumber(out, directory.StreamsSize + directorySize + PayloadTrailerSize, 8);
    AppendNumber(out, directorySize, 4);
    AppendNumber(out, PayloadFormatVersion, 4);
    Append(out, PayloadMagic, sizeof PayloadMagic);
    return out;
}

Built Build(const std::vector<Stream>& streams, const std::function<void(PayloadDirectory&)>& edit) {
    Built built;
    auto directory = std::make_unique<PayloadDirectory>();
    std::memset(directory.get(), 0, sizeof(PayloadDirectory));
    directory->StreamCount = streams.size();
    for (std::size_t s = 0; s < streams.size(); ++s) {
        std::string unpacked;
        for (const File& file : streams[s].Files) {
            PayloadFile& entry = directory->Files[directory->FileCount++];
            entry.Stream = static_cast<std::uint16_t>(s);
            entry.Size = file.Bytes.size();
            Sha256 hash;
            hash.Update(file.Bytes.data(), file.Bytes.size());
            hash.Finish(entry.Digest);
            std::strncpy(entry.Name, file.Name.c_str(), sizeof entry.Name - 1);
            unpacked += file.Bytes;
        }
        std::vector<unsigned char> packed;
        switch (streams[s].Method) {
        case PayloadMethod::Stored:
            Append(packed, unpacked.data(), unpacked.size());
            break;
        case PayloadMethod::Deflate:
            packed = PackDeflate(unpacked);
            break;
        case PayloadMethod::Lzma:
            packed = PackLzma(unpacked, streams[s].Dictionary, streams[s].EndMark);
            break;
        }
        directory->Streams[s].Method = streams[s].Method;
        directory->Streams[s].PackedSize = packed.size();
        directory->Streams[s].UnpackedSize = unpacked.size();
        directory->StreamsSize += packed.size();
        built.Bytes.insert(built.Bytes.end(), packed.begin(), packed.end());
    }
    if (edit) edit(*directory);
    std::vector<unsigned char> tail(PayloadMaxDirectorySize);
    tail.resize(ComposePayloadDirectory(*directory, tail.data(), tail.size()));
    if (tail.empty()) tail = ComposeAnyDirectory(*directory);
    built.Bytes.insert(built.Bytes.end(), tail.begin(), tail.end());
    built.Directory = *directory;
    std::uint64_t offset = 0;
    for (std::size_t s = 0; s < built.Directory.StreamCount; ++s) {
        built.Directory.Streams[s].PackedOffset = offset;
        offset += built.Directory.Streams[s].PackedSize;
    }
    return built;
}

std::uint64_t StreamOffset(const PayloadDirectory& directory, std::size_t s) {
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < s; ++i) offset += directory.Streams[i].PackedSize;
    return offset;
}

std::string TextBytes(std::size_t size, unsigned seed) {
    static const char* const Words[] = {"instala ", "ficheiro ", "produto ", "pasta ", "programa\r\n", "Kestrow "};
    std::string out;
    unsigned state = seed * 2654435761u + 1;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        out += Words[(state >> 16) % 6];
    }
    out.resize(size);
    return out;
}

std::string NoiseBytes(std::size_t size, unsigned seed) {
    std::string out(size, '\0');
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : out) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

}  // namespace payload
