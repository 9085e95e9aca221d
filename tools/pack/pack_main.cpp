// kestrow-pack: makes a product's distribution folder (see Usage below).
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "common/labels.h"
#include "common/texts.h"
#include "tools/pack/distribution.h"
#include "tools/pack/pack.h"
#include "tools/pack/pack_options.h"
#include "tools/pack/sha256.h"
#include "tools/pack/version.h"
#include "tools/pack/winget.h"

namespace fs = std::filesystem;

namespace {

// The values main returns to the shell. Refused stands for a product turned down while nothing has
// been written yet: by the plan, by the winget rules or by the zip limits. Failed can also come
// after a write, for example when the folder is in place but its zip fails.
constexpr int Written = 0;
constexpr int Refused = 1;
constexpr int Failed = 2;  // usage, a file that cannot be read or written, signing

// The folders where setup.exe and uninst.exe are looked for unless given, in
// this order: beside the Windows build of this tool; for the native build,
// where `cmake --install` and the Debian package put them
// (<prefix>/bin/kestrow-pack and <prefix>/share/kestrow/i686/), then the i686
// build next to the native one (build/tools/pack/kestrow-pack and
// build/i686/bin/). Found from the tool's own place, wherever it is started
// from.
std::vector<fs::path> KitFolders() {
#ifdef _WIN32
    // GetModuleFileNameW cuts a path that does not fit and then returns the buffer's size, so a
    // length of MAX_PATH means a truncated path. Giving no folder at all keeps the search from
    // running in a wrong one.
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return {};
    return {fs::path(self).parent_path()};
#else
    std::error_code code;
    // The link /proc/self/exe leads to the running program whatever the working directory or
    // argv[0] says. Where it cannot be read, the list stays empty and the user has to name both
    // programs by option.
    fs::path self = fs::read_symlink("/proc/self/exe", code);
    if (code) return {};
    fs::path folder = self.parent_path();
    // The paths are worked out as text, without asking the disk, so a folder listed here need not
    // exist. A tool in /usr/bin gives /usr/share/kestrow/i686 first; one in build/tools/pack gives
    // build/i686/bin second.
    return {(folder / ".." / "share" / "kestrow" / "i686").lexically_normal(),
            (folder / ".." / ".." / "i686" / "bin").lexically_normal()};
#endif
}

// The first of the kit's folders that holds `name`; empty when none does.
fs::path FindKitProgram(const char* name) {
    std::error_code code;
    for (const fs::path& folder : KitFolders()) {
        // With the error code passed in, a folder that is missing or cannot be read counts as a
        // miss instead of throwing, and the search goes on to the next one.
        if (fs::is_regular_file(folder / name, code)) return folder / name;
    }
    // main tests for this empty path and turns it into the message that lists the folders
    // searched.
    return fs::path();
}

// Where FindKitProgram looked, for the message that it found nothing.
std::string KitFoldersText() {
    std::string text;
    std::vector<fs::path> folders = KitFolders();
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // The separator goes before each folder but the first, and the last one gets " and ": two
        // folders read "A and B", three would read "A, B and C".
        text += (i == 0 ? "" : i + 1 == folders.size() ? " and " : ", ") + Utf8Path(folders[i]);
    }
    return text.empty() ? std::string("no folder (the tool's own place is unknown)") : text;
}

