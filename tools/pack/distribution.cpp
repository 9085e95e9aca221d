/*
 * Writes a planned product as a folder with setup.exe, Install.log and the listed files, or as one
 * setup.exe that carries them as its payload, and zips a finished folder. Each result is built
 * under a temporary name beside its target and moved there at the end; the two kinds of
 * distribution are read back and checked first. The uninstaller is signed, then setup.exe stamped,
 * then setup.exe signed, because each step covers what the one before it wrote. The writers delete
 * an earlier output without asking, so CheckOutputFolder has to approve the folder before they are
 * called.
 */
#include "tools/pack/distribution.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

#include "common/install_log.h"
#include "common/load_refusal.h"
#include "common/sha256.h"
#include "common/payload.h"
#include "common/stamp.h"
#include "common/texts.h"
#include "tools/pack/sha256.h"
#include "tools/pack/stamp_setup.h"
#include "common/windows1252.h"
#include "tools/pack/zip.h"

namespace fs = std::filesystem;

namespace {

// Install.log read straight from the disk, the way the programs read it.
class FileSource final : public ByteSource {
public:
    // The file stays the caller's: it must outlive this object and is not closed here.
    explicit FileSource(std::FILE* file) : file_(file) {}
    bool Read(char* buffer, std::size_t capacity, std::size_t* received) override {
        *received = std::fread(buffer, 1, capacity, file_);
        return std::ferror(file_) == 0;
    }

private:
    std::FILE* file_;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

FilePointer Open(const fs::path& path, const char* mode) {
#ifdef _WIN32
    std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return FilePointer(_wfopen(path.c_str(), wideMode.c_str()));
#else
    return FilePointer(std::fopen(path.c_str(), mode));
#endif
}

// The file's bytes; as many as could be read when reading fails.
std::string ReadWholeFile(const fs::path& path) {
    // An empty result can mean an empty file, one that does not open or one whose first read
    // fails. Callers that have to know compare the length with the size on disk or refuse an empty
    // string.
    std::string data;
    FilePointer file = Open(path, "rb");
    if (!file) return data;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) data.append(buffer, n);
    return data;
}

bool WriteWholeFile(const fs::path& path, const std::string& data) {
    FilePointer file = Open(path, "wb");
    if (!file) return false;
    bool written = std::fwrite(data.data(), 1, data.size(), file.get()) == data.size();
    // The file is closed whatever fwrite said, and fclose has a say in the result: buffered bytes
    // may go out only then, so a full disk can show up here first. release() keeps the deleter
    // from closing the file a second time.
    return std::fclose(file.release()) == 0 && written;
}

// True when `inner` is `outer` or lies somewhere below it.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    // weakly_canonical resolves links and dots and accepts a path whose last parts do not exist
    // yet, as with a new output folder. This overload throws when the system reports an error.
    fs::path a = fs::weakly_canonical(inner);
    fs::path b = fs::weakly_canonical(outer);
    // Compares whole path elements, not characters: with /p/app as outer, /p/app/out is within, as
    // all of outer's elements match, but /p/app2 is not, as app2 differs from app.
    auto mismatch = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return mismatch.first == b.end();
}

// True for a setup.exe whose own bytes end with a stamp: one this tool wrote.
bool IsStampedProgram(const fs::path& file) {
    std::string program = ReadWholeFile(file);
    const auto* bytes = reinterpret_cast<const unsigned char*>(program.data());
    ProgramLayout layout;
    if (!ReadProgramLayout(bytes, program.size(), program.size(), layout)) return false;
    std::uint64_t end = ProgramEnd(layout, program.size());
    // Without this the unsigned subtraction below would wrap round and point far outside the
    // program.
    if (end < StampTrailerSize) return false;
    unsigned char trailer[StampTrailerSize];
    std::memcpy(trailer, bytes + end - StampTrailerSize, StampTrailerSize);
    std::size_t blockSize = 0;
    return ReadStampTrailer(trailer, end, blockSize) == StampTrailer::Present;
}

