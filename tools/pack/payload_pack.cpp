#include "tools/pack/payload_pack.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <libdeflate.h>

#include "common/payload.h"
#include "common/sha256.h"

extern "C" {
#include <LzmaEnc.h>
}

namespace {

void* LzmaAlloc(void*, size_t size) {
    return std::malloc(size);
}
void LzmaFree(void*, void* address) {
    std::free(address);
}
ISzAlloc lzmaAllocator = {LzmaAlloc, LzmaFree};

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

void AppendU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

// One stream of the payload being composed, and the files it holds.
struct StreamPlan {
    PayloadMethod Method;
    std::string Packed;
    std::uint64_t UnpackedSize = 0;
    std::vector<std::size_t> Files;  // indices into the sources
};

bool FillDirectory(const std::vector<PayloadSource>& files, const std::vector<StreamPlan>& streams,
                   std::uint64_t streamsSize, PayloadDirectory& directory, std::string& error) {
    directory.StreamsSize = streamsSize;
    directory.StreamCount = streams.size();
    std::size_t f = 0;
    for (std::size_t s = 0; s < streams.size(); ++s) {
        directory.Streams[s] = {streams[s].Method, 0, streams[s].Packed.size(), streams[s].UnpackedSize};
        for (std::size_t index : streams[s].Files) {
            const PayloadSource& source = files[index];
            PayloadFile& file = directory.Files[f++];
            file.Stream = static_cast<std::uint16_t>(s);
            file.Size = source.Bytes.size();
            Sha256 hash;
            hash.Update(source.Bytes.data(), source.Bytes.size());
            hash.Finish(file.Digest);
            if (source.Name.size() >= sizeof file.Name) {
                error = "the name " + source.Name + " is too long for the payload";
                return false;
            }
            std::memcpy(file.Name, source.Name.c_str(), source.Name.size() + 1);
        }
    }
    directory.FileCount = f;
    return true;
}

}  // namespace

bool WorthCompressing(std::uint64_t size, std::uint64_t packedSize) {
    return packedSize < size && size - packedSize >= size / 32;
}

std::string DeflateChunks(const std::string& bytes, int level) {
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(level));
    std::string out;
    std::string chunk(libdeflate_deflate_compress_bound(compressor.get(), PayloadDeflateChunk), '\0');
    for (std::size_t at = 0; at < bytes.size(); at += PayloadDeflateChunk) {
        std::size_t size = std::min<std::size_t>(PayloadDeflateChunk, bytes.size() - at);
        std::size_t packed =
            libdeflate_deflate_compress(compressor.get(), bytes.data() + at, size, chunk.data(), chunk.size());
        AppendU32(out, static_cast<std::uint32_t>(packed));
        out.append(chunk.data(), packed);
    }
    return out;
}

bool LzmaStream(const std::string& bytes, int level, std::string& stream) {
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = level;
    props.dictSize = PayloadMaxLzmaDictionary;
    // The encoder cuts the dictionary down to what this many bytes need.
    props.reduceSize = bytes.size() < 0xFFFFFFFFu ? static_cast<UInt32>(bytes.size()) : 0xFFFFFFFFu;
    std::size_t capacity = bytes.size() + bytes.size() / 3 + 1024;
    stream.assign(5 + capacity, '\0');
    SizeT packedSize = capacity;
    SizeT propsSize = 5;
    SRes result = LzmaEncode(reinterpret_cast<Byte*>(&stream[5]), &packedSize,
                             reinterpret_cast<const Byte*>(bytes.data()), bytes.size(), &props,
                             reinterpret_cast<Byte*>(&stream[0]), &propsSize, 0, nullptr, &lzmaAllocator,
                             &lzmaAllocator);
    if (result != SZ_OK || propsSize != 5) return false;
    stream.resize(5 + packedSize);
    return true;
}

bool ComposePayload(const std::vector<PayloadSource>& files, Compression compression, std::string& payload,
                    PayloadSummary& summary, std::string& error) {
    summary = PayloadSummary();
    if (files.empty() || files.size() > PayloadMaxFiles) {
        error = "a payload holds 1 to " + std::to_string(PayloadMaxFiles) + " files";
        return false;
    }
    std::vector<StreamPlan> streams;
    std::vector<std::size_t> solid;  // the files of the solid stream, with Max
    std::vector<std::size_t> storedAfterSolid;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& bytes = files[i].Bytes;
        summary.UnpackedSize += bytes.size();
        std::string deflated;
        bool compress = false;
        if (compression != Compression::Store && !bytes.empty()) {
            deflated = DeflateChunks(bytes, PayloadDeflateLevel);
            compress = WorthCompressing(bytes.size(), deflated.size());
        }
        StreamPlan stream{PayloadMethod::Stored, std::string(), bytes.size(), {i}};
        if (compress && compression == Compression::Fast) {
            stream.Method = PayloadMethod::Deflate;
            stream.Packed = std::move(deflated);
            ++summary.DeflateFiles;
        } else if (compress) {
            solid.push_back(i);
            continue;
        } else {
            stream.Packed = bytes;
            ++summary.StoredFiles;
        }
        // With Max a stored file that comes after the solid stream's first
        // file is listed after the whole solid stream.
        if (!solid.empty()) storedAfterSolid.push_back(i);
        streams.push_back(std::move(stream));
    }
    if (!solid.empty()) {
        StreamPlan stream{PayloadMethod::Lzma, std::string(), 0, solid};
        std::string together;
        for (std::size_t i : solid) together += files[i].Bytes;
        stream.UnpackedSize = together.size();
        if (!LzmaStream(together, PayloadLzmaLevel, stream.Packed)) {
            error = "the LZMA encoder failed (not enough memory?)";
            return false;
        }
        summary.LzmaFiles = solid.size();
        // The solid stream goes where its first file stood: after the stored
        // files that came before it, before those that came after it.
        std::size_t before = streams.size() - storedAfterSolid.size();
        streams.insert(streams.begin() + static_cast<std::ptrdiff_t>(before), std::move(stream));
    }

    std::uint64_t streamsSize = 0;
    for (const StreamPlan& stream : streams) streamsSize += stream.Packed.size();
    auto directory = std::make_unique<PayloadDirectory>();
    if (!FillDirectory(files, streams, streamsSize, *directory, error)) return false;
    std::unique_ptr<unsigned char[]> tail(new unsigned char[PayloadMaxDirectorySize]);
    std::size_t tailSize = ComposePayloadDirectory(*directory, tail.get(), PayloadMaxDirectorySize);
    if (tailSize == 0) {
        error = "the files break a rule of the payload (Install.log first, plain names of at most 99 characters, "
                "none twice)";
        return false;
    }
    payload.clear();
    payload.reserve(streamsSize + tailSize);
    for (const StreamPlan& stream : streams) payload += stream.Packed;
    payload.append(reinterpret_cast<const char*>(tail.get()), tailSize);
    return true;
}