// Prints a fixed text and then two parts worked out at run time, the litter names and the kit's
// folders, so that the help agrees with what FindLitter's table and FindKitProgram use on this
// machine.
void Usage(std::FILE* out) {
    // This text is itself the format string, so a percent sign added to it has to be doubled.
    std::fprintf(out,
                 "usage: kestrow-pack [options] DESCRIPTION PRODUCT-FOLDER DISTRIBUTION-FOLDER\n"
                 "\n"
                 "Makes DISTRIBUTION-FOLDER: the files of PRODUCT-FOLDER, setup.exe, the uninstaller and\n"
                 "Install.log, which lists every file of the product with the label DESCRIPTION gives it\n"
                 "(NEIN! for the others). Refuses, before writing anything, a product that the installer\n"
                 "could not install as described, and says what to change. setup.exe is stamped with the\n"
                 "SHA-256 of Install.log and of every listed file: it refuses a distribution changed later.\n"
                 "\n"
                 "DESCRIPTION, a UTF-8 text file (lines starting with # are comments):\n"
                 "  product: My Editor 1.0          the product's name\n"
                 "  folder: My Editor               its folder under Program Files\n"
                 "  group: My Editor                its Start-menu group\n"
                 "  uninstaller: uninst-editor.exe  optional (default: uninst-<folder>.exe)\n"
                 "  version: 1.0.2                  optional, each at most 255 characters: the version,\n"
                 "  publisher: My Company           publisher and web address that the list of installed\n"
                 "  url: https://example.com/       programs shows (a missing version is warned about),\n"
                 "  license: Proprietary            and the licence, for winget\n"
                 "  editor.exe = My Editor          a file and its shortcut caption, or a tag:\n"
                 "  docs/manual.txt = NEIN!         DEINST! EXEC! AUTOSTART! NEIN! NEINIFNOTEXIST!\n"
                 "  go.exe = \"GO!\"                  a caption in double quotes is meant as written,\n"
                 "                                  never taken for a mistyped tag\n"
                 "\n"
                 "options:\n"
                 "  --setup FILE          the installer to ship (default: setup.exe from the kit's folder;\n"
                 "                        with --single-file, its setup-single.exe, which reads a payload)\n"
                 "  --uninstaller FILE    the uninstaller to ship (default: uninst.exe from the kit's folder)\n"
                 "  --sign FILE.p12       sign both programs with this PKCS#12 certificate (osslsigncode;\n"
                 "                        without --timestamp, SOURCE_DATE_EPOCH, when set, is the signing time)\n"
                 "  --password-file FILE  the certificate's password: the file's first line\n"
                 "  --timestamp URL       with --sign: have each signature time-stamped by this RFC 3161\n"
                 "                        time-stamp authority (osslsigncode -ts), so that it stays valid\n"
                 "                        after the certificate expires\n"
                 "  --zip                 also write the distribution as one zip archive beside it,\n"
                 "                        DISTRIBUTION-FOLDER.zip (the same inputs give the same bytes); a\n"
                 "                        file or archive of 4 GiB or more is refused before anything is written\n"
                 "  --winget DIR          also write the zip (as --zip) and a winget manifest for it into DIR;\n"
                 "                        the description needs version:, publisher: and license: lines, and\n"
                 "                        every value is checked against the manifest schema's rules\n"
                 "  --zip-url URL         where winget downloads the zip from (needed with --winget)\n"
                 "  --single-file         write ONE setup.exe into DISTRIBUTION-FOLDER instead of the folder of\n"
                 "                        files: the installer with Install.log, the uninstaller and every\n"
                 "                        listed file packed inside it, before its stamp (which then also holds\n"
                 "                        the packed bytes' size and SHA-256) and its signature; no zip (the\n"
                 "                        file is the download); with --winget, a manifest of InstallerType exe\n"
                 "  --compress SETTING    with --single-file, how the files are packed; a file that deflate\n"
                 "                        shrinks by less than 1/32 is stored under every setting:\n"
                 "                          fast   each file deflated on its own (the default; quick to install)\n"
                 "                          max    all files in one solid LZMA stream (the smallest download)\n"
                 "                          store  every file stored as it is\n"
                 "  --installer-url URL   with --single-file and --winget: where winget downloads setup.exe from\n"
                 "  --help                show this text\n"
                 "  --version             show the version\n"
                 "\n"
                 "exit codes: 0 written; 1 refused (nothing written); 2 usage error, a file that cannot\n"
                 "be read or written, or signing failed\n"
                 "\n"
                 "Symbolic links in PRODUCT-FOLDER: a link to a file is followed (the file it leads to is\n"
                 "packed under the link's name, with a note); a link to a folder, and a link that leads\n"
                 "nowhere, is refused.\n"
                 "\n"
                 "Skipped with a note on standard error, unless a description line names the file: what\n"
                 "operating systems and tools leave in folders (a folder's name skips all it holds):\n");
    std::string line = " ";
    for (std::size_t i = 0; i < LitterNameCount; ++i) {
        std::string name = LitterNames[i].Pattern;
        // This pattern ends in a real carriage return, which would send a terminal back to the
        // start of the line, so a readable form is shown. The comparison has to come before the
        // slash is added, or a folder's pattern would no longer match it.
        if (name == "Icon\r") name = "Icon<CR>";
        if (LitterNames[i].Folder) name += "/";
        // The 1 is the blank put before each name. With 80 characters in the line, a name of 11
        // makes 92 and still fits; one of 12 makes 93, so the line is printed and a new one begun.
        if (line.size() + name.size() + 1 > 92) {
            std::fprintf(out, "%s\n", line.c_str());
            line = " ";
        }
        line += " " + name;
    }
    // The loop prints a line when the next name does not fit, so the last one is still pending
    // here and goes out with the closing sentence.
    std::fprintf(out, "%s\n\nThe kit's folder: the first of %s that holds the program.\n", line.c_str(),
                 KitFoldersText().c_str());
}