// A folder distribution (setup.exe and Install.log), or a single-file one:
// a folder that holds a stamped setup.exe and nothing else.
bool IsEarlierDistribution(const fs::path& folder) {
    // CheckOutputFolder accepts a folder that passes here, and the writers then delete it, so a
    // wrong yes would cost the packager files. The folder form holds the product's files too, so
    // other entries do not count against it; the single-file form must be exactly one entry.
    if (fs::is_regular_file(folder / texts::LogFileName) && fs::is_regular_file(folder / "setup.exe")) return true;
    std::error_code code;
    std::size_t entries = 0;
    for (fs::directory_iterator it(folder, code); !code && it != fs::directory_iterator(); it.increment(code)) {
        ++entries;
    }
    return !code && entries == 1 && fs::is_regular_file(folder / "setup.exe") && IsStampedProgram(folder / "setup.exe");
}

bool Copy(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code code;
    fs::create_directories(to.parent_path(), code);
    // create_directories also returns false when the folder is already there, so the code is
    // tested and not the result.
    if (!code) fs::copy_file(from, to, fs::copy_options::overwrite_existing, code);
    if (!code) return true;
    error = "cannot copy " + Utf8Path(from) + " to " + Utf8Path(to) + ": " + code.message();
    return false;
}

// The last step: the written log, loaded by the programs' loader, must say
// what was planned, and every file it lists must be there.
bool CheckWritten(const Plan& plan, const fs::path& folder, std::string& error) {
    FilePointer file = Open(folder / texts::LogFileName, "rb");
    if (!file) {
        error = "cannot read the written Install.log back";
        return false;
    }
    auto log = std::make_unique<InstallLog>();
    LoadFailure failure{};
    FileSource source(file.get());
    if (!ReadInstallLog(source, nullptr, *log, &failure)) {
        std::string reason = DescribeLoadFailure(failure, ReadWholeFile(folder / texts::LogFileName));
        if (!reason.empty() && reason.back() == '\n') reason.pop_back();
        error = "the written Install.log does not load: " + reason;
        return false;
    }
    std::string difference;
    if (!LogMatchesPlan(*log, plan, &difference)) {
        error = "the written Install.log loads with another " + difference + " than planned";
        return false;
    }
    for (const PlannedEntry& entry : plan.Entries) {
        std::string name = Windows1252ToUtf8(entry.FileName);
        // The log separates folders with backslashes, which on Linux would be ordinary characters
        // of one file name.
        std::replace(name.begin(), name.end(), '\\', '/');
        if (!fs::is_regular_file(folder / PathFromUtf8(name))) {
            error = "the listed file " + name + " is missing from the distribution";
            return false;
        }
    }
    return true;
}

// The files the installer reads: the product's, the uninstaller under its
// listed name (signed when `signing` is given) and Install.log.
bool WriteListedFiles(const Plan& plan, const fs::path& product, const KitPrograms& kit, const Signing* signing,
                      const fs::path& folder, std::string& error) {
    fs::path uninstaller;
    for (const PlannedEntry& entry : plan.Entries) {
        if (entry.Role == EntryRole::ProductFile) {
            fs::path source = PathFromUtf8(entry.Source);
            if (!Copy(product / source, folder / source, error)) return false;
        } else if (entry.Role == EntryRole::Uninstaller) {
            uninstaller = folder / PathFromUtf8(Windows1252ToUtf8(entry.FileName));
            if (!Copy(kit.Uninstaller, uninstaller, error)) return false;
        }
    }
    if (!WriteWholeFile(folder / texts::LogFileName, ComposeInstallLog(plan))) {
        error = "cannot write " + Utf8Path(folder / texts::LogFileName);
        return false;
    }
    // The uninstaller is signed before setup.exe's stamp records its digest.
    return signing == nullptr || SignProgram(uninstaller, *signing, error);
}

bool WriteInto(const Plan& plan, const fs::path& product, const KitPrograms& kit, const Signing* signing,
               const fs::path& folder, std::string& error) {
    if (!WriteListedFiles(plan, product, kit, signing, folder, error)) return false;
    if (!Copy(kit.Setup, folder / "setup.exe", error)) return false;
    // setup.exe is stamped before it is signed, so that the signature covers
    // the stamp.
    if (!StampSetup(plan, folder, error)) return false;
    if (signing != nullptr && !SignProgram(folder / "setup.exe", *signing, error)) return false;
    return CheckWritten(plan, folder, error);
}

