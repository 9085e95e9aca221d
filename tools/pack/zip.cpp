#include "tools/pack/zip.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace {

constexpr std::uint16_t DosDate1980 = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr std::uint16_t DosTimeMidnight = 0;
constexpr std::uint16_t MadeByDos20 = 20;  // zip 2.0, MS-DOS attributes
constexpr std::uint16_t NeededVersion = 20;
constexpr std::uint16_t Utf8Names = 1 << 11;
constexpr std::uint32_t DosFolder = 0x10;
constexpr std::uint64_t Limit = 0xFFFFFFFFull;

void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

unsigned long Crc32(const std::string& data) {
    static std::uint32_t table[256];
    if (table[1] == 0) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char byte : data) crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool ComposeZip(std::vector<ZipFile> files, std::string& archive, std::string& error) {
    // Every folder on a file's path gets an entry; "a/" sorts before "a/b".
    std::set<std::string> folders;
    for (const ZipFile& file : files) {
        for (std::size_t slash = file.Name.find('/'); slash != std::string::npos;
             slash = file.Name.find('/', slash + 1)) {
            folders.insert(file.Name.substr(0, slash + 1));
        }
    }
    for (const std::string& folder : folders) files.push_back({folder, ""});
    std::sort(files.begin(), files.end(), [](const ZipFile& a, const ZipFile& b) { return a.Name < b.Name; });
    if (files.size() >= 0xFFFF) {
        error = "more than 65534 files and folders for one zip archive";
        return false;
    }

    archive.clear();
    std::string directory;
    for (const ZipFile& file : files) {
        if (file.Data.size() >= Limit || archive.size() >= Limit) {
            error = "the zip archive would reach 4 GiB (" + file.Name + ")";
            return false;
        }
        bool folder = !file.Name.empty() && file.Name.back() == '/';
        std::uint16_t flags = IsAscii(file.Name) ? 0 : Utf8Names;
        std::uint32_t crc = static_cast<std::uint32_t>(Crc32(file.Data));
        auto size = static_cast<std::uint32_t>(file.Data.size());
        auto offset = static_cast<std::uint32_t>(archive.size());

        Put32(archive, 0x04034B50);  // local file header
        Put16(archive, NeededVersion);
        Put16(archive, flags);
        Put16(archive, 0);  // stored
        Put16(archive, DosTimeMidnight);
        Put16(archive, DosDate1980);
        Put32(archive, crc);
        Put32(archive, size);
        Put32(archive, size);
        Put16(archive, static_cast<std::uint32_t>(file.Name.size()));
        Put16(archive, 0);
        archive += file.Name;
        archive += file.Data;

        Put32(directory, 0x02014B50);  // central directory header
        Put16(directory, MadeByDos20);
        Put16(directory, NeededVersion);
        Put16(directory, flags);
        Put16(directory, 0);
        Put16(directory, DosTimeMidnight);
        Put16(directory, DosDate1980);
        Put32(directory, crc);
        Put32(directory, size);
        Put32(directory, size);
        Put16(directory, static_cast<std::uint32_t>(file.Name.size()));
        Put16(directory, 0);  // extra field
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, folder ? DosFolder : 0);
        Put32(directory, offset);
        directory += file.Name;
    }
    if (archive.size() + directory.size() >= Limit) {
        error = "the zip archive would reach 4 GiB";
        return false;
    }
    auto directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    Put32(archive, 0x06054B50);  // end of central directory
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, static_cast<std::uint32_t>(files.size()));
    Put16(archive, static_cast<std::uint32_t>(files.size()));
    Put32(archive, static_cast<std::uint32_t>(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);
    return true;
}
