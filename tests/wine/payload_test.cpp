// A setup.exe that carries its distribution (common/payload.h): made here as
// the packaging tool makes one, the built setup.exe followed by a payload
// packed with the encoders and a stamp of the second version, so that a
// payload the packaging tool would refuse to write can be made too. It lies
// alone in its folder: everything installed comes out of the payload.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/payload.h"
#include "common/stamp.h"
#include "driver.h"
#include "install_fixture.h"
#include "payload_builder.h"
#include "wine_fixture.h"

namespace {

const char Distribution[] = "C:\\Single";
const char Folder[] = "Sample Editor";
const char Transcript[] = "C:\\payload-log.txt";
const char DamagedLog[] =
    "O ficheiro Install.log est\xE1 corrompido! A instala\xE7\xE3o n\xE3o pode ser efectuada!";

std::string SetupPath() {
    return std::string(Distribution) + "\\setup.exe";
}

std::string EntryKey() {
    return std::string(install::UninstallKeyPrefix) + Folder;
}

std::string TargetDir() {
    return install::ProgramFilesFolder() + Folder + "\\";
}

install::Product Product(unsigned seed = 1) {
    install::Product product;
    product.Entries = {
        {"editor.exe", "Sample Editor", install::PatternBytes(300000, seed)},
        {"docs\\manual.txt", "Manual", payload::TextBytes(50000, seed + 1)},
        {"empty.dat", "NEIN!", ""},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    return product;
}

enum class Layout { StoredEach, DeflateEach, LzmaSolid };

// Install.log first, then every other listed file, packed as `layout` says.
std::vector<payload::Stream> StreamsOf(const install::Product& product, Layout layout) {
    std::vector<payload::File> files = {{"Install.log", install::LogOf(product)}};
    for (const install::Entry& entry : product.Entries) {
        if (entry.FileName != "Install.log") files.push_back({entry.FileName, install::SourceBytes(product, entry)});
    }
    std::vector<payload::Stream> streams;
    switch (layout) {
    case Layout::StoredEach:
    case Layout::DeflateEach:
        for (const payload::File& file : files) {
            streams.push_back({layout == Layout::StoredEach ? PayloadMethod::Stored : PayloadMethod::Deflate, {file}});
        }
        break;
    case Layout::LzmaSolid:
        streams.push_back({PayloadMethod::Lzma, files});
        break;
    }
    return streams;
}

void DigestOf(const void* bytes, size_t size, unsigned char (&digest)[Sha256Size]) {
    Sha256 hash;
    hash.Update(bytes, size);
    hash.Finish(digest);
}

// What a test may change in the single file it is given: the directory
// before it is composed; the payload's bytes before the stamp's SHA-256 of
// them is taken (a hostile payload, signed as it is); the stamp; the
// payload's bytes after (damage on the way).
struct Making {
    Layout Packing = Layout::LzmaSolid;
    std::function<void(PayloadDirectory&)> EditDirectory;
    std::function<void(std::vector<unsigned char>&)> EditPayload;
    std::function<void(Stamp&)> EditStamp;
    std::function<void(std::vector<unsigned char>&)> Damage;
    std::function<void(std::string&)> EditFile;  // the whole setup.exe, last
    std::vector<payload::File> ExtraFiles;       // packed after the listed ones
};

std::string SingleFileSetup(const install::Product& product, const Making& making = {}) {
    std::vector<payload::Stream> streams = StreamsOf(product, making.Packing);
    for (const payload::File& file : making.ExtraFiles) streams.back().Files.push_back(file);
    payload::Built built = payload::Build(streams, making.EditDirectory);
    if (making.EditPayload) making.EditPayload(built.Bytes);
    auto stamp = std::make_unique<Stamp>();
    std::memset(stamp.get(), 0, sizeof(Stamp));
    std::strcpy(stamp->Version, "3.0.1");
    std::strcpy(stamp->Publisher, "Quorvel Lda.");
    std::string log = install::LogOf(product);
    DigestOf(log.data(), log.size(), stamp->LogDigest);
    stamp->DigestCount = static_cast<unsigned>(product.Entries.size());
    for (size_t i = 0; i < product.Entries.size(); ++i) {
        std::string bytes = install::SourceBytes(product, product.Entries[i]);
        DigestOf(bytes.data(), bytes.size(), stamp->FileDigests[i]);
    }
    stamp->HasPayload = true;
    stamp->PayloadSize = built.Bytes.size();
    DigestOf(built.Bytes.data(), built.Bytes.size(), stamp->PayloadDigest);
    if (making.EditStamp) making.EditStamp(*stamp);
    if (making.Damage) making.Damage(built.Bytes);

    std::string setup = install::ProgramBytes("setup-single.exe");
    setup.append(reinterpret_cast<const char*>(built.Bytes.data()), built.Bytes.size());
    std::vector<unsigned char> block(StampMaxSize);
    size_t size = ComposeStamp(*stamp, setup.size(), block.data());
    setup.append(reinterpret_cast<const char*>(block.data()), size);
    if (making.EditFile) making.EditFile(setup);
    return setup;
}

void MakeSingleFile(const install::Product& product, const Making& making = {}) {
    install::PutFile(SetupPath(), SingleFileSetup(product, making));
}

struct Outcome {
    DWORD ExitCode;
    std::vector<std::string> Boxes;
    std::string Transcript;
};

Outcome RunSetup(const std::string& folder, const std::string& arguments) {
    bench::Process setup = install::StartInstaller(folder, arguments + " -log " + Transcript);
    install::InstallerRun run = install::WatchToEnd(setup);
    Outcome result{run.ExitCode, {}, {}};
    for (const install::SeenBox& box : run.Boxes) result.Boxes.push_back(box.Info.text);
    if (bench::FileExists(Transcript)) result.Transcript = fixture::ReadFileBytes(Transcript);
    DeleteFileA(Transcript);
    return result;
}

Outcome RunSilent(const std::string& folder = Distribution) {
    return RunSetup(folder, "-silent");
}

void ExpectProductInstalled(const install::Product& product) {
    for (const install::Entry& entry : product.Entries) {
        if (entry.Label == "DEINST!") continue;
        install::ExpectInstalled(TargetDir() + entry.FileName, install::SourceBytes(product, entry));
    }
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayVersion").value_or("<missing>"), "3.0.1");
}

// Nothing of the product anywhere: no product folder, no entry, no journal.
void ExpectNothingChanged(const std::string& transcript) {
    EXPECT_FALSE(fixture::IsFolder(TargetDir())) << transcript;
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey())) << transcript;
    EXPECT_FALSE(fixture::IsFolder(install::WindowsFolder() + "Kestrow")) << transcript;
    EXPECT_FALSE(bench::FileExists(install::WindowsFolder() + "uninst.exe")) << transcript;
}

