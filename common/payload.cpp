/*
 * Turns the payload's directory and trailer from bytes into checked structures and back, without
 * touching the packed streams. The trailer comes first when reading: it yields the two sizes that
 * ReadPayloadDirectory needs to work out how many bytes the streams take. The directory's fields
 * are then decoded through Reader and handed to CheckDirectory, which also fills in the offsets.
 * Composing runs the same CheckDirectory on a copy before Writer lays out any byte, so both
 * directions keep one set of rules.
 */
#include "common/payload.h"

#include "common/names.h"
#include "common/paths.h"
#include "common/text_encoding.h"
#include "common/texts.h"

namespace {

// Reads little-endian numbers from a bounded buffer; once a read would pass
// the end, every later one fails too.
class Reader {
public:
    Reader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    bool Bytes(void* out, std::size_t count) {
        // Compares with what is left rather than adding to position_: position_ never passes
        // size_, so the subtraction cannot wrap, while a sum with a huge count could. A refused
        // read leaves the output and the position as they were.
        if (failed_ || count > size_ - position_) return Fail();
        unsigned char* bytes = static_cast<unsigned char*>(out);
        for (std::size_t i = 0; i < count; ++i) bytes[i] = data_[position_ + i];
        position_ += count;
        return true;
    }
    bool U8(std::uint8_t& value) { return Bytes(&value, 1); }
    bool U16(std::uint16_t& value) { return Number(value, 2); }
    bool U64(std::uint64_t& value) { return Number(value, 8); }
    std::size_t Left() const { return size_ - position_; }

private:
    // Builds the value from the last byte down: bytes 34 12 (hex) give 12, then 1234. The width
    // must not exceed 8, the local buffer's size, nor the size of T.
    template <typename T> bool Number(T& value, std::size_t width) {
        unsigned char bytes[8];
        if (!Bytes(bytes, width)) return false;
        value = 0;
        for (std::size_t i = width; i > 0; --i) value = static_cast<T>((value << 8) | bytes[i - 1]);
        return true;
    }
    bool Fail() {
        failed_ = true;
        return false;
    }

    const unsigned char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

// Appends to a bounded buffer. Once an append does not fit, later ones are dropped too, even
// shorter ones, so a caller can write everything and look at Written once.
class Writer {
public:
    Writer(unsigned char* out, std::size_t capacity) : out_(out), capacity_(capacity) {}

