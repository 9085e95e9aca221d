#include "common/stamp.h"

#include <cstring>

namespace {

std::uint32_t Load16(const unsigned char* p) {
    return p[0] | (std::uint32_t(p[1]) << 8);
}

std::uint32_t Load32(const unsigned char* p) {
    return Load16(p) | (Load16(p + 2) << 16);
}

std::uint64_t Load64(const unsigned char* p) {
    return Load32(p) | (std::uint64_t(Load32(p + 4)) << 32);
}

void Store16(unsigned char* p, std::uint32_t x) {
    p[0] = static_cast<unsigned char>(x);
    p[1] = static_cast<unsigned char>(x >> 8);
}

void Store32(unsigned char* p, std::uint32_t x) {
    Store16(p, x);
    Store16(p + 2, x >> 16);
}

void Store64(unsigned char* p, std::uint64_t x) {
    Store32(p, static_cast<std::uint32_t>(x));
    Store32(p + 4, static_cast<std::uint32_t>(x >> 32));
}

bool KnownVersion(std::uint32_t version) {
    return version == StampFormatVersion || version == StampPayloadFormatVersion;
}

// Reads a block from its start, each step checked against its end.
class BlockReader {
public:
    BlockReader(const unsigned char* data, std::size_t size) : at_(data), end_(data + size) {}

    bool Take(std::size_t size, const unsigned char*& bytes) {
        if (static_cast<std::size_t>(end_ - at_) < size) return false;
        bytes = at_;
        at_ += size;
        return true;
    }

    bool Number16(std::uint32_t& value) {
        const unsigned char* bytes;
        if (!Take(2, bytes)) return false;
        value = Load16(bytes);
        return true;
    }

    bool Text(char (&text)[StampTextCapacity]) {
        std::uint32_t length;
        const unsigned char* bytes;
        if (!Number16(length) || length >= StampTextCapacity || !Take(length, bytes)) return false;
        std::memcpy(text, bytes, length);
        text[length] = '\0';
        // A NUL inside would cut the text short where the installer writes it.
        return std::strlen(text) == length;
    }

    // What is left may only be the padding: fewer than 8 zero bytes.
    bool OnlyPaddingLeft() const {
        if (end_ - at_ >= 8) return false;
        for (const unsigned char* p = at_; p < end_; ++p) {
            if (*p != 0) return false;
        }
        return true;
    }

private:
    const unsigned char* at_;
    const unsigned char* end_;
};

// Offsets in the PE headers, as Microsoft's PE/COFF format documents them.
constexpr std::size_t PeOffsetField = 0x3C;         // in the DOS header: where "PE\0\0" stands
constexpr std::size_t OptionalHeaderStart = 4 + 20; // after the signature and the COFF header
constexpr std::uint32_t Pe32Magic = 0x10B;
constexpr std::uint32_t Pe32PlusMagic = 0x20B;
constexpr std::uint32_t SecurityDirectory = 4;

}  // namespace

bool ReadProgramLayout(const unsigned char* head, std::size_t headSize, std::uint64_t fileSize,
                       ProgramLayout& layout) {
    layout = {false, 0, 0, 0};
    if (headSize < PeOffsetField + 4 || head[0] != 'M' || head[1] != 'Z') return true;
    std::uint32_t pe = Load32(head + PeOffsetField);
    std::size_t optional = static_cast<std::size_t>(pe) + OptionalHeaderStart;
    if (pe > headSize || headSize - pe < OptionalHeaderStart + 2 || std::memcmp(head + pe, "PE\0\0", 4) != 0) {
        return true;
    }
    std::uint32_t magic = Load16(head + optional);
    // The count of data directories, and the directories after it.
    std::size_t countOffset = magic == Pe32Magic ? 92 : magic == Pe32PlusMagic ? 108 : 0;
    if (countOffset == 0) return true;
    layout.IsPe = true;
    std::size_t entry = optional + countOffset + 4 + SecurityDirectory * 8;
    if (headSize < optional + countOffset + 4 || Load32(head + optional + countOffset) <= SecurityDirectory ||
        headSize < entry + 8) {
        return true;
    }
    layout.SecurityEntryOffset = entry;
    layout.CertificateOffset = Load32(head + entry);
    layout.CertificateSize = Load32(head + entry + 4);
    if (layout.CertificateOffset == 0) return true;
    return layout.CertificateOffset <= fileSize && layout.CertificateSize <= fileSize - layout.CertificateOffset;
}