const char* LayoutName(Layout layout) {
    switch (layout) {
    case Layout::StoredEach:
        return "StoredEach";
    case Layout::DeflateEach:
        return "DeflateEach";
    case Layout::LzmaSolid:
        return "LzmaSolid";
    }
    return "?";
}

class InstallFromPayload : public testing::TestWithParam<Layout> {};

TEST_P(InstallFromPayload, SilentlyInstallsEveryFileOutOfTheProgram) {
    install::Product product = Product();
    Making making;
    making.Packing = GetParam();
    MakeSingleFile(product, making);

    Outcome run = RunSilent();

    EXPECT_EQ(run.ExitCode, 0u) << run.Transcript;
    EXPECT_TRUE(run.Boxes.empty());
    ExpectProductInstalled(product);
    EXPECT_EQ(fixture::NamesIn(std::string(Distribution) + "\\", "*"), std::vector<std::string>{"setup.exe"})
        << "nothing is unpacked beside the program";
    EXPECT_NE(run.Transcript.find("setup.exe carries its distribution"), std::string::npos) << run.Transcript;
}

// The welcome window shows the folder the program was started from, as it
// shows a distribution folder; the install then runs as any interactive one.
TEST_P(InstallFromPayload, InteractivelyShowsTheProgramsFolderAsTheSource) {
    install::Product product = Product();
    Making making;
    making.Packing = GetParam();
    MakeSingleFile(product, making);

    bench::Process setup = install::StartInstaller(Distribution);
    HWND welcome = install::WaitForWelcome(setup);
    std::vector<bench::Control> controls = bench::ListControls(welcome);
    ASSERT_EQ(controls.size(), 13u);
    EXPECT_EQ(bench::GetText(controls[3].hwnd), std::string(Distribution) + "\\");
    for (HWND box : {controls[7].hwnd, controls[8].hwnd}) {
        if (bench::GetCheck(box) == BST_CHECKED) bench::ToggleCheck(box);
    }
    bench::Click(bench::FindControl(welcome, "Button", "Pr\xF3ximo >"));
    install::InstallerRun run = install::WatchToEnd(setup);

    EXPECT_EQ(run.ExitCode, 0u);
    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.caption, install::CompletionCaption);
    ExpectProductInstalled(product);
}

INSTANTIATE_TEST_SUITE_P(Layouts, InstallFromPayload,
                         testing::Values(Layout::StoredEach, Layout::DeflateEach, Layout::LzmaSolid),
                         [](const testing::TestParamInfo<Layout>& info) { return LayoutName(info.param); });

