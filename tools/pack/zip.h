// A zip archive of the distribution, written so that the same files always
// give the same bytes: stored (not compressed: the tool links no zlib, and
// setup.exe and uninst.exe are small), entries sorted by name, every time
// 1980-01-01 00:00 (the earliest a zip can hold), fixed attributes (made by
// MS-DOS; folders 0x10, files none), no extra fields or comments. Each folder
// has an entry of its own before its files.
#pragma once

#include <string>
#include <vector>

struct ZipFile {
    std::string Name;  // UTF-8, '/' between folders, relative to the archive's root
    std::string Data;
};

// The archive's bytes, or false with `error` when it would need the zip64
// extensions (a file or the archive of 4 GiB or more, 65535 entries or more).
bool ComposeZip(std::vector<ZipFile> files, std::string& archive, std::string& error);

// CRC-32 (ISO 3309, as zip uses it).
unsigned long Crc32(const std::string& data);