// For mistakes in the command line itself, where the help is of use; Fail is for everything that
// goes wrong afterwards. Both return the exit code, so that a caller can print and leave in one
// statement.
int UsageError(const std::string& text) {
    std::fprintf(stderr, "kestrow-pack: %s\nTry kestrow-pack --help.\n", text.c_str());
    return Failed;
}

int Fail(const std::string& text) {
    std::fprintf(stderr, "kestrow-pack: %s\n", text.c_str());
    return Failed;
}

// Appends to `data` without clearing it, so callers pass an empty string. When reading breaks off,
// the result is false and `data` keeps the part read so far. The file is opened in binary mode
// because setup.exe is hashed from these bytes, and a translated line end would change the digest.
bool ReadWholeFile(const fs::path& path, std::string& data) {
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"rb");
#else
    std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
    if (file == nullptr) return false;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // has to be asked before the file is closed.
    bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

// Tells whether a regular file, or a link to one, is at the path. Opening it is not tried, so
// missing permission shows up in the step that reads it.
bool Readable(const fs::path& path) {
    std::error_code code;
    return fs::is_regular_file(path, code);
}

// Both kinds of distribution call this after their write has succeeded, because the closing lines
// state the loading and the signing as done.
void Report(const Plan& plan, const fs::path& output, bool signedPrograms) {
    std::printf("%s: %zu entries for %s (folder %s, group %s)\n", Utf8Path(output).c_str(), plan.Entries.size(),
                Quoted(plan.ProductName).c_str(), Quoted(plan.FolderName).c_str(), Quoted(plan.GroupName).c_str());
    std::size_t plain = 0;
    std::string uninstaller;
    for (const PlannedEntry& entry : plan.Entries) {
        if (entry.Role == EntryRole::Uninstaller) uninstaller = entry.FileName;
        LabelKind kind = ClassifyLabel(entry.Label.c_str());
        // Product files that get no shortcut and no special treatment are just counted, which
        // keeps the listing short for a large product. The uninstaller and Install.log are shown
        // even when their label is NEIN!.
        if (kind == LabelKind::Nein && entry.Role == EntryRole::ProductFile) {
            ++plain;
            continue;
        }
        std::string label = kind == LabelKind::Caption ? "shortcut " + Quoted(entry.Label) : entry.Label;
        std::string name = Quoted(entry.FileName);
        std::size_t width = 0;  // in characters: UTF-8 continuation bytes take no column
        for (char c : name) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        // Padding is done by hand because printf's field width counts bytes. The quoted name
        // "ä.txt" has 8 bytes but 7 characters, so it gets 25 blanks and its label still starts in
        // the same column as the others.
        if (width < 32) name.append(32 - width, ' ');
        std::printf("  %s %s\n", name.c_str(), label.c_str());
    }
    if (plain > 0) std::printf("  and %zu more product file%s, each NEIN!\n", plain, plain == 1 ? "" : "s");
    std::printf("Install.log loads with the programs' own loader.\n");
    if (signedPrograms) std::printf("Signed setup.exe and %s.\n", Quoted(uninstaller).c_str());
}