// A later version from a payload over an installed one: the files replaced,
// one entry.
TEST(PayloadInstall, UpgradesAnInstallation) {
    MakeSingleFile(Product(1));
    ASSERT_EQ(RunSilent().ExitCode, 0u);
    install::Product later = Product(7);
    MakeSingleFile(later);

    Outcome run = RunSilent();

    EXPECT_EQ(run.ExitCode, 0u) << run.Transcript;
    ExpectProductInstalled(later);
    EXPECT_FALSE(fixture::IsFolder(install::WindowsFolder() + "Kestrow")) << "no journal is left";
}

// A file whose bytes do not have the SHA-256 its directory gives (the stamp
// vouching for that directory, so every check before the run passes) fails
// as it is written: a failed copy, and the run rolls back what it wrote.
TEST(PayloadInstall, AFileThatFailsItsHashMidRunRollsBack) {
    install::Product product = Product();
    Making making;
    making.Packing = Layout::DeflateEach;
    // The directory's digest for the manual, and the stamp's for its entry,
    // are both of other bytes of the same size: its chunk decodes, its hash
    // fails. editor.exe comes before it and is written.
    std::string other = payload::TextBytes(50000, 99);
    unsigned char wrong[Sha256Size];
    DigestOf(other.data(), other.size(), wrong);
    making.EditDirectory = [&](PayloadDirectory& directory) {
        std::memcpy(directory.Files[2].Digest, wrong, Sha256Size);
    };
    making.EditStamp = [&](Stamp& stamp) { std::memcpy(stamp.FileDigests[1], wrong, Sha256Size); };
    MakeSingleFile(product, making);

    Outcome run = RunSilent();

    EXPECT_EQ(run.ExitCode, 1u) << run.Transcript;
    ASSERT_EQ(run.Boxes.size(), 1u);
    EXPECT_EQ(run.Boxes[0], "Erro ao copiar o ficheiro \r\n" + std::string(Distribution) + "\\docs\\manual.txt\r\n para \r\n" +
                                TargetDir() + "docs\\manual.txt !");
    EXPECT_NE(run.Transcript.find("copied: " + std::string(Distribution) + "\\editor.exe"), std::string::npos)
        << run.Transcript;
    EXPECT_NE(run.Transcript.find("not copied: " + TargetDir() + "docs\\manual.txt: its SHA-256 differs"),
              std::string::npos)
        << run.Transcript;
    ExpectNothingChanged(run.Transcript);
}