// The payload's files from a written distribution folder: Install.log, then
// the log's entries in order (the uninstaller among them), each under its
// listed name in UTF-8.
bool PayloadSources(const Plan& plan, const fs::path& folder, std::vector<PayloadSource>& files,
                    std::string& error) {
    files.push_back({Windows1252ToUtf8(texts::LogFileName), ReadWholeFile(folder / texts::LogFileName)});
    for (const PlannedEntry& entry : plan.Entries) {
        // The log's own entry is skipped: its bytes went in first, above, and would otherwise be
        // packed twice.
        if (entry.Role == EntryRole::Log) continue;
        std::string name = Windows1252ToUtf8(entry.FileName);
        std::string path = name;
        std::replace(path.begin(), path.end(), '\\', '/');
        std::error_code code;
        std::uintmax_t size = fs::file_size(folder / PathFromUtf8(path), code);
        std::string bytes = ReadWholeFile(folder / PathFromUtf8(path));
        // ReadWholeFile gives no sign of a broken read; a length other than the size on disk does.
        if (code || bytes.size() != size) {
            error = "cannot read " + Utf8Path(folder / PathFromUtf8(path)) + " to pack it";
            return false;
        }
        files.push_back({name, std::move(bytes)});
    }
    return true;
}

// Reads a one-file setup.exe back as an installer would find its payload:
// from the end of the program's own bytes, the stamp, the payload before it
// and its directory; the payload's digest and every file's must be what was
// packed.
bool CheckSingleFile(const fs::path& setup, const std::vector<PayloadSource>& files, std::string& error) {
    // Works backwards from the end of the program's own bytes, each block being found from the one
    // behind it. With `end` at 1000, a stamp block of 200 and a payload of 600, payloadEnd is 800
    // and the payload fills bytes 200 to 799. When signing is on, the file read here is the signed
    // one, so the stamp must still be found after signing.
    std::string program = ReadWholeFile(setup);
    const auto* bytes = reinterpret_cast<const unsigned char*>(program.data());
    ProgramLayout layout;
    // Set in advance for each early return below, and cleared once everything has matched.
    error = "the written setup.exe does not read back as one carrying its payload";
    if (!ReadProgramLayout(bytes, program.size(), program.size(), layout)) return false;
    std::uint64_t end = ProgramEnd(layout, program.size());
    if (end < StampTrailerSize) return false;
    unsigned char stampTrailer[StampTrailerSize];
    std::memcpy(stampTrailer, bytes + end - StampTrailerSize, StampTrailerSize);
    std::size_t blockSize = 0;
    auto stamp = std::make_unique<Stamp>();
    if (ReadStampTrailer(stampTrailer, end, blockSize) != StampTrailer::Present ||
        !ParseStamp(bytes + end - blockSize, blockSize, *stamp) || !stamp->HasPayload) {
        return false;
    }
    std::uint64_t payloadEnd = end - blockSize;
    if (stamp->PayloadSize > payloadEnd) return false;
    const unsigned char* payload = bytes + payloadEnd - stamp->PayloadSize;
    unsigned char digest[Sha256Size];
    Sha256 hash;
    hash.Update(payload, stamp->PayloadSize);
    hash.Finish(digest);
    if (std::memcmp(digest, stamp->PayloadDigest, Sha256Size) != 0) return false;
    unsigned char trailer[PayloadTrailerSize];
    std::memcpy(trailer, bytes + payloadEnd - PayloadTrailerSize, PayloadTrailerSize);
    std::uint64_t payloadSize = 0;
    std::uint32_t directorySize = 0;
    if (ReadPayloadTrailer(trailer, payloadEnd, payloadSize, directorySize) != PayloadTrailer::Present ||
        payloadSize != stamp->PayloadSize) {
        return false;
    }
    auto directory = std::make_unique<PayloadDirectory>();
    const unsigned char* directoryBytes = bytes + payloadEnd - PayloadTrailerSize - directorySize;
    // The count is compared because the loop below looks up the packed names and would not notice
    // an extra file in the directory.
    if (ReadPayloadDirectory(directoryBytes, directorySize, payloadSize, *directory) != PayloadProblem::None ||
        directory->FileCount != files.size()) {
        return false;
    }
    for (const PayloadSource& source : files) {
        const PayloadFile* file = FindPayloadFile(*directory, source.Name.c_str());
        if (file == nullptr || file->Size != source.Bytes.size()) return false;
        hash = Sha256();
        hash.Update(source.Bytes.data(), source.Bytes.size());
        hash.Finish(digest);
        if (std::memcmp(digest, file->Digest, Sha256Size) != 0) return false;
    }
    error.clear();
    return true;
}

