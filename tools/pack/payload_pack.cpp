/*
 * Packs the files of a distribution into one payload: the packed streams one after the other, then
 * the directory that describes them. ComposePayload first sorts the files into stream plans,
 * judging by a trial deflate whether each is worth compressing, then packs the files held back for
 * the solid LZMA stream together and puts that stream in its place. FillDirectory records streams
 * and files in that same order, and the bytes are joined in it too, so the three must stay in
 * step. The caller's payload is touched only once nothing can be refused any more.
 */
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
// Passed to the encoder twice, for its small and its big blocks alike.
ISzAlloc lzmaAllocator = {LzmaAlloc, LzmaFree};

// Lets a unique_ptr give the compressor back through libdeflate's own function on each way out.
struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

void AppendU32(std::string& out, std::uint32_t value) {
    // Lowest byte first, whatever the machine's byte order: 0x00012345 is written as 45 23 01 00.
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

// One stream of the payload being composed, and the files it holds.
struct StreamPlan {
    PayloadMethod Method;
    std::string Packed;
    std::uint64_t UnpackedSize = 0;
    std::vector<std::size_t> Files;  // indices into the sources
};

// Lists streams and files for the directory, the files stream by stream rather than in the
// caller's order. A stream's position here becomes the Stream number of its files, so `streams`
// must already be in its final order. The digest is taken over the unpacked bytes.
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
            // Strictly shorter than the field, as the copy below takes the closing zero along.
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
    // The first test also keeps the subtraction from wrapping. For 100 bytes the share is 100 / 32
    // = 3, so 97 packed bytes pass and 98 do not; below 32 bytes the share is 0 and one saved byte
    // is enough.
    return packedSize < size && size - packedSize >= size / 32;
}

std::string DeflateChunks(const std::string& bytes, int level) {
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(level));
    std::string out;
    // Sized for the worst case of a full chunk and used again for each one, so a chunk that does
    // not shrink still fits.
    std::string chunk(libdeflate_deflate_compress_bound(compressor.get(), PayloadDeflateChunk), '\0');
    for (std::size_t at = 0; at < bytes.size(); at += PayloadDeflateChunk) {
        std::size_t size = std::min<std::size_t>(PayloadDeflateChunk, bytes.size() - at);
        std::size_t packed =
            libdeflate_deflate_compress(compressor.get(), bytes.data() + at, size, chunk.data(), chunk.size());
        // Each chunk is preceded by its packed size, as the chunks differ in length and a reader
        // must find where the next begins. These 4 bytes count when the caller weighs the saving.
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
    // Room for data that grows when packed: 3000 bytes get 3000 + 1000 + 1024 = 5024. The 5
    // property bytes come on top, in front of the stream.
    std::size_t capacity = bytes.size() + bytes.size() / 3 + 1024;
    stream.assign(5 + capacity, '\0');
    SizeT packedSize = capacity;
    SizeT propsSize = 5;
    // The 0 after the property size asks for no end mark, so a decoder has to know the unpacked
    // size; the directory carries it.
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
    std::vector<std::size_t> solid;     // the files of the solid stream, with Max
    std::size_t streamsAfterSolid = 0;  // streams listed after the solid one
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& bytes = files[i].Bytes;
        summary.UnpackedSize += bytes.size();
        std::string deflated;
        bool compress = false;
        if (compression != Compression::Store && !bytes.empty()) {
            // With Max this result only answers whether the file compresses, and is then dropped;
            // the file is packed again within the solid stream.
            deflated = DeflateChunks(bytes, compression == Compression::Fast ? PayloadDeflateLevel : PayloadTrialLevel);
            compress = WorthCompressing(bytes.size(), deflated.size());
        }
        if (compress && compression == Compression::Fast) {
            streams.push_back({PayloadMethod::Deflate, std::move(deflated), bytes.size(), {i}});
            ++summary.DeflateFiles;
            continue;
        }
        if (compress) {
            solid.push_back(i);
            continue;
        }
        ++summary.StoredFiles;
        // Stored files listed one after the other share one stored stream:
        // a stream of its own would cost each of them 17 bytes of directory
        // and the installer one more stream to set up. With Max a stored file
        // after the solid stream's first file is listed after the whole solid
        // stream, so it cannot join one before it.
        bool joins = !streams.empty() && streams.back().Method == PayloadMethod::Stored &&
                     (solid.empty() || streamsAfterSolid > 0);
        if (joins) {
            streams.back().Packed += bytes;
            streams.back().UnpackedSize += bytes.size();
            streams.back().Files.push_back(i);
            continue;
        }
        streams.push_back({PayloadMethod::Stored, bytes, bytes.size(), {i}});
        if (!solid.empty()) ++streamsAfterSolid;
    }
    if (!solid.empty()) {
        // Takes its files in the order in which they were held back, and joins their bytes in that
        // same order, so that each file's place follows from the sizes before it.
        StreamPlan stream{PayloadMethod::Lzma, std::string(), 0, solid};
        std::string together;
        for (std::size_t i : solid) together += files[i].Bytes;
        stream.UnpackedSize = together.size();
        if (!LzmaStream(together, PayloadLzmaLevel, stream.Packed)) {
            error = "the LZMA encoder failed (not enough memory?)";
            return false;
        }
        summary.LzmaFiles = solid.size();
        // The solid stream belongs where its first file stood. With Max and the files stored,
        // compressed, stored, the list holds two stored streams and streamsAfterSolid is 1, so it
        // goes in between them.
        streams.insert(streams.end() - static_cast<std::ptrdiff_t>(streamsAfterSolid), std::move(stream));
    }

    std::uint64_t streamsSize = 0;
    for (const StreamPlan& stream : streams) streamsSize += stream.Packed.size();
    auto directory = std::make_unique<PayloadDirectory>();
    if (!FillDirectory(files, streams, streamsSize, *directory, error)) return false;
    std::unique_ptr<unsigned char[]> tail(new unsigned char[PayloadMaxDirectorySize]);
    std::size_t tailSize = ComposePayloadDirectory(*directory, tail.get(), PayloadMaxDirectorySize);
    // A size of 0 means that the directory was refused; nothing has been written to `payload` yet.
    if (tailSize == 0) {
        error = "the files break a rule of the payload (Install.log first, plain names of at most 99 characters, "
                "none twice)";
        return false;
    }
    payload.clear();
    payload.reserve(streamsSize + tailSize);
    for (const StreamPlan& stream : streams) payload += stream.Packed;
    payload.append(reinterpret_cast<const char*>(tail.get()), tailSize);
    summary.PayloadSize = payload.size();
    return true;
}