void SetU32(std::vector<unsigned char>& bytes, size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Each refused before anything is written: the damaged-log message, exit
// code 1, nothing of the product anywhere.
struct Hostile {
    const char* Name;
    Making How;
    const char* Noted;  // in the transcript
};

std::vector<Hostile> HostilePayloads() {
    std::vector<Hostile> cases;
    {
        Making making;
        making.Damage = [](std::vector<unsigned char>& bytes) { bytes[bytes.size() / 3] ^= 0x10; };
        cases.push_back({"AFlippedPayloadByte", making, "its SHA-256 differs from the one the installer was stamped"});
    }
    {
        // Bytes lost inside the payload: what lies before the stamp is no
        // longer the payload the stamp vouches for.
        Making making;
        making.Damage = [](std::vector<unsigned char>& bytes) { bytes.erase(bytes.begin() + 100, bytes.begin() + 140); };
        cases.push_back({"BytesLostInsideThePayload", making, "its SHA-256 differs from the one the installer"});
    }
    {
        // A download cut short: the stamp is gone, and no Install.log lies
        // beside the program.
        Making making;
        making.EditFile = [](std::string& setup) { setup.resize(setup.size() - 20000); };
        cases.push_back({"ATruncatedFile", making, "Install.log refused or missing beside the installer"});
    }
    {
        // The folder distribution's setup.exe has no payload code: a payload
        // and its stamp put after it are refused, not ignored.
        Making making;
        making.EditFile = [](std::string& setup) {
            setup = install::ProgramBytes("setup.exe") + setup.substr(install::ProgramBytes("setup-single.exe").size());
        };
        cases.push_back({"APayloadAfterTheFolderSetup", making, "carrying its distribution, which this program cannot read"});
    }
    {
        Making making;
        making.EditStamp = [](Stamp& stamp) { stamp.PayloadSize += 8; };
        cases.push_back({"APayloadSizeThatDisagreesWithTheStamp", making, "not of the size its stamp gives"});
    }
    {
        Making making;
        making.EditDirectory = [](PayloadDirectory& directory) {
            directory.Streams[0].UnpackedSize += PayloadMaxFileSize;
            directory.Files[1].Size += PayloadMaxFileSize;
        };
        cases.push_back({"AnOversizedDeclaredSize", making, "directory breaks a rule"});
    }
    {
        Making making;
        making.EditPayload = [](std::vector<unsigned char>& bytes) { SetU32(bytes, 1, PayloadMaxLzmaDictionary + 1); };
        cases.push_back({"ATooLargeDictionary", making, "does not decode out of setup.exe's payload"});
    }
    for (const char* name : {"..\\x.txt", "C:\\x.txt", "\\\\server\\share\\x.txt"}) {
        Making making;
        std::string hostile = name;
        making.EditDirectory = [hostile](PayloadDirectory& directory) {
            std::strcpy(directory.Files[2].Name, hostile.c_str());
        };
        cases.push_back({hostile[0] == '.' ? "ANameThatClimbsOut" : hostile[1] == ':' ? "AnAbsoluteName" : "AShareName",
                         making, "directory breaks a rule"});
    }
    {
        Making making;
        making.EditDirectory = [](PayloadDirectory& directory) {
            std::string longName(MaxEntryText + 1, 'n');
            std::strcpy(directory.Files[2].Name, longName.c_str());
        };
        cases.push_back({"ATooLongName", making, "directory breaks a rule"});
    }
    {
        Making making;
        making.EditDirectory = [](PayloadDirectory& directory) { std::strcpy(directory.Files[2].Name, "extra.dll"); };
        cases.push_back({"AListedFileMissing", making, "payload lacks a file Install.log lists"});
    }
    {
        // A file the log does not list rides along, signed with the rest:
        // nothing would check it, and the packaging tool never writes one.
        Making making;
        making.ExtraFiles = {{"extra.dll", "MZ"}};
        cases.push_back({"AFileTheLogDoesNotList", making, "payload holds a file Install.log does not list"});
    }
    return cases;
}

class HostilePayload : public testing::TestWithParam<Hostile> {};

TEST_P(HostilePayload, IsRefusedBeforeAnythingIsWritten) {
    MakeSingleFile(Product(), GetParam().How);

    Outcome run = RunSilent();

    EXPECT_EQ(run.ExitCode, 1u) << run.Transcript;
    EXPECT_EQ(run.Boxes, std::vector<std::string>{DamagedLog});
    EXPECT_NE(run.Transcript.find(GetParam().Noted), std::string::npos) << run.Transcript;
    ExpectNothingChanged(run.Transcript);
}

INSTANTIATE_TEST_SUITE_P(Payloads, HostilePayload, testing::ValuesIn(HostilePayloads()),
                         [](const testing::TestParamInfo<Hostile>& info) { return info.param.Name; });

// The PE security directory's entry: its offset in the file.
size_t SecurityEntryOffset(const std::string& program) {
    std::uint32_t pe = 0;
    std::memcpy(&pe, program.data() + 0x3C, 4);
    std::uint16_t magic = 0;
    std::memcpy(&magic, program.data() + pe + 24, 2);
    size_t directories = pe + 24 + (magic == 0x20B ? 112 : 96);
    return directories + 4 * 8;
}

// A signed file's certificate table lies after the stamp and escapes the
// signature: what is stuffed into it (here another product's whole payload
// and stamp, which would install if read from the file's end) is never read.
TEST(PayloadInstall, NeverReadsWhatIsStuffedIntoTheCertificateTable) {
    install::Product product = Product();
    std::string setup = SingleFileSetup(product);
    install::Product other = Product(42);
    other.Entries[0].FileName = "planted.exe";
    std::string stuffed = SingleFileSetup(other);
    stuffed = stuffed.substr(install::ProgramBytes("setup-single.exe").size());
    std::string table(8, '\0');  // WIN_CERTIFICATE's header: length, revision, type
    table += stuffed;
    table.resize((table.size() + 7) / 8 * 8, '\0');
    std::uint32_t length = static_cast<std::uint32_t>(table.size());
    std::memcpy(&table[0], &length, 4);
    std::uint32_t start = static_cast<std::uint32_t>(setup.size());
    ASSERT_EQ(start % 8, 0u);
    size_t entry = SecurityEntryOffset(setup);
    std::memcpy(&setup[entry], &start, 4);
    std::memcpy(&setup[entry + 4], &length, 4);
    install::PutFile(SetupPath(), setup + table);

    Outcome run = RunSilent();

    EXPECT_EQ(run.ExitCode, 0u) << run.Transcript;
    ExpectProductInstalled(product);
    EXPECT_FALSE(bench::FileExists(TargetDir() + "planted.exe"));
}

// "-extract DIR" writes a folder distribution and changes nothing else; its
// setup.exe then installs the product from that folder.
TEST(PayloadExtract, WritesAFolderDistributionThatInstalls) {
    install::Product product = Product();
    MakeSingleFile(product);
    const std::string out = "C:\\Out\\Extracted";

    Outcome run = RunSetup(Distribution, "-extract " + out);

    EXPECT_EQ(run.ExitCode, 0u) << run.Transcript;
    EXPECT_EQ(run.Boxes, std::vector<std::string>{"A distribui\xE7\xE3o foi extra\xED" "da para " + out + "."});
    ExpectNothingChanged(run.Transcript);
    install::ExpectInstalled(out + "\\Install.log", install::LogOf(product));
    for (const install::Entry& entry : product.Entries) {
        install::ExpectInstalled(out + "\\" + entry.FileName, install::SourceBytes(product, entry));
    }
    std::string setup = fixture::ReadFileBytes(out + "\\setup.exe");
    std::string program = install::ProgramBytes("setup-single.exe");
    ASSERT_GT(setup.size(), program.size());
    EXPECT_TRUE(setup.compare(0, program.size(), program) == 0) << "the program's own bytes, then a stamp";
    EXPECT_EQ(setup.substr(setup.size() - 8), "KSTWSTMP");

    Outcome install = RunSilent(out);

    EXPECT_EQ(install.ExitCode, 0u) << install.Transcript;
    ExpectProductInstalled(product);
    EXPECT_EQ(install.Transcript.find("carries its distribution"), std::string::npos) << install.Transcript;
    EXPECT_NE(install.Transcript.find("setup.exe is stamped"), std::string::npos) << install.Transcript;
}

// Bad input ends with 1 and writes nothing: a folder that holds anything, a
// relative folder, a program that carries no distribution, a damaged payload.
TEST(PayloadExtract, RefusesBadInput) {
    install::Product product = Product();
    MakeSingleFile(product);
    const std::string busy = "C:\\Busy";
    install::PutFile(busy + "\\keep.txt", "kept");

    Outcome refused = RunSetup(Distribution, "-extract " + busy);

    EXPECT_EQ(refused.ExitCode, 1u) << refused.Transcript;
    EXPECT_EQ(refused.Boxes, std::vector<std::string>{"A pasta " + busy +
                                                      " j\xE1 existe e n\xE3o est\xE1 vazia. A extrac\xE7\xE3o n\xE3o pode "
                                                      "ser efectuada!"});
    EXPECT_EQ(fixture::NamesIn(busy + "\\", "*"), std::vector<std::string>{"keep.txt"});

    Outcome relative = RunSetup(Distribution, "-extract Relative");

    EXPECT_EQ(relative.ExitCode, 1u) << relative.Transcript;
    EXPECT_EQ(relative.Boxes, std::vector<std::string>{"Indique o caminho completo da pasta para onde extrair: "
                                                       "setup.exe -extract C:\\PASTA"});
    EXPECT_FALSE(fixture::IsFolder("C:\\Relative"));
    EXPECT_FALSE(fixture::IsFolder(std::string(Distribution) + "\\Relative"));

    // A folder distribution's setup.exe carries nothing to extract.
    const std::string folder = "C:\\Folder Distribution";
    install::MakeDistribution(folder, product);
    Outcome nothing = RunSetup(folder, "-extract C:\\Out2");

    EXPECT_EQ(nothing.ExitCode, 1u) << nothing.Transcript;
    EXPECT_EQ(nothing.Boxes, std::vector<std::string>{"Este programa de instala\xE7\xE3o n\xE3o traz a distribui\xE7\xE3o "
                                                      "dentro de si: n\xE3o h\xE1 nada a extrair."});
    EXPECT_FALSE(fixture::IsFolder("C:\\Out2"));
    ExpectNothingChanged(nothing.Transcript);

    // A damaged payload is checked as an install checks it: nothing is made.
    Making damaged;
    damaged.Damage = [](std::vector<unsigned char>& bytes) { bytes[bytes.size() / 2] ^= 0x04; };
    MakeSingleFile(product, damaged);
    Outcome refusedDamaged = RunSetup(Distribution, "-extract C:\\Out3");

    EXPECT_EQ(refusedDamaged.ExitCode, 1u) << refusedDamaged.Transcript;
    EXPECT_EQ(refusedDamaged.Boxes, std::vector<std::string>{DamagedLog});
    EXPECT_FALSE(fixture::IsFolder("C:\\Out3"));
}

}  // namespace