bool WriteSingleInto(const Plan& plan, const fs::path& product, const KitPrograms& kit, const Signing* signing,
                     Compression compression, const fs::path& staging, const fs::path& folder,
                     PayloadSummary& summary, std::string& error) {
    // The listed files are written and checked in `staging` first, because both the stamp and the
    // payload are made from them there. `folder` receives setup.exe and nothing else.
    if (!WriteListedFiles(plan, product, kit, signing, staging, error)) return false;
    if (!CheckWritten(plan, staging, error)) return false;
    auto stamp = std::make_unique<Stamp>();
    if (!StampFor(plan, staging, *stamp, error)) return false;
    std::vector<PayloadSource> files;
    if (!PayloadSources(plan, staging, files, error)) return false;
    std::string payload;
    if (!ComposePayload(files, compression, payload, summary, error)) return false;
    std::string program = ReadWholeFile(kit.Setup);
    if (program.empty()) {
        error = "cannot read " + Utf8Path(kit.Setup);
        return false;
    }
    // `program` goes in as the kit's setup.exe and comes out with the payload and the stamp;
    // signing follows, so that the signature covers both.
    if (!ComposeSingleSetup(program, payload, *stamp, error)) return false;
    fs::path setup = folder / "setup.exe";
    if (!WriteWholeFile(setup, program)) {
        error = "cannot write " + Utf8Path(setup);
        return false;
    }
    if (signing != nullptr && !SignProgram(setup, *signing, error)) return false;
    return CheckSingleFile(setup, files, error);
}

}  // namespace

fs::path ZipPathFor(const fs::path& output) {
    fs::path folder = output.lexically_normal();
    // "out/dist/" ends in an empty file name, so its parent "out/dist" is taken and the result is
    // "out/dist.zip"; otherwise it would be "out/dist/.zip", inside the folder. The ending is
    // appended and replaces nothing: "app-1.2" becomes "app-1.2.zip".
    if (folder.filename().empty()) folder = folder.parent_path();
    folder += ".zip";
    return folder;
}

// The data is written beside `path` and then renamed over it, so a write that fails half way
// leaves an earlier file as it was. The partial file lies in the same folder because a rename does
// not work across file systems.
bool WriteFileInOneStep(const fs::path& path, const std::string& data, std::string& error) {
    fs::path partial = path;
    partial += ".partial";
    std::error_code code;
    if (!WriteWholeFile(partial, data)) {
        fs::remove(partial, code);
        error = "cannot write " + Utf8Path(partial);
        return false;
    }
    fs::rename(partial, path, code);
    if (code) {
        fs::remove(partial, code);
        error = "cannot move " + Utf8Path(partial) + " to " + Utf8Path(path) + ": " + code.message();
        return false;
    }
    return true;
}

namespace {

// Streams the bytes of `path` block by block to `use`; false when it cannot
// be read whole.
bool ReadInBlocks(const fs::path& path, const std::function<bool(const char*, std::size_t)>& use) {
    // The result is also false when `use` stops the reading, so a caller whose `use` can fail has
    // to tell the two apart itself, as WriteZipOf does with `written`.
    FilePointer file = Open(path, "rb");
    if (!file) return false;
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    for (std::size_t n; (n = std::fread(buffer.get(), 1, 1 << 16, file.get())) > 0;) {
        if (!use(buffer.get(), n)) return false;
    }
    return std::ferror(file.get()) == 0;
}

}  // namespace

