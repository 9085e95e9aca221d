#include "common/payload_decode.h"

#include <cstdlib>

#include "LzmaDec.h"
#include "libdeflate.h"

namespace {

void* LzmaAllocate(void*, size_t size) {
    return std::malloc(size);
}
void LzmaRelease(void*, void* address) {
    std::free(address);
}
ISzAlloc LzmaAllocator = {LzmaAllocate, LzmaRelease};

CLzmaDec* Lzma(void* state) {
    return static_cast<CLzmaDec*>(state);
}

libdeflate_decompressor* Deflate(void* state) {
    return static_cast<libdeflate_decompressor*>(state);
}

std::uint32_t U32At(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The decoder never needs a dictionary larger than the stream it decodes:
// no match reaches further back than the stream's start.
constexpr std::uint32_t LzmaMinDictionary = 1u << 12;

}  // namespace

PayloadDecoder::PayloadDecoder(const PayloadDirectory& directory, PayloadBytes& bytes)
    : directory_(directory), bytes_(bytes) {}

// A stored file is read in blocks of this size.
constexpr std::size_t StoredBlock = 256 * 1024;

PayloadDecoder::~PayloadDecoder() {
    std::free(stored_);
    std::free(packed_);
    std::free(unpacked_);
    if (deflate_ != nullptr) libdeflate_free_decompressor(Deflate(deflate_));
    if (lzma_ != nullptr) {
        LzmaDec_Free(Lzma(lzma_), &LzmaAllocator);
        std::free(lzma_);
    }
}

bool PayloadDecoder::Allocate() {
    if (packed_ == nullptr) packed_ = static_cast<unsigned char*>(std::malloc(PayloadMaxDeflateChunk));
    if (unpacked_ == nullptr) unpacked_ = static_cast<unsigned char*>(std::malloc(PayloadDeflateChunk));
    if (stored_ == nullptr) stored_ = static_cast<unsigned char*>(std::malloc(StoredBlock));
    return packed_ != nullptr && unpacked_ != nullptr && stored_ != nullptr;
}

// A stored file is read where it lies, whatever stream is in progress: that
// stream keeps its place, so that a solid stream whose files alternate in the
// log with stored ones is never decoded again from its start.
DecodeResult PayloadDecoder::CopyStored(const PayloadFile& file, PayloadSink& sink) {
    const PayloadStream& stream = directory_.Streams[file.Stream];
    Sha256 hash;
    for (std::uint64_t at = 0; at < file.Size;) {
        std::uint64_t left = file.Size - at;
        std::size_t size = left < StoredBlock ? static_cast<std::size_t>(left) : StoredBlock;
        if (!bytes_.ReadAt(stream.PackedOffset + file.Offset + at, stored_, size)) return DecodeResult::ReadFailed;
        hash.Update(stored_, size);
        if (!sink.Write(stored_, size)) return DecodeResult::WriteFailed;
        at += size;
    }
    unsigned char digest[Sha256Size];
    hash.Finish(digest);
    return SameDigest(digest, file.Digest) ? DecodeResult::Done : DecodeResult::DigestDiffers;
}

DecodeResult PayloadDecoder::Decode(const PayloadFile& file, PayloadSink& sink) {
    if (!Allocate()) return DecodeResult::NoMemory;
    if (directory_.Streams[file.Stream].Method == PayloadMethod::Stored) return CopyStored(file, sink);
    DecodeResult result = DecodeResult::Done;
    if (!started_ || stream_ != file.Stream || unpackedPos_ > file.Offset) result = Start(file.Stream);
    // What lies before the file in its stream is decoded and dropped.
    if (result == DecodeResult::Done) result = Produce(file.Offset - unpackedPos_, nullptr, nullptr);
    Sha256 hash;
    if (result == DecodeResult::Done) result = Produce(file.Size, &sink, &hash);
    // The stream's end is checked once its last byte is out: a stream with
    // bytes past its declared size is as damaged as one with too few.
    if (result == DecodeResult::Done && unpackedPos_ == directory_.Streams[stream_].UnpackedSize && !finished_) {
        result = FinishStream();
    }
    if (result != DecodeResult::Done) {
        started_ = false;
        return result;
    }
    unsigned char digest[Sha256Size];
    hash.Finish(digest);
    return SameDigest(digest, file.Digest) ? DecodeResult::Done : DecodeResult::DigestDiffers;
}

DecodeResult PayloadDecoder::Start(std::size_t stream) {
    const PayloadStream& packed = directory_.Streams[stream];
    started_ = false;
    finished_ = false;
    stream_ = stream;
    packedPos_ = 0;
    unpackedPos_ = 0;
    chunkPos_ = chunkSize_ = 0;
    inputPos_ = inputSize_ = 0;
    if (packed.Method == PayloadMethod::Deflate && deflate_ == nullptr) {
        deflate_ = libdeflate_alloc_decompressor();
        if (deflate_ == nullptr) return DecodeResult::NoMemory;
    }
    if (packed.Method == PayloadMethod::Lzma) {
        unsigned char properties[LZMA_PROPS_SIZE];
        if (packed.PackedSize < LZMA_PROPS_SIZE) return DecodeResult::BadData;
        if (!bytes_.ReadAt(packed.PackedOffset, properties, sizeof properties)) return DecodeResult::ReadFailed;
        std::uint32_t dictionary = 0;
        if (!CheckLzmaProperties(properties, dictionary)) return DecodeResult::BadDictionary;
        std::uint64_t needed = packed.UnpackedSize < LzmaMinDictionary ? LzmaMinDictionary : packed.UnpackedSize;
        if (dictionary > needed) {
            dictionary = static_cast<std::uint32_t>(needed);
            for (int i = 0; i < 4; ++i) properties[1 + i] = static_cast<unsigned char>(dictionary >> (8 * i));
        }
        if (lzma_ == nullptr) {
            lzma_ = std::malloc(sizeof(CLzmaDec));
            if (lzma_ == nullptr) return DecodeResult::NoMemory;
            LzmaDec_Construct(Lzma(lzma_));
        }
        SRes allocated = LzmaDec_Allocate(Lzma(lzma_), properties, LZMA_PROPS_SIZE, &LzmaAllocator);
        if (allocated == SZ_ERROR_MEM) return DecodeResult::NoMemory;
        if (allocated != SZ_OK) return DecodeResult::BadDictionary;
        LzmaDec_Init(Lzma(lzma_));
        packedPos_ = LZMA_PROPS_SIZE;
    }
    started_ = true;
    return DecodeResult::Done;
}

DecodeResult PayloadDecoder::Produce(std::uint64_t count, PayloadSink* sink, Sha256* hash) {
    while (count > 0) {
        std::size_t wanted = count < PayloadDeflateChunk ? static_cast<std::size_t>(count) : PayloadDeflateChunk;
        // The directory keeps every file inside its stream; this keeps the
        // decoder there whatever it was given.
        if (wanted > directory_.Streams[stream_].UnpackedSize - unpackedPos_) return DecodeResult::BadData;
        const unsigned char* data = nullptr;
        std::size_t size = 0;
        DecodeResult result = Next(wanted, data, size);
        if (result != DecodeResult::Done) return result;
        if (hash != nullptr) hash->Update(data, size);
        if (sink != nullptr && !sink->Write(data, size)) return DecodeResult::WriteFailed;
        count -= size;
        unpackedPos_ += size;
    }
    return DecodeResult::Done;
}

// The next decoded bytes of the stream, 1 to `wanted` of them.
DecodeResult PayloadDecoder::Next(std::size_t wanted, const unsigned char*& data, std::size_t& size) {
    switch (directory_.Streams[stream_].Method) {
    case PayloadMethod::Stored:
        data = unpacked_;
        return NextStored(wanted, size);
    case PayloadMethod::Deflate:
        if (chunkPos_ == chunkSize_) {
            DecodeResult result = NextDeflate();
            if (result != DecodeResult::Done) return result;
        }
        size = chunkSize_ - chunkPos_ < wanted ? chunkSize_ - chunkPos_ : wanted;
        data = unpacked_ + chunkPos_;
        chunkPos_ += size;
        return DecodeResult::Done;
    case PayloadMethod::Lzma:
        data = unpacked_;
        return NextLzma(wanted, size);
    }
    return DecodeResult::BadData;
}

DecodeResult PayloadDecoder::NextStored(std::size_t wanted, std::size_t& size) {
    const PayloadStream& stream = directory_.Streams[stream_];
    if (!bytes_.ReadAt(stream.PackedOffset + packedPos_, unpacked_, wanted)) return DecodeResult::ReadFailed;
    packedPos_ += wanted;
    size = wanted;
    return DecodeResult::Done;
}

// Reads and unpacks the next chunk whole: its unpacked size is the format's
// (PayloadDeflateChunk, or what is left of the stream), and its packed bytes
// must be exactly what the deflate data takes.
DecodeResult PayloadDecoder::NextDeflate() {
    const PayloadStream& stream = directory_.Streams[stream_];
    std::uint64_t left = stream.UnpackedSize - unpackedPos_;
    std::size_t expected = left < PayloadDeflateChunk ? static_cast<std::size_t>(left) : PayloadDeflateChunk;
    std::uint64_t packedLeft = stream.PackedSize - packedPos_;
    unsigned char sizeBytes[4];
    if (packedLeft < sizeof sizeBytes) return DecodeResult::BadData;
    if (!bytes_.ReadAt(stream.PackedOffset + packedPos_, sizeBytes, sizeof sizeBytes)) return DecodeResult::ReadFailed;
    std::uint32_t packedSize = U32At(sizeBytes);
    if (packedSize == 0 || packedSize > PayloadMaxDeflateChunk || packedSize > packedLeft - sizeof sizeBytes) {
        return DecodeResult::BadChunkSize;
    }
    if (!bytes_.ReadAt(stream.PackedOffset + packedPos_ + sizeof sizeBytes, packed_, packedSize)) {
        return DecodeResult::ReadFailed;
    }
    packedPos_ += sizeof sizeBytes + packedSize;
    std::size_t in = 0;
    std::size_t out = 0;
    libdeflate_result result =
        libdeflate_deflate_decompress_ex(Deflate(deflate_), packed_, packedSize, unpacked_, expected, &in, &out);
    if (result != LIBDEFLATE_SUCCESS || in != packedSize || out != expected) return DecodeResult::BadData;
    chunkPos_ = 0;
    chunkSize_ = expected;
    return DecodeResult::Done;
}

// Reads the next packed bytes into packed_; none when the stream has no more.
DecodeResult PayloadDecoder::FillLzmaInput() {
    const PayloadStream& stream = directory_.Streams[stream_];
    std::uint64_t left = stream.PackedSize - packedPos_;
    std::size_t size = left < PayloadMaxDeflateChunk ? static_cast<std::size_t>(left) : PayloadMaxDeflateChunk;
    inputPos_ = 0;
    inputSize_ = 0;
    if (size == 0) return DecodeResult::Done;
    if (!bytes_.ReadAt(stream.PackedOffset + packedPos_, packed_, size)) return DecodeResult::ReadFailed;
    packedPos_ += size;
    inputSize_ = size;
    return DecodeResult::Done;
}

// The decoder's output is bounded by `wanted`, itself bounded by the stream's
// declared size: a stream that would decode to more is found at its end.
DecodeResult PayloadDecoder::NextLzma(std::size_t wanted, std::size_t& size) {
    for (;;) {
        if (inputPos_ == inputSize_) {
            DecodeResult filled = FillLzmaInput();
            if (filled != DecodeResult::Done) return filled;
        }
        SizeT out = wanted;
        SizeT in = inputSize_ - inputPos_;
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        SRes result = LzmaDec_DecodeToBuf(Lzma(lzma_), unpacked_, &out, packed_ + inputPos_, &in, LZMA_FINISH_ANY,
                                          &status);
        inputPos_ += in;
        if (result != SZ_OK) return DecodeResult::BadData;
        if (out > 0) {
            size = out;
            return DecodeResult::Done;
        }
        // Nothing came out: the data ended (its end mark, or no more bytes)
        // before the declared size, or the decoder stands still.
        if (status == LZMA_STATUS_FINISHED_WITH_MARK || in == 0) return DecodeResult::BadData;
    }
}

// At the stream's declared end: an LZMA stream ends there (with its end mark,
// or without one on a finished range coder), and every stream's packed bytes
// are used up exactly.
DecodeResult PayloadDecoder::FinishStream() {
    const PayloadStream& stream = directory_.Streams[stream_];
    if (stream.Method == PayloadMethod::Lzma) {
        CLzmaDec* decoder = Lzma(lzma_);
        for (;;) {
            SizeT in = inputSize_ - inputPos_;
            ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
            SRes result = LzmaDec_DecodeToDic(decoder, decoder->dicPos, packed_ + inputPos_, &in, LZMA_FINISH_END,
                                              &status);
            inputPos_ += in;
            if (result != SZ_OK) return DecodeResult::BadData;
            if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK) break;
            if (status != LZMA_STATUS_NEEDS_MORE_INPUT) return DecodeResult::BadData;
            DecodeResult filled = FillLzmaInput();
            if (filled != DecodeResult::Done) return filled;
            if (inputSize_ == 0) return DecodeResult::BadData;
        }
        if (inputPos_ != inputSize_) return DecodeResult::BadData;
    }
    if (packedPos_ != stream.PackedSize) return DecodeResult::BadData;
    finished_ = true;
    return DecodeResult::Done;
}