// The arguments in UTF-8, like every text the tool handles. On Windows the
// narrow argv is in the ANSI code page, which cannot hold every file name.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc, (void)argv;
    std::vector<std::string> arguments;
    int count = 0;
    // If the command line cannot be split, the result is null, the loop does not run and the list
    // comes back empty, without even the program's name; main allows for that.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i) {
        // With -1 as the length, the size returned includes the closing null: "ab" gives 3, and
        // the string is made 2 long. A size of 0 means the conversion failed; an empty argument is
        // then added, so that the ones after it keep their positions.
        int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? size - 1 : 0, '\0');
        if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        arguments.push_back(text);
    }
    // CommandLineToArgvW hands over the pointers and their texts as one block, which the caller
    // releases with LocalFree; a null pointer does no harm here.
    LocalFree(wide);
    return arguments;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

// The word shown in the report after --compress. Whatever is neither Max nor Store reads "fast",
// so a further setting needs its own branch here.
const char* CompressionName(Compression compression) {
    return compression == Compression::Max ? "max" : compression == Compression::Store ? "store" : "fast";
}

// `sha256` has to be the digest of the very file that `url` will serve, so both callers take it
// from the finished download. The first failure ends the loop, and manifests written before it
// stay in the folder.
bool WriteWingetManifests(const Plan& plan, const fs::path& winget, const std::string& url,
                          const std::string& sha256, WingetInstaller kind, std::string& error) {
    std::error_code code;
    fs::create_directories(winget, code);
    if (code) {
        error = "cannot create " + Utf8Path(winget) + ": " + code.message();
        return false;
    }
    for (const ManifestFile& file : ComposeWingetManifests(plan, url, sha256, kind)) {
        // A manifest's name is joined as a path and may bring folders of its own, which have to
        // exist before the file is written. Folders that are already there are no error.
        fs::create_directories((winget / PathFromUtf8(file.Name)).parent_path(), code);
        if (code) {
            error = "cannot create the folder of " + file.Name + ": " + code.message();
            return false;
        }
        if (!WriteFileInOneStep(winget / PathFromUtf8(file.Name), file.Text, error)) return false;
        std::printf("%s: winget manifest\n", Utf8Path(winget / PathFromUtf8(file.Name)).c_str());
    }
    return true;
}

// --single-file: the distribution folder receives one setup.exe, and winget's
// manifest (with --winget) names that file.
int PackSingleFile(const Plan& plan, const fs::path& product, const KitPrograms& programs, const Signing* signing,
                   const PackOptions& options) {
    // Returns the exit code for the whole run, since main hands over to this function completely.
    const fs::path output = PathFromUtf8(options.Output);
    PayloadSummary summary;
    std::string error;
    if (!WriteSingleFileDistribution(plan, product, programs, signing, options.Compress, output, summary, error)) {
        return Fail(error);
    }
    Report(plan, output, signing != nullptr);
    std::string setup;
    // The digest is taken from the file on disk, after stamping and signing, because winget
    // compares it with what it downloads. Taken any earlier, it would not match the signed
    // program.
    ReadWholeFile(output / "setup.exe", setup);
    std::string sha256 = Sha256Hex(setup);
    // The number of files is the sum of the three groups: 3 stored, 5 deflated and none in the
    // LZMA stream are reported as 8 files. The sizes are cast because %llu expects exactly
    // unsigned long long.
    std::printf("%s: one file, %zu bytes, SHA-256 %s\n"
                "  payload (--compress %s): %llu bytes for %zu files of %llu bytes; %zu stored, %zu deflate, %zu in one "
                "LZMA stream\n",
                Utf8Path(output / "setup.exe").c_str(), setup.size(), sha256.c_str(),
                CompressionName(options.Compress), static_cast<unsigned long long>(summary.PayloadSize),
                summary.StoredFiles + summary.DeflateFiles + summary.LzmaFiles,
                static_cast<unsigned long long>(summary.UnpackedSize), summary.StoredFiles, summary.DeflateFiles,
                summary.LzmaFiles);
    if (options.Winget.empty()) return Written;
    // setup.exe is already in place at this point, so a failure here ends with Failed but leaves
    // the new distribution where it is.
    if (!WriteWingetManifests(plan, PathFromUtf8(options.Winget), options.InstallerUrl, sha256, WingetInstaller::Exe,
                              error)) {
        return Fail(error);
    }
    return Written;
}

}  // namespace