// Finds out before anything is written whether the zip would break a limit: names and expected
// sizes go through the same LayOutZip that WriteZipOf uses. Checksums stay 0, as no file is read.
// An empty result means no problem.
std::string ZipLimitProblem(const Plan& plan, const fs::path& product, const KitPrograms& kit, bool sign) {
    // Room for what the tool adds to the kit's programs: setup.exe's stamp,
    // and each signature with its certificates and time stamp.
    const std::uint64_t signature = sign ? 256 * 1024 : 0;
    std::vector<ZipEntry> entries;
    std::error_code code;
    // A file whose size cannot be had counts as 0 and is not reported here.
    auto sizeOf = [&](const fs::path& file) {
        std::uintmax_t size = fs::file_size(file, code);
        return code ? std::uint64_t(0) : std::uint64_t(size);
    };
    for (const PlannedEntry& entry : plan.Entries) {
        std::string name = Windows1252ToUtf8(entry.FileName);
        std::replace(name.begin(), name.end(), '\\', '/');
        std::uint64_t size = entry.Role == EntryRole::ProductFile ? sizeOf(product / PathFromUtf8(entry.Source))
                             : entry.Role == EntryRole::Uninstaller ? sizeOf(kit.Uninstaller) + signature
                                                                    : ComposeInstallLog(plan).size();
        entries.push_back({entry.Role == EntryRole::ProductFile ? entry.Source : name, size, 0});
    }
    // With signing, setup.exe counts as its own size plus the largest stamp plus 256 * 1024 =
    // 262144 bytes, so that the estimate leans to the high side.
    entries.push_back({"setup.exe", sizeOf(kit.Setup) + StampMaxSize + signature, 0});
    return LayOutZip(std::move(entries)).Problem;
}

bool WriteZipOf(const fs::path& folder, const fs::path& zip, std::string& sha256, std::string& error) {
    // A first pass gives every file's size and CRC, which its header holds
    // before its bytes.
    std::vector<ZipEntry> entries;
    std::error_code code;
    fs::recursive_directory_iterator it(folder, code);
    for (; !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
        if (!it->is_regular_file()) continue;
        // generic_u8string gives forward slashes on Windows too, as names in a zip need them.
        ZipEntry entry{it->path().lexically_relative(folder).generic_u8string(), 0, 0};
        bool read = ReadInBlocks(it->path(), [&](const char* data, std::size_t n) {
            entry.Crc = Crc32Update(entry.Crc, data, n);
            entry.Size += n;
            return true;
        });
        if (!read) {
            error = "cannot read " + Utf8Path(it->path());
            return false;
        }
        entries.push_back(std::move(entry));
    }
    if (code) {
        error = "cannot read " + Utf8Path(folder) + ": " + code.message();
        return false;
    }
    ZipLayout layout = LayOutZip(std::move(entries));
    if (!layout.Problem.empty()) {
        error = "cannot write " + Utf8Path(zip) + ": " + layout.Problem;
        return false;
    }

    fs::path partial = zip;
    partial += ".partial";
    FilePointer out = Open(partial, "wb");
    Sha256 hash;
    bool written = static_cast<bool>(out);
    // The zip's bytes pass through here in file order, so the hash is that of the finished file
    // and nothing has to be read back. After a failure, or when the file did not open, `written`
    // is false and fwrite is no longer called.
    auto write = [&](const char* data, std::size_t n) {
        hash.Update(data, n);
        written = written && std::fwrite(data, 1, n, out.get()) == n;
        return written;
    };
    for (const ZipEntry& entry : layout.Entries) {
        if (!written) break;
        std::string header = ZipLocalHeader(entry);
        write(header.data(), header.size());
        // Regular files alone were collected above, so a name ending in a slash comes from
        // LayOutZip and stands for a folder: a header without bytes.
        if (entry.Name.back() == '/') continue;
        // The second pass copies, and must see the bytes the first one did.
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        bool read = ReadInBlocks(folder / PathFromUtf8(entry.Name), [&](const char* data, std::size_t n) {
            crc = Crc32Update(crc, data, n);
            size += n;
            // Stops as soon as the file proves longer than the size its header already states.
            return size <= entry.Size && write(data, n);
        });
        // `written` is tested first: a failed fwrite also makes ReadInBlocks return false and
        // would otherwise be blamed on the source file.
        if (written && (!read || crc != entry.Crc || size != entry.Size)) {
            error = "cannot read " + entry.Name + " of " + Utf8Path(folder) + " again as it was (did it change?)";
            out.reset();
            fs::remove(partial, code);
            return false;
        }
    }
    std::string directory = ZipDirectory(layout);
    if (written) write(directory.data(), directory.size());
    // fclose stands before `written` so that the file is closed even after a failed write, ahead
    // of the removal below.
    written = out && std::fclose(out.release()) == 0 && written;
    if (written) fs::rename(partial, zip, code);
    if (!written || code) {
        // Composed before the removal, which overwrites `code`.
        error = "cannot write " + Utf8Path(zip) + (code ? ": " + code.message() : "");
        fs::remove(partial, code);
        return false;
    }
    sha256 = Sha256Hex(hash);
    return true;
}

