/*
 * Builds a zip archive in memory as plain byte strings: a local header and the data for each
 * entry, then the central directory and its end record. LayOutZip comes first. It fixes the
 * entries' order and computes where each header will start, and the other steps rely on that order
 * and those offsets. ZipDirectory writes the offsets without checking them against the bytes
 * really written, so headers and data must follow the layout exactly. Both header kinds get their
 * shared fields from one helper, which keeps them in agreement.
 */
#include "tools/pack/zip.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// Month and day count from 1 in a DOS date, so both are set: 32 + 1 = 33 (0x0021).
constexpr std::uint16_t DosDate1980 = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr std::uint16_t DosTimeMidnight = 0;
constexpr std::uint16_t MadeByDos20 = 20;  // zip 2.0, MS-DOS attributes
constexpr std::uint16_t NeededVersion = 20;
constexpr std::uint16_t Utf8Names = 1 << 11;
constexpr std::uint32_t DosFolder = 0x10;
// 0xFFFFFFFF and 0xFFFF in a size, offset or count field mean "see the Zip64
// record", so the plain format holds values below them.
constexpr std::uint64_t FieldLimit = 0xFFFFFFFFull;
constexpr std::size_t EntryLimit = 0xFFFF;
// These three sizes must match what the writers below put out, or the offsets go wrong. The shared
// fields take 26 bytes: with the signature 4 + 26 = 30, and in the directory 4 + 2 + 26 + 14 = 46.
constexpr std::uint64_t LocalHeaderSize = 30;
constexpr std::uint64_t DirectoryHeaderSize = 46;
constexpr std::uint64_t EndRecordSize = 22;

// Low byte first, as zip wants it whatever the machine's own order: 0x04034B50 comes out through
// Put32 as 50 4B 03 04, "PK" and two more bytes.
void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

bool IsAscii(const std::string& text) {
    // Without the cast, a signed char would make bytes from 0x80 up negative, and they would pass
    // as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsFolder(const ZipEntry& entry) {
    return !entry.Name.empty() && entry.Name.back() == '/';
}

std::string Bytes(std::uint64_t bytes) {
    return std::to_string(bytes) + " bytes";
}