// Runs in two halves: first options, listing, plan, kit programs, output folder and zip limits are
// checked, then the files are written. A new check belongs in the first half, so that a product is
// turned down before anything on disk has changed. Results go to standard output; notes, warnings
// and errors go to standard error.
int main(int argc, char** argv) {
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
    std::vector<std::string> argument = Utf8Arguments(argc, argv);
    // Drops the program's name. The test for an empty list matters because begin() + 1 would then
    // lie beyond its end.
    PackOptionsResult parsed =
        ParsePackOptions(std::vector<std::string>(argument.begin() + (argument.empty() ? 0 : 1), argument.end()));
    if (!parsed.Error.empty()) return UsageError(parsed.Error);
    const PackOptions& options = parsed.Options;
    if (options.Run == PackOptions::Action::Help) {
        Usage(stdout);
        return Written;
    }
    if (options.Run == PackOptions::Action::Version) {
        std::printf("kestrow-pack %s, for %s Install.log\n", ToolsVersion, LogFormatName);
        return Written;
    }
    // An option that was not given is an empty text and so an empty path; the steps below read an
    // empty path as "not given" for the kit programs, the certificate and winget.
    const fs::path descriptionPath = PathFromUtf8(options.Description);
    const fs::path product = PathFromUtf8(options.Product);
    const fs::path output = PathFromUtf8(options.Output);
    const fs::path pkcs12 = PathFromUtf8(options.Pkcs12);
    const fs::path passwordFile = PathFromUtf8(options.PasswordFile);
    const fs::path winget = PathFromUtf8(options.Winget);
    std::string description;
    if (!ReadWholeFile(descriptionPath, description)) return Fail("cannot read " + Utf8Path(descriptionPath));
    std::string error;
    std::vector<ProductItem> items;
    // The description's own path goes along as the file to skip; lying beside the product's files,
    // it would otherwise be packed as one that no line names.
    if (!ListProduct(product, descriptionPath, items, error)) return Fail(error);

    std::vector<Problem> problems;
    Plan plan = PlanDistribution(description, descriptionPath.filename().u8string(), items, problems);
    // The winget rules read the plan, which is complete only when planning found no problem.
    // Assigning over `problems` therefore loses nothing.
    if (problems.empty() && !winget.empty()) problems = WingetProblems(plan, descriptionPath.filename().u8string());
    // Notes and warnings are printed before the refusal below, so that the user sees them for a
    // refused product too.
    for (const Problem& note : plan.Notes) {
        std::fprintf(stderr, "kestrow-pack: note: %s: %s\n", note.Where.c_str(), note.What.c_str());
    }
    for (const Problem& warning : plan.Warnings) {
        std::fprintf(stderr, "kestrow-pack: warning: %s: %s\n", warning.Where.c_str(), warning.What.c_str());
    }
    if (!problems.empty()) {
        std::fprintf(stderr, "kestrow-pack: %s cannot be installed as described; nothing was written:\n",
                     Utf8Path(product).c_str());
        for (const Problem& problem : problems) {
            std::fprintf(stderr, "  %s: %s\n", problem.Where.c_str(), problem.What.c_str());
        }
        return Refused;
    }

    KitPrograms programs{PathFromUtf8(options.Setup), PathFromUtf8(options.Uninstaller)};
    // A single file is made from the kit's one-file setup.exe, the program
    // that can read a payload; a folder distribution from its setup.exe.
    const char* setupName = options.SingleFile ? "setup-single.exe" : "setup.exe";
    // Each tuple holds a pointer into `programs`, so the loop fills in the struct itself.
    // make_tuple turns the literals into const char*, which gives both tuples the same type, as
    // the braced list requires. A path given by option is kept unsearched and is tested in the
    // next loop.
    for (auto [program, name, option] : {std::make_tuple(&programs.Setup, setupName, "--setup"),
                                         std::make_tuple(&programs.Uninstaller, "uninst.exe", "--uninstaller")}) {
        if (!program->empty()) continue;
        *program = FindKitProgram(name);
        if (program->empty()) {
            return Fail(std::string("cannot find the kit's ") + name + ": looked in " + KitFoldersText() +
                        "; give it with " + option + " FILE");
        }
    }

    // Tested before any writing, so that a mistyped certificate path does not surface halfway
    // through a distribution. The certificate and the password file may be empty, which means an
    // unsigned run.
    for (const fs::path& file : {programs.Setup, programs.Uninstaller, pkcs12, passwordFile}) {
        if (!file.empty() && !Readable(file)) return Fail("cannot read " + Utf8Path(file));
    }
    std::string outputProblem = CheckOutputFolder(product, output);
    if (!outputProblem.empty()) return Fail("cannot write to " + Utf8Path(output) + ": " + outputProblem);

    // Filled in either way, but handed on as a pointer when there is a certificate; null tells the
    // writing functions to leave the programs unsigned.
    Signing signing{pkcs12, passwordFile, options.Timestamp};
    bool sign = !pkcs12.empty();
    if (options.Zip) {
        // `sign` is passed on because signatures make the two programs larger, which counts
        // towards the limits.
        std::string tooBig = ZipLimitProblem(plan, product, programs, sign);
        if (!tooBig.empty()) {
            // The advice names --winget as well when it was given, because the manifest of a
            // folder distribution describes the zip and cannot do without it.
            std::fprintf(stderr,
                         "kestrow-pack: %s cannot be packed into one zip archive; nothing was written:\n  %s\n"
                         "  Leave out --zip%s, and ship the distribution folder as it is (or split the product).\n",
                         Utf8Path(product).c_str(), tooBig.c_str(), winget.empty() ? "" : " and --winget");
            return Refused;
        }
    }
    // Leaves before the zip steps: here setup.exe itself is the download, and its manifest names
    // that file.
    if (options.SingleFile) return PackSingleFile(plan, product, programs, sign ? &signing : nullptr, options);
    if (!WriteDistribution(plan, product, programs, sign ? &signing : nullptr, output, error)) return Fail(error);
    Report(plan, output, sign);

    // The manifest step lies behind this return, so a folder distribution gets its winget manifest
    // only when options.Zip is set too.
    if (!options.Zip) return Written;
    fs::path zip = ZipPathFor(output);
    std::string sha256;
    // Packs the finished output folder, so the archive holds the programs as signed. If this
    // fails, the folder stays as written and the run ends with Failed. The digest goes on into the
    // manifest.
    if (!WriteZipOf(output, zip, sha256, error)) return Fail(error);
    std::printf("%s: the distribution as one zip archive, SHA-256 %s\n", Utf8Path(zip).c_str(), sha256.c_str());
    if (winget.empty()) return Written;
    if (!WriteWingetManifests(plan, winget, options.ZipUrl, sha256, WingetInstaller::Zip, error)) return Fail(error);
    return Written;
}