    void Bytes(const void* data, std::size_t count) {
        if (failed_ || count > capacity_ - position_) {
            failed_ = true;
            return;
        }
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < count; ++i) out_[position_ + i] = bytes[i];
        position_ += count;
    }
    // Stores the low `width` bytes, lowest first, and silently drops higher bits, so the caller
    // must know that the value fits.
    void Number(std::uint64_t value, std::size_t width) {
        unsigned char bytes[8];
        for (std::size_t i = 0; i < width; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
        Bytes(bytes, width);
    }
    std::size_t Written() const { return failed_ ? 0 : position_; }

private:
    unsigned char* out_;
    std::size_t capacity_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

// Each byte is widened before its shift: a plain byte promotes to int, and one of 128 or more
// shifted by 24 would not fit there.
std::uint32_t U32At(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint64_t U64At(const unsigned char* bytes) {
    return static_cast<std::uint64_t>(U32At(bytes)) | static_cast<std::uint64_t>(U32At(bytes + 4)) << 32;
}

// A listed file's name: UTF-8 throughout, 1 to 99 characters as Windows
// counts them, and a plain relative path.
bool IsPlainName(const char* name) {
    std::size_t length = TextLength(name);
    // The byte limit comes before the decoding, and the character count only after the whole text
    // has proved to be UTF-8.
    if (length == 0 || length > Utf8BytesFor(MaxEntryText)) return false;
    for (std::size_t pos = 0; pos < length;) {
        char32_t codePoint;
        if (!DecodeUtf8(name, length, pos, codePoint)) return false;
    }
    return Utf16Length(name) <= MaxEntryText && CheckRelativePath(name) == PathProblem::None;
}

// Takes the raw byte so that it can be judged before it becomes an enum value. Relies on the
// methods being numbered without gaps and Lzma being the last.
bool KnownMethod(std::uint8_t method) {
    return method <= static_cast<std::uint8_t>(PayloadMethod::Lzma);
}

// The rules on the streams and the files that both reading and composing
// keep; the packed offsets follow from the sizes.
PayloadProblem CheckDirectory(PayloadDirectory& directory) {
    // These bounds come first because the loops below index fixed arrays of PayloadMaxFiles
    // elements.
    if (directory.StreamCount == 0 || directory.StreamCount > PayloadMaxFiles || directory.FileCount == 0 ||
        directory.FileCount > PayloadMaxFiles) {
        return PayloadProblem::BadCount;
    }
    std::uint64_t packedOffset = 0;
    for (std::size_t s = 0; s < directory.StreamCount; ++s) {
        PayloadStream& stream = directory.Streams[s];
        if (!KnownMethod(static_cast<std::uint8_t>(stream.Method))) return PayloadProblem::UnknownMethod;
        // packedOffset never exceeds StreamsSize, since each packed size is held to the remainder.
        // With StreamsSize 100, sizes 60 and 50 fail here (40 left), while 60 and 30 pass and
        // leave 10 bytes for the TrailingBytes test. An LZMA stream needs at least its 5 property
        // bytes.
        if (stream.UnpackedSize > PayloadMaxFileSize * PayloadMaxFiles ||
            stream.PackedSize > directory.StreamsSize - packedOffset ||
            (stream.Method == PayloadMethod::Stored && stream.PackedSize != stream.UnpackedSize) ||
            (stream.Method == PayloadMethod::Lzma && stream.PackedSize < 5)) {
            return PayloadProblem::BadStreamSize;
        }
        stream.PackedOffset = packedOffset;
        packedOffset += stream.PackedSize;
    }
    if (packedOffset != directory.StreamsSize) return PayloadProblem::TrailingBytes;

    // Each stream is filled by its files in directory order; a file of an
    // earlier stream after a later one's is out of place too.
    std::uint64_t filled[PayloadMaxFiles] = {};
    std::size_t lastStream = 0;
    for (std::size_t f = 0; f < directory.FileCount; ++f) {
        PayloadFile& file = directory.Files[f];
        if (file.Stream >= directory.StreamCount) return PayloadProblem::BadFileStream;
        if (file.Stream < lastStream || file.Size > PayloadMaxFileSize) return PayloadProblem::FilesOutOfPlace;
        lastStream = file.Stream;
        const PayloadStream& stream = directory.Streams[file.Stream];
        // With an unpacked size of 100, files of 60 and 40 get offsets 0 and 60; another of 1 byte
        // is refused, but an empty one still fits.
        if (file.Size > stream.UnpackedSize - filled[file.Stream]) return PayloadProblem::FilesOutOfPlace;
        file.Offset = filled[file.Stream];
        filled[file.Stream] += file.Size;

        if (!IsPlainName(file.Name)) return PayloadProblem::BadName;
        if (f == 0 && !SameName(file.Name, texts::LogFileName)) return PayloadProblem::LogNotFirst;
        for (std::size_t g = 0; g < f; ++g) {
            if (SameName(directory.Files[g].Name, file.Name)) return PayloadProblem::DuplicateName;
        }
    }
    for (std::size_t s = 0; s < directory.StreamCount; ++s) {
        // A stream no file takes bytes from, or whose end no file reaches,
        // would carry bytes nobody checks.
        if (filled[s] != directory.Streams[s].UnpackedSize) return PayloadProblem::FilesOutOfPlace;
    }
    // The totals above cannot reveal an unused stream of unpacked size 0, because 0 equals 0; this
    // pass looks for a file that names each stream.
    for (std::size_t s = 0; s < directory.StreamCount; ++s) {
        bool used = false;
        for (std::size_t f = 0; f < directory.FileCount && !used; ++f) used = directory.Files[f].Stream == s;
        if (!used) return PayloadProblem::FilesOutOfPlace;
    }
    return PayloadProblem::None;
}

}  // namespace

// The magic is tested first, so other data counts as Absent, not Damaged. The two sizes are left
// alone when Absent but are already set when Damaged, and must not be used then.
PayloadTrailer ReadPayloadTrailer(const unsigned char (&trailer)[PayloadTrailerSize], std::uint64_t end,
                                  std::uint64_t& payloadSize, std::uint32_t& directorySize) {
    for (std::size_t i = 0; i < sizeof PayloadMagic; ++i) {
        if (trailer[16 + i] != static_cast<unsigned char>(PayloadMagic[i])) return PayloadTrailer::Absent;
    }
    payloadSize = U64At(trailer);
    directorySize = U32At(trailer + 8);
    std::uint32_t version = U32At(trailer + 12);
    // The payload is known to hold a trailer before the trailer's size is subtracted. For a
    // payload of 1000 bytes the directory may take at most 976.
    if (version != PayloadFormatVersion || payloadSize > end || payloadSize < PayloadTrailerSize ||
        directorySize > payloadSize - PayloadTrailerSize || directorySize > PayloadMaxDirectorySize) {
        return PayloadTrailer::Damaged;
    }
    return PayloadTrailer::Present;
}

PayloadProblem ReadPayloadDirectory(const unsigned char* directory, std::size_t directorySize,
                                    std::uint64_t payloadSize, PayloadDirectory& out) {
    // Starts from zeroes; after a failure `out` may be partly filled and is not to be used.
    out = PayloadDirectory();
    if (payloadSize < PayloadTrailerSize + directorySize) return PayloadProblem::Truncated;
    out.PayloadSize = payloadSize;
    // The test above keeps this from wrapping: a payload of 1000 with a directory of 176 leaves
    // 800 bytes of streams.
    out.StreamsSize = payloadSize - PayloadTrailerSize - directorySize;
    Reader reader(directory, directorySize);
    std::uint16_t streams = 0;
    if (!reader.U16(streams)) return PayloadProblem::Truncated;
    if (streams == 0 || streams > PayloadMaxFiles) return PayloadProblem::BadCount;
    out.StreamCount = streams;
    for (std::size_t s = 0; s < streams; ++s) {
        std::uint8_t method = 0;
        PayloadStream& stream = out.Streams[s];
        if (!reader.U8(method) || !reader.U64(stream.PackedSize) || !reader.U64(stream.UnpackedSize)) {
            return PayloadProblem::Truncated;
        }
        if (!KnownMethod(method)) return PayloadProblem::UnknownMethod;
        stream.Method = static_cast<PayloadMethod>(method);
    }
    std::uint16_t files = 0;
    if (!reader.U16(files)) return PayloadProblem::Truncated;
    if (files == 0 || files > PayloadMaxFiles) return PayloadProblem::BadCount;
    out.FileCount = files;
    for (std::size_t f = 0; f < files; ++f) {
        PayloadFile& file = out.Files[f];
        std::uint16_t length = 0;
        if (!reader.U16(file.Stream) || !reader.U64(file.Size) || !reader.Bytes(file.Digest, Sha256Size) ||
            !reader.U16(length)) {
            return PayloadProblem::Truncated;
        }
        // This limit also leaves room in file.Name for the terminator added below.
        if (length == 0 || length > Utf8BytesFor(MaxEntryText)) return PayloadProblem::BadName;
        if (!reader.Bytes(file.Name, length)) return PayloadProblem::Truncated;
        file.Name[length] = '\0';
        // A zero inside the name would make later string calls see a shorter name than the one
        // stored.
        for (std::size_t i = 0; i < length; ++i) {
            if (file.Name[i] == '\0') return PayloadProblem::BadName;
        }
    }
    if (reader.Left() != 0) return PayloadProblem::TrailingBytes;
    return CheckDirectory(out);
}

// Returns a pointer into `directory`, valid only as long as that object. Names in a checked
// directory are unique, so the first match is the only one.
const PayloadFile* FindPayloadFile(const PayloadDirectory& directory, const char* name) {
    for (std::size_t f = 0; f < directory.FileCount; ++f) {
        if (SameName(directory.Files[f].Name, name)) return &directory.Files[f];
    }
    return nullptr;
}

// The largest accepted first byte is 224, that is (4 * 5 + 4) * 9 + 8. dictionarySize is set even
// when the result is false.
bool CheckLzmaProperties(const unsigned char (&properties)[5], std::uint32_t& dictionarySize) {
    dictionarySize = U32At(properties + 1);
    return properties[0] < 9 * 5 * 5 && dictionarySize <= PayloadMaxLzmaDictionary;
}

std::size_t ComposePayloadDirectory(const PayloadDirectory& directory, unsigned char* out, std::size_t capacity) {
    // A copy, because CheckDirectory writes offsets. The caller must supply StreamsSize;
    // PayloadSize and the offsets it passes are ignored.
    PayloadDirectory checked = directory;
    if (CheckDirectory(checked) != PayloadProblem::None) return 0;
    Writer writer(out, capacity);
    writer.Number(checked.StreamCount, 2);
    for (std::size_t s = 0; s < checked.StreamCount; ++s) {
        const PayloadStream& stream = checked.Streams[s];
        writer.Number(static_cast<std::uint8_t>(stream.Method), 1);
        writer.Number(stream.PackedSize, 8);
        writer.Number(stream.UnpackedSize, 8);
    }
    writer.Number(checked.FileCount, 2);
    for (std::size_t f = 0; f < checked.FileCount; ++f) {
        const PayloadFile& file = checked.Files[f];
        std::size_t length = TextLength(file.Name);
        writer.Number(file.Stream, 2);
        writer.Number(file.Size, 8);
        writer.Bytes(file.Digest, Sha256Size);
        writer.Number(length, 2);
        writer.Bytes(file.Name, length);
    }
    // Taken before the trailer is appended, so it counts the directory alone. Zero can only mean
    // that it did not fit, as the counts are always written.
    std::size_t directorySize = writer.Written();
    if (directorySize == 0) return 0;
    // The total includes the trailer itself: 800 + 176 + 24 gives 1000. The order and widths here
    // must match the positions ReadPayloadTrailer reads: 0, 8, 12 and 16.
    writer.Number(checked.StreamsSize + directorySize + PayloadTrailerSize, 8);
    writer.Number(directorySize, 4);
    writer.Number(PayloadFormatVersion, 4);
    writer.Bytes(PayloadMagic, sizeof PayloadMagic);
    return writer.Written();
}