std::uint64_t ProgramEnd(const ProgramLayout& layout, std::uint64_t fileSize) {
    return layout.CertificateOffset != 0 ? layout.CertificateOffset : fileSize;
}

StampTrailer ReadStampTrailer(const unsigned char (&trailer)[StampTrailerSize], std::uint64_t end,
                              std::size_t& blockSize) {
    if (std::memcmp(trailer + 8, StampMagic, sizeof StampMagic) != 0) return StampTrailer::Absent;
    std::uint32_t size = Load32(trailer);
    if (!KnownVersion(Load32(trailer + 4)) || size < StampMinSize || size > StampMaxSize || size > end) {
        return StampTrailer::Damaged;
    }
    blockSize = size;
    return StampTrailer::Present;
}

bool ParseStamp(const unsigned char* block, std::size_t size, Stamp& stamp) {
    if (size < StampMinSize || size > StampMaxSize) return false;
    const unsigned char* trailer = block + size - StampTrailerSize;
    std::uint32_t version = Load32(trailer + 4);
    if (Load32(trailer) != size || !KnownVersion(version) ||
        std::memcmp(trailer + 8, StampMagic, sizeof StampMagic) != 0) {
        return false;
    }
    BlockReader reader(block, size - StampTrailerSize);
    const unsigned char* bytes;
    std::uint32_t count;
    if (!reader.Text(stamp.Version) || !reader.Text(stamp.Publisher) || !reader.Text(stamp.Url) ||
        !reader.Take(Sha256Size, bytes)) {
        return false;
    }
    std::memcpy(stamp.LogDigest, bytes, Sha256Size);
    if (!reader.Number16(count) || count > StampMaxDigests || !reader.Take(count * Sha256Size, bytes)) return false;
    stamp.DigestCount = count;
    std::memcpy(stamp.FileDigests, bytes, count * Sha256Size);
    stamp.HasPayload = version == StampPayloadFormatVersion;
    stamp.PayloadSize = 0;
    std::memset(stamp.PayloadDigest, 0, Sha256Size);
    if (stamp.HasPayload) {
        if (!reader.Take(8, bytes)) return false;
        stamp.PayloadSize = Load64(bytes);
        if (stamp.PayloadSize == 0 || !reader.Take(Sha256Size, bytes)) return false;
        std::memcpy(stamp.PayloadDigest, bytes, Sha256Size);
    }
    return reader.OnlyPaddingLeft();
}

namespace {

unsigned char* PutText(unsigned char* out, const char* text) {
    std::size_t length = 0;
    while (length < StampTextCapacity - 1 && text[length] != '\0') ++length;
    Store16(out, static_cast<std::uint32_t>(length));
    std::memcpy(out + 2, text, length);
    return out + 2 + length;
}

}  // namespace

std::size_t ComposeStamp(const Stamp& stamp, std::uint64_t offset, unsigned char* out) {
    unsigned char* at = out;
    at = PutText(at, stamp.Version);
    at = PutText(at, stamp.Publisher);
    at = PutText(at, stamp.Url);
    std::memcpy(at, stamp.LogDigest, Sha256Size);
    at += Sha256Size;
    unsigned count = stamp.DigestCount < StampMaxDigests ? stamp.DigestCount : StampMaxDigests;
    Store16(at, count);
    at += 2;
    std::memcpy(at, stamp.FileDigests, count * Sha256Size);
    at += count * Sha256Size;
    if (stamp.HasPayload) {
        Store64(at, stamp.PayloadSize);
        std::memcpy(at + 8, stamp.PayloadDigest, Sha256Size);
        at += 8 + Sha256Size;
    }
    std::size_t unpadded = static_cast<std::size_t>(at - out) + StampTrailerSize;
    std::size_t padding = (8 - (offset + unpadded) % 8) % 8;
    std::memset(at, 0, padding);
    at += padding;
    Store32(at, static_cast<std::uint32_t>(unpadded + padding));
    Store32(at + 4, stamp.HasPayload ? StampPayloadFormatVersion : StampFormatVersion);
    std::memcpy(at + 8, StampMagic, sizeof StampMagic);
    return unpadded + padding;
}