// The fields both headers share, from the version needed to the name's length.
void PutCommonFields(std::string& out, const ZipEntry& entry) {
    Put16(out, NeededVersion);
    Put16(out, IsAscii(entry.Name) ? 0 : Utf8Names);
    Put16(out, 0);  // stored
    Put16(out, DosTimeMidnight);
    Put16(out, DosDate1980);
    Put32(out, entry.Crc);
    // Compressed and uncompressed size are equal because the data is stored. The cast loses
    // nothing once the layout has no Problem.
    Put32(out, static_cast<std::uint32_t>(entry.Size));
    Put32(out, static_cast<std::uint32_t>(entry.Size));
    Put16(out, static_cast<std::uint32_t>(entry.Name.size()));
    Put16(out, 0);  // extra field
}

}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const char* data, std::size_t size) {
    static std::uint32_t table[256];
    // Entry 1 tells whether the table is built; entry 0 would not do, as it is 0 in the finished
    // table too.
    if (table[1] == 0) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    // Undoes the inversion the previous block ended with, so blocks chain as if they were one
    // text; a start of 0 becomes all ones.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

unsigned long Crc32(const std::string& data) {
    return Crc32Update(0, data.data(), data.size());
}

ZipLayout LayOutZip(std::vector<ZipEntry> files) {
    ZipLayout layout;
    // Every folder on a file's path gets an entry; "a/" sorts before "a/b".
    std::set<std::string> folders;
    for (const ZipEntry& file : files) {
        // "a/b/c.txt" gives "a/" and "a/b/"; a name that itself ends in '/' gives itself as well.
        for (std::size_t slash = file.Name.find('/'); slash != std::string::npos;
             slash = file.Name.find('/', slash + 1)) {
            folders.insert(file.Name.substr(0, slash + 1));
        }
    }
    for (ZipEntry& file : files) {
        // Drops folder entries the caller passed in, since the next loop adds each folder once,
        // with size and CRC 0.
        if (!folders.count(file.Name)) layout.Entries.push_back(std::move(file));
    }
    for (const std::string& folder : folders) layout.Entries.push_back({folder, 0, 0});
    // Must come before the offsets are computed. The order is by bytes, so "a.txt" sorts before
    // "a/" ('.' is 0x2E, '/' is 0x2F).
    std::sort(layout.Entries.begin(), layout.Entries.end(),
              [](const ZipEntry& a, const ZipEntry& b) { return a.Name < b.Name; });

    std::uint64_t at = 0;
    std::uint64_t directory = 0;
    for (const ZipEntry& entry : layout.Entries) {
        // Each check first looks for an earlier Problem, so the first one found is the one
        // reported.
        if (layout.Problem.empty() && entry.Size >= FieldLimit) {
            layout.Problem = entry.Name + " has " + Bytes(entry.Size) + ", and a zip archive without the Zip64 "
                             "extensions holds files below 4 GiB (" + Bytes(FieldLimit) + ")";
        }
        if (layout.Problem.empty() && at >= FieldLimit) {
            layout.Problem = "the files before " + entry.Name + " already fill 4 GiB of the zip archive, and one "
                             "without the Zip64 extensions cannot point past that";
        }
        layout.Offsets.push_back(at);
        // One file "a.txt" of 10 bytes: 30 + 5 + 10 = 45 is the directory's offset, the directory
        // takes 46 + 5 = 51, and the archive 45 + 51 + 22 = 118 bytes.
        at += LocalHeaderSize + entry.Name.size() + entry.Size;
        directory += DirectoryHeaderSize + entry.Name.size();
    }
    layout.DirectoryOffset = at;
    layout.ArchiveSize = at + directory + EndRecordSize;
    if (layout.Problem.empty() && layout.Entries.size() >= EntryLimit) {
        layout.Problem = std::to_string(layout.Entries.size()) + " files and folders, and a zip archive without the "
                         "Zip64 extensions holds at most " + std::to_string(EntryLimit - 1);
    }
    // An archive below the limit also keeps the directory's own offset and size within their
    // 32-bit fields.
    if (layout.Problem.empty() && layout.ArchiveSize >= FieldLimit) {
        layout.Problem = "the zip archive would have " + Bytes(layout.ArchiveSize) + ", and one without the Zip64 "
                         "extensions stays below 4 GiB (" + Bytes(FieldLimit) + ")";
    }
    return layout;
}

std::string ZipLocalHeader(const ZipEntry& entry) {
    std::string header;
    Put32(header, 0x04034B50);
    PutCommonFields(header, entry);
    return header + entry.Name;
}

// Expects a layout from LayOutZip whose Problem is empty: Offsets runs parallel to Entries, and
// the casts to 32 bits rely on the limits checked there.
std::string ZipDirectory(const ZipLayout& layout) {
    std::string directory;
    for (std::size_t i = 0; i < layout.Entries.size(); ++i) {
        const ZipEntry& entry = layout.Entries[i];
        Put32(directory, 0x02014B50);
        Put16(directory, MadeByDos20);
        PutCommonFields(directory, entry);
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, IsFolder(entry) ? DosFolder : 0);
        Put32(directory, static_cast<std::uint32_t>(layout.Offsets[i]));
        directory += entry.Name;
    }
    // Taken before the end record goes into the same string, because the size field counts the
    // directory headers alone.
    std::uint32_t size = static_cast<std::uint32_t>(directory.size());
    Put32(directory, 0x06054B50);  // end of central directory
    Put16(directory, 0);
    Put16(directory, 0);
    // The count is written twice, for this disk and for the whole archive, which are the same in a
    // single-part archive.
    Put16(directory, static_cast<std::uint32_t>(layout.Entries.size()));
    Put16(directory, static_cast<std::uint32_t>(layout.Entries.size()));
    Put32(directory, size);
    Put32(directory, static_cast<std::uint32_t>(layout.DirectoryOffset));
    Put16(directory, 0);
    return directory;
}

bool ComposeZip(std::vector<ZipFile> files, std::string& archive, std::string& error) {
    std::vector<ZipEntry> entries;
    std::map<std::string, std::string> data;
    for (ZipFile& file : files) {
        // Size and CRC are read here, before the next line moves the data away.
        entries.push_back({file.Name, file.Data.size(), static_cast<std::uint32_t>(Crc32(file.Data))});
        data[file.Name] = std::move(file.Data);
    }
    ZipLayout layout = LayOutZip(std::move(entries));
    // On failure `archive` keeps what it held before.
    if (!layout.Problem.empty()) {
        error = layout.Problem;
        return false;
    }
    archive.clear();
    // The layout has reordered the entries, so the data is found by name; for a folder LayOutZip
    // added, the lookup yields an empty string.
    for (const ZipEntry& entry : layout.Entries) archive += ZipLocalHeader(entry) + data[entry.Name];
    archive += ZipDirectory(layout);
    return true;
}
