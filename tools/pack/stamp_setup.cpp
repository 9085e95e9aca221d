#include "tools/pack/stamp_setup.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <memory>

#include "common/payload.h"
#include "common/stamp.h"
#include "common/texts.h"
#include "tools/pack/distribution.h"
#include "common/windows1252.h"

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

FilePointer Open(const fs::path& path, bool write) {
#ifdef _WIN32
    return FilePointer(_wfopen(path.c_str(), write ? L"wb" : L"rb"));
#else
    return FilePointer(std::fopen(path.c_str(), write ? "wb" : "rb"));
#endif
}

// Reads a whole file, each block also given to `hash` when there is one.
bool ReadWhole(const fs::path& path, std::string* data, Sha256* hash) {
    FilePointer file = Open(path, false);
    if (!file) return false;
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    std::size_t n;
    while ((n = std::fread(buffer.get(), 1, 1 << 16, file.get())) > 0) {
        if (data != nullptr) data->append(buffer.get(), n);
        if (hash != nullptr) hash->Update(buffer.get(), n);
    }
    return std::ferror(file.get()) == 0;
}

bool DigestOfFile(const fs::path& path, unsigned char (&digest)[Sha256Size]) {
    Sha256 hash;
    if (!ReadWhole(path, nullptr, &hash)) return false;
    hash.Finish(digest);
    return true;
}

void CopyDetail(char (&to)[StampTextCapacity], const std::string& from) {
    std::size_t length = std::min(from.size(), StampTextCapacity - 1);
    std::memcpy(to, from.data(), length);
    to[length] = '\0';
}

}  // namespace

namespace {

// Takes a program's signature and stamp off, leaving its own bytes; refuses
// a program that carries a payload.
bool BareProgram(std::string& program, std::string& error) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(program.data());
    ProgramLayout layout;
    if (!ReadProgramLayout(bytes, program.size(), program.size(), layout)) {
        error = "setup.exe names a certificate table outside the file";
        return false;
    }
    if (layout.CertificateOffset != 0) {
        program.resize(layout.CertificateOffset);
        std::memset(&program[layout.SecurityEntryOffset], 0, 8);
    }
    if (program.size() >= StampTrailerSize) {
        unsigned char trailer[StampTrailerSize];
        std::memcpy(trailer, program.data() + program.size() - StampTrailerSize, StampTrailerSize);
        std::size_t blockSize = 0;
        StampTrailer found = ReadStampTrailer(trailer, program.size(), blockSize);
        auto earlier = std::make_unique<Stamp>();
        if (found == StampTrailer::Damaged ||
            (found == StampTrailer::Present &&
             !ParseStamp(reinterpret_cast<const unsigned char*>(program.data()) + program.size() - blockSize,
                         blockSize, *earlier))) {
            error = "setup.exe carries a stamp that does not read: give the program as it was built";
            return false;
        }
        if (found == StampTrailer::Present) program.resize(program.size() - blockSize);
    }
    // A one-file setup.exe given as the kit's program would carry a second
    // distribution in front of the new one.
    if (program.size() >= PayloadTrailerSize) {
        unsigned char trailer[PayloadTrailerSize];
        std::memcpy(trailer, program.data() + program.size() - PayloadTrailerSize, PayloadTrailerSize);
        std::uint64_t payloadSize = 0;
        std::uint32_t directorySize = 0;
        if (ReadPayloadTrailer(trailer, program.size(), payloadSize, directorySize) != PayloadTrailer::Absent) {
            error = "setup.exe carries a payload already: give the program as it was built";
            return false;
        }
    }
    return true;
}

}  // namespace

bool StampProgramBytes(std::string& program, const Stamp& stamp, std::string& error) {
    if (!BareProgram(program, error)) return false;
    std::unique_ptr<unsigned char[]> block(new unsigned char[StampMaxSize]);
    std::size_t size = ComposeStamp(stamp, program.size(), block.get());
    program.append(reinterpret_cast<const char*>(block.get()), size);
    return true;
}

bool ComposeSingleSetup(std::string& program, const std::string& payload, Stamp& stamp, std::string& error) {
    if (!BareProgram(program, error)) return false;
    stamp.HasPayload = true;
    stamp.PayloadSize = payload.size();
    Sha256 hash;
    hash.Update(payload.data(), payload.size());
    hash.Finish(stamp.PayloadDigest);
    program += payload;
    std::unique_ptr<unsigned char[]> block(new unsigned char[StampMaxSize]);
    std::size_t size = ComposeStamp(stamp, program.size(), block.get());
    program.append(reinterpret_cast<const char*>(block.get()), size);
    return true;
}

bool StampFor(const Plan& plan, const fs::path& folder, Stamp& stamp, std::string& error) {
    std::memset(&stamp, 0, sizeof(Stamp));
    CopyDetail(stamp.Version, plan.ProductVersion);
    CopyDetail(stamp.Publisher, plan.Publisher);
    CopyDetail(stamp.Url, plan.Url);
    if (!DigestOfFile(folder / texts::LogFileName, stamp.LogDigest)) {
        error = "cannot read " + Utf8Path(folder / texts::LogFileName) + " to hash it";
        return false;
    }
    if (plan.Entries.size() > StampMaxDigests) {
        error = "more entries than setup.exe's stamp can hold";
        return false;
    }
    stamp.DigestCount = static_cast<unsigned>(plan.Entries.size());
    for (std::size_t i = 0; i < plan.Entries.size(); ++i) {
        std::string name = Windows1252ToUtf8(plan.Entries[i].FileName);
        std::replace(name.begin(), name.end(), '\\', '/');
        fs::path file = folder / PathFromUtf8(name);
        if (!DigestOfFile(file, stamp.FileDigests[i])) {
            error = "cannot read " + Utf8Path(file) + " to hash it";
            return false;
        }
    }
    return true;
}

bool StampSetup(const Plan& plan, const fs::path& folder, std::string& error) {
    auto stamp = std::make_unique<Stamp>();
    if (!StampFor(plan, folder, *stamp, error)) return false;

    fs::path setup = folder / "setup.exe";
    std::string program;
    if (!ReadWhole(setup, &program, nullptr)) {
        error = "cannot read " + Utf8Path(setup) + " to stamp it";
        return false;
    }
    if (!StampProgramBytes(program, *stamp, error)) return false;
    FilePointer out = Open(setup, true);
    bool written = out && std::fwrite(program.data(), 1, program.size(), out.get()) == program.size();
    if (!out || std::fclose(out.release()) != 0 || !written) {
        error = "cannot write " + Utf8Path(setup);
        return false;
    }
    return true;
}