fs::path PathFromUtf8(const std::string& utf8) {
    return fs::u8path(utf8);
}

std::string Utf8Path(const fs::path& path) {
    return path.u8string();
}

bool ListProduct(const fs::path& folder, const fs::path& skip, std::vector<ProductItem>& items,
                 std::string& error) {
    std::error_code code;
    if (!fs::is_directory(folder, code)) {
        error = "the product folder " + Utf8Path(folder) + " is not a folder";
        return false;
    }
    fs::recursive_directory_iterator it(folder, code);
    for (; !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
        std::error_code same;
        // equivalent compares the files themselves, not the spelling of their paths. When it
        // fails, as for a `skip` that does not exist, it gives false and the item stays in the
        // list. The item alone is left out: a folder given as `skip` would still be entered.
        if (!skip.empty() && fs::equivalent(it->path(), skip, same)) continue;
        std::error_code statusCode;
        fs::file_status status = it->status(statusCode);  // what a link leads to
        ProductItem item{it->path().lexically_relative(folder).generic_u8string(),
                         fs::is_regular_file(status) ? ProductItem::Kind::File
                         : fs::is_directory(status)  ? ProductItem::Kind::Folder
                                                     : ProductItem::Kind::Other};
        // The status above followed the link, so Type says what it leads to. The walk does not
        // enter linked folders, so they get a kind of their own. A link to neither a file nor a
        // folder, such as one whose target is gone, becomes BrokenLink; a link to a file stays
        // File and is told apart by LinkTarget.
        if (it->is_symlink(statusCode)) {
            item.LinkTarget = fs::read_symlink(it->path(), statusCode).u8string();
            if (item.Type == ProductItem::Kind::Folder) item.Type = ProductItem::Kind::FolderLink;
            if (item.Type == ProductItem::Kind::Other) item.Type = ProductItem::Kind::BrokenLink;
        }
        items.push_back(std::move(item));
    }
    if (code) {
        error = "cannot read the product folder " + Utf8Path(folder) + ": " + code.message();
        return false;
    }
    // The order in which a system lists a folder is not fixed; sorting by the bytes of the path
    // gives the same list for the same product.
    std::sort(items.begin(), items.end(),
              [](const ProductItem& a, const ProductItem& b) { return a.Path < b.Path; });
    return true;
}

// Returns why `output` cannot be used, or an empty string when it can. Both ways of nesting are
// refused: an output inside the product folder would turn up among the product's own files, and
// one that holds the product would be deleted together with it.
std::string CheckOutputFolder(const fs::path& product, const fs::path& output) {
    std::error_code code;
    if (IsWithin(output, product)) return "it lies inside the product folder: choose a folder outside it";
    if (IsWithin(product, output)) return "it holds the product folder: choose another folder";
    if (!fs::exists(output, code)) return "";
    if (!fs::is_directory(output, code)) return "it exists and is not a folder";
    if (fs::is_empty(output, code) || IsEarlierDistribution(output)) return "";
    return "it holds files and is no earlier distribution (setup.exe and Install.log, or a stamped setup.exe "
           "alone): choose another folder, or empty it";
}

// Everything is built in a folder beside the output, "dist.partial" for "dist", so an earlier
// distribution stays untouched until the new one is complete and has passed CheckWritten. What a
// broken run left in that folder is removed first.
bool WriteDistribution(const Plan& plan, const fs::path& product, const KitPrograms& kit, const Signing* signing,
                       const fs::path& output, std::string& error) {
    fs::path staging = output;
    staging += ".partial";
    std::error_code code;
    fs::remove_all(staging, code);
    // When a leftover folder could not be removed, create_directories returns false without an
    // error code, so the message adds a reason only if there is one.
    if (!fs::create_directories(staging, code)) {
        error = "cannot create " + Utf8Path(staging) + (code ? ": " + code.message() : "");
        return false;
    }
    if (!WriteInto(plan, product, kit, signing, staging, error)) {
        fs::remove_all(staging, code);
        return false;
    }
    // From here on a failure leaves the finished distribution in the staging folder, which the
    // message names.
    fs::remove_all(output, code);
    if (!code) fs::rename(staging, output, code);
    if (code) {
        error = "cannot move " + Utf8Path(staging) + " to " + Utf8Path(output) + ": " + code.message();
        return false;
    }
    return true;
}

