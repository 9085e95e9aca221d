// A zip archive of the distribution, written so that the same files always
// give the same bytes: stored (not compressed: the tool links no zlib, and
// setup.exe and uninst.exe are small), entries sorted by name, every time
// 1980-01-01 00:00 (the earliest a zip can hold), fixed attributes (made by
// MS-DOS; folders 0x10, files none), no extra fields or comments. Each folder
// has an entry of its own before its files.
//
// The archive is written as a stream: each entry's name, size and CRC-32 are
// known before its bytes are written (a first pass over the file gives the
// CRC), so a product of any size never has to be held in memory. The plain
// zip format holds sizes and offsets below 4 GiB and fewer than 65,535
// entries; an archive that would pass one of those limits is refused before
// anything is written (ZipLayout's Problem), never written with the Zip64
// extensions, which not every unpacker reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One entry of the archive. A folder's name ends with '/' and its size is 0.
struct ZipEntry {
    std::string Name;  // UTF-8, '/' between folders, relative to the archive's root
    std::uint64_t Size = 0;
    std::uint32_t Crc = 0;
};

// The entries in the archive's order, each folder on a file's path added as
// an entry of its own, and where each entry's local header starts.
struct ZipLayout {
    std::vector<ZipEntry> Entries;
    std::vector<std::uint64_t> Offsets;
    std::uint64_t DirectoryOffset = 0;  // where the central directory starts
    std::uint64_t ArchiveSize = 0;      // the whole archive, end record included
    std::string Problem;                // a limit of the format that the archive would pass; empty when none
};

// Lays out an archive of `files` (folders on their paths are added; the
// order given does not matter). Only names and sizes count for the layout,
// so a layout made from sizes alone tells before anything is written whether
// the archive would pass a limit.
ZipLayout LayOutZip(std::vector<ZipEntry> files);

// The bytes that go before an entry's data: its local file header and name.
std::string ZipLocalHeader(const ZipEntry& entry);

// The bytes after the last entry's data: the central directory and its end record.
std::string ZipDirectory(const ZipLayout& layout);

struct ZipFile {
    std::string Name;  // UTF-8, '/' between folders, relative to the archive's root
    std::string Data;
};

// The whole archive of files held in memory, or false with `error` when it
// would pass a limit of the format (see LayOutZip).
bool ComposeZip(std::vector<ZipFile> files, std::string& archive, std::string& error);

// CRC-32 (ISO 3309, as zip uses it), of a whole text or carried on block by
// block: start with 0, give each block with the CRC so far.
unsigned long Crc32(const std::string& data);
std::uint32_t Crc32Update(std::uint32_t crc, const char* data, std::size_t size);