// Uses two folders beside the output: for "dist", "dist.files" takes the listed files that become
// the payload, and "dist.partial" takes the finished setup.exe and is then renamed to "dist".
bool WriteSingleFileDistribution(const Plan& plan, const fs::path& product, const KitPrograms& kit,
                                 const Signing* signing, Compression compression, const fs::path& output,
                                 PayloadSummary& summary, std::string& error) {
    fs::path staging = output;
    staging += ".partial";
    fs::path files = output;
    files += ".files";
    std::error_code code;
    fs::remove_all(staging, code);
    fs::remove_all(files, code);
    if (!fs::create_directories(staging, code) || !fs::create_directories(files, code)) {
        error = "cannot create " + Utf8Path(staging) + " and " + Utf8Path(files) + (code ? ": " + code.message() : "");
        fs::remove_all(files, code);
        fs::remove_all(staging, code);
        return false;
    }
    bool written = WriteSingleInto(plan, product, kit, signing, compression, files, staging, summary, error);
    // The working files go whether or not the writing succeeded, as setup.exe carries their bytes
    // in its payload.
    fs::remove_all(files, code);
    if (!written) {
        fs::remove_all(staging, code);
        return false;
    }
    fs::remove_all(output, code);
    if (!code) fs::rename(staging, output, code);
    if (code) {
        error = "cannot move " + Utf8Path(staging) + " to " + Utf8Path(output) + ": " + code.message();
        return false;
    }
    return true;
}

#ifdef _WIN32

bool SignProgram(const fs::path&, const Signing&, std::string& error) {
    error = "signing needs osslsigncode: sign with the Linux build of kestrow-pack";
    return false;
}

#else

// osslsigncode writes a signed copy beside the program, which is renamed over it after exit code
// 0; until then the program stays as it was. The password is handed over as a file, since
// arguments can be seen in the system's process list.
bool SignProgram(const fs::path& program, const Signing& signing, std::string& error) {
    fs::path signedCopy = program;
    signedCopy += ".signed";
    std::vector<std::string> arguments = {"osslsigncode", "sign", "-pkcs12", signing.Pkcs12.string(),
                                          "-readpass", signing.PasswordFile.string(), "-h", "sha256"};
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    // Without a time-stamp authority, SOURCE_DATE_EPOCH, the variable reproducible builds use for
    // a fixed time, sets the signing time, so that repeated runs do not differ by the clock. With
    // an authority it is ignored.
    if (!signing.TimestampUrl.empty()) {
        arguments.insert(arguments.end(), {"-ts", signing.TimestampUrl});
    } else if (epoch != nullptr && *epoch != '\0') {
        arguments.insert(arguments.end(), {"-time", epoch});
    }
    arguments.insert(arguments.end(), {"-in", program.string(), "-out", signedCopy.string()});
    std::vector<char*> argv;
    // argv points into these strings, so `arguments` must not change from here on. No shell is
    // involved, so blanks and quotes in paths need no escaping.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // osslsigncode's "Succeeded" is of no use to the packager; its errors are.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int spawned = posix_spawnp(&child, "osslsigncode", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself. A program that cannot be started may instead
    // show up as a child that exits with 127, which the check of the exit status catches.
    if (spawned != 0) {
        error = "cannot start osslsigncode (install the Debian package osslsigncode)";
        return false;
    }
    int status = 0;
    // WEXITSTATUS has a meaning only after WIFEXITED; a child ended by a signal counts as a
    // failure too.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::error_code code;
        fs::remove(signedCopy, code);
        error = "osslsigncode could not sign " + program.filename().string() +
                (signing.TimestampUrl.empty()
                     ? std::string(" (a wrong password, or a file that holds no certificate and key?)")
                     : " (a wrong password, a file that holds no certificate and key, or no answer from the "
                       "time-stamp authority " + signing.TimestampUrl + "?)");
        return false;
    }
    std::error_code code;
    fs::rename(signedCopy, program, code);
    if (code) {
        error = "cannot replace " + program.string() + " by its signed copy: " + code.message();
        return false;
    }
    return true;
}

#endif
