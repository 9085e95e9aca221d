// A stamped setup.exe (common/stamp.h): the stamp is added here the way the
// packaging tool adds it, with the core's own composer, after the program's
// bytes. The installer then writes the product's details into its entry,
// refuses an Install.log that is not the one it was stamped with, and fails
// the copy of any file whose bytes differ from the stamped ones.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/stamp.h"
#include "driver.h"
#include "install_fixture.h"
#include "wine_fixture.h"

namespace {

const char Distribution[] = "C:\\Stamped\\Sample Editor";
const char Folder[] = "Sample Editor";
const char Transcript[] = "C:\\stamp-log.txt";
const char DamagedLog[] =
    "O ficheiro Install.log est\xE1 corrompido! A instala\xE7\xE3o n\xE3o pode ser efectuada!";

std::string EntryKey() {
    return std::string(install::UninstallKeyPrefix) + Folder;
}

std::string TargetDir() {
    return install::ProgramFilesFolder() + Folder + "\\";
}

install::Product Product() {
    install::Product product;
    product.Entries = {
        {"editor.exe", "Sample Editor", install::PatternBytes(300000, 1)},
        {"docs\\manual.txt", "Manual", install::PatternBytes(5000, 2)},
        {"empty.dat", "NEIN!", ""},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    return product;
}

void DigestOf(const std::string& bytes, unsigned char (&digest)[Sha256Size]) {
    Sha256 hash;
    hash.Update(bytes.data(), bytes.size());
    hash.Finish(digest);
}

struct Details {
    const char* Version = "3.0.1";
    const char* Publisher = "Quorvel Lda.";
    const char* Url = "https://quorvel.example/editor";
};

// The distribution with a stamp on its setup.exe that vouches for the
// product's files as MakeDistribution writes them.
void MakeStampedDistribution(const install::Product& product, const Details& details) {
    install::MakeDistribution(Distribution, product);
    auto stamp = std::make_unique<Stamp>();
    std::memset(stamp.get(), 0, sizeof(Stamp));
    std::strcpy(stamp->Version, details.Version);
    std::strcpy(stamp->Publisher, details.Publisher);
    std::strcpy(stamp->Url, details.Url);
    DigestOf(install::LogOf(product), stamp->LogDigest);
    stamp->DigestCount = static_cast<unsigned>(product.Entries.size());
    for (size_t i = 0; i < product.Entries.size(); ++i) {
        DigestOf(install::SourceBytes(product, product.Entries[i]), stamp->FileDigests[i]);
    }
    std::string setupPath = std::string(Distribution) + "\\setup.exe";
    std::string setup = fixture::ReadFileBytes(setupPath);
    std::vector<unsigned char> block(StampMaxSize);
    size_t size = ComposeStamp(*stamp, setup.size(), block.data());
    setup.append(reinterpret_cast<const char*>(block.data()), size);
    fixture::WriteFileBytes(setupPath, setup);
}

struct Outcome {
    DWORD ExitCode;
    std::vector<std::string> Boxes;
    std::string Transcript;
};

Outcome RunSilentWithTranscript() {
    bench::Process setup =
        install::StartInstaller(Distribution, std::string("-silent -log ") + Transcript);
    install::InstallerRun run = install::WatchToEnd(setup);
    Outcome result{run.ExitCode, {}, {}};
    for (const install::SeenBox& box : run.Boxes) result.Boxes.push_back(box.Info.text);
    if (bench::FileExists(Transcript)) result.Transcript = fixture::ReadFileBytes(Transcript);
    return result;
}

std::string ValueOf(const char* name) {
    return bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey(), name).value_or("<missing>");
}

TEST(StampedInstall, WritesTheProductDetailsBesideTheEntry) {
    install::Product product = Product();
    MakeStampedDistribution(product, Details());

    Outcome run = RunSilentWithTranscript();

    EXPECT_EQ(run.ExitCode, 0u) << run.Transcript;
    EXPECT_TRUE(run.Boxes.empty());
    for (const install::Entry& entry : product.Entries) {
        if (entry.Label == "DEINST!") continue;
        install::ExpectInstalled(TargetDir() + entry.FileName, install::SourceBytes(product, entry));
    }
    EXPECT_EQ(ValueOf("DisplayVersion"), "3.0.1");
    EXPECT_EQ(ValueOf("Publisher"), "Quorvel Lda.");
    EXPECT_EQ(ValueOf("URLInfoAbout"), "https://quorvel.example/editor");
    EXPECT_EQ(ValueOf("DisplayName"), Folder);
    // The numbers inventories read from the version.
    EXPECT_EQ(bench::ReadRegDword(HKEY_LOCAL_MACHINE, EntryKey(), "VersionMajor"), 3u);
    EXPECT_EQ(bench::ReadRegDword(HKEY_LOCAL_MACHINE, EntryKey(), "VersionMinor"), 0u);
    EXPECT_EQ(ValueOf("InstallDate").size(), 8u);
    EXPECT_EQ(bench::ReadRegDword(HKEY_LOCAL_MACHINE, EntryKey(), "NoRepair").value_or(0), 1u);
    EXPECT_NE(run.Transcript.find("setup.exe is stamped"), std::string::npos) << run.Transcript;
}

// A stamp without details writes none of the three values; over an earlier
// version that had them, the earlier ones go, so that none passes for this
// version's.
TEST(StampedInstall, WritesNoEmptyDetailAndLeavesNoStaleOne) {
    MakeStampedDistribution(Product(), Details());
    ASSERT_EQ(RunSilentWithTranscript().ExitCode, 0u);
    ASSERT_EQ(ValueOf("URLInfoAbout"), "https://quorvel.example/editor");

    Details details;
    details.Version = "";
    details.Url = "";
    MakeStampedDistribution(Product(), details);

    Outcome run = RunSilentWithTranscript();

    EXPECT_EQ(run.ExitCode, 0u) << run.Transcript;
    EXPECT_EQ(ValueOf("Publisher"), "Quorvel Lda.");
    for (const char* name : {"DisplayVersion", "URLInfoAbout", "VersionMajor", "VersionMinor"}) {
        EXPECT_FALSE(bench::ReadRegValue(HKEY_LOCAL_MACHINE, EntryKey(), name).has_value()) << name;
    }
}

// One byte of Install.log changed after stamping, in a way the loader itself
// would accept: the log is refused as damaged, and nothing is installed.
TEST(StampedInstall, RefusesAnInstallLogThatIsNotTheStampedOne) {
    install::Product product = Product();
    MakeStampedDistribution(product, Details());
    std::string log = install::LogOf(product);
    log.replace(log.find("Manual"), 6, "Manuel");
    fixture::WriteFileBytes(std::string(Distribution) + "\\Install.log", log);

    Outcome run = RunSilentWithTranscript();

    EXPECT_EQ(run.ExitCode, 1u);
    EXPECT_EQ(run.Boxes, std::vector<std::string>{DamagedLog});
    EXPECT_FALSE(install::IsFolder(TargetDir()));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey()));
    EXPECT_NE(run.Transcript.find("Install.log refused: its SHA-256 differs"), std::string::npos) << run.Transcript;
}

// A changed product file fails its copy like any failed copy: the copy-error
// message, the exit code of a run with failures, the transcript naming the
// file. Its bytes are not left in the product folder; every other file is
// installed.
TEST(StampedInstall, FailsTheCopyOfAChangedFile) {
    install::Product product = Product();
    MakeStampedDistribution(product, Details());
    std::string changed = install::PatternBytes(300000, 1);
    changed[150000] ^= 0x20;
    fixture::WriteFileBytes(std::string(Distribution) + "\\editor.exe", changed);

    Outcome run = RunSilentWithTranscript();

    EXPECT_EQ(run.ExitCode, 1u) << run.Transcript;  // nothing installed
    const std::string source = std::string(Distribution) + "\\editor.exe";
    EXPECT_EQ(run.Boxes, std::vector<std::string>{"Erro ao copiar o ficheiro \r\n" + source + "\r\n para \r\n" +
                                                  TargetDir() + "editor.exe !"});
    EXPECT_NE(run.Transcript.find("not copied: " + TargetDir() +
                                  "editor.exe: its SHA-256 differs from the one the installer was stamped with"),
              std::string::npos)
        << run.Transcript;
    // The failed check rolls the install back: nothing of it stays.
    EXPECT_FALSE(fixture::IsFolder(TargetDir()));
}

// The distribution folder chosen as the destination: each file is already in
// place and is checked where it lies, read and not written; a changed one is
// a failed copy and stays as it is (it is the distribution's own file).
TEST(StampedInstall, ChecksFilesInPlaceWhenTheDestinationIsTheDistribution) {
    install::Product product = Product();
    MakeStampedDistribution(product, Details());
    std::string changed = install::PatternBytes(5000, 2);
    changed[4999] ^= 1;
    const std::string manual = std::string(Distribution) + "\\docs\\manual.txt";
    fixture::WriteFileBytes(manual, changed);

    bench::Process setup = install::StartInstaller(Distribution, std::string("-log ") + Transcript);
    HWND welcome = install::WaitForWelcome(setup);
    std::vector<bench::Control> controls = bench::ListControls(welcome);
    ASSERT_EQ(controls.size(), 13u);
    for (HWND box : {controls[7].hwnd, controls[8].hwnd}) {  // no desktop shortcut, no program started
        if (bench::GetCheck(box) == BST_CHECKED) bench::ToggleCheck(box);
    }
    bench::SetText(controls[5].hwnd, Distribution);
    bench::Click(bench::FindControl(welcome, "Button", "Pr\xF3ximo >"));
    install::InstallerRun run = install::WatchToEnd(setup);
    std::string transcript = bench::FileExists(Transcript) ? fixture::ReadFileBytes(Transcript) : "";

    ASSERT_EQ(run.Boxes.size(), 2u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.text,
              "Erro ao copiar o ficheiro \r\n" + manual + "\r\n para \r\n" + manual + " !");
    // The failed check fails the install, which changes nothing: the
    // distribution's own files, checked in place, stay as they were.
    EXPECT_EQ(run.Boxes[1].Info.caption, "A instala\xE7\xE3o falhou");
    EXPECT_EQ(fixture::ReadFileBytes(manual), changed);
    EXPECT_NE(transcript.find("not copied: " + manual + ": its SHA-256 differs"), std::string::npos) << transcript;
    install::ExpectInstalled(std::string(Distribution) + "\\editor.exe", install::PatternBytes(300000, 1));
}

// A stamp whose block does not read (its trailer intact) leaves nothing to
// check files against: the installer refuses as for a damaged log.
TEST(StampedInstall, RefusesWhenItsOwnStampDoesNotRead) {
    MakeStampedDistribution(Product(), Details());
    std::string setupPath = std::string(Distribution) + "\\setup.exe";
    std::string setup = fixture::ReadFileBytes(setupPath);
    size_t trailer = setup.size() - StampTrailerSize;
    unsigned blockSize = static_cast<unsigned char>(setup[trailer]) | static_cast<unsigned char>(setup[trailer + 1]) << 8;
    setup[setup.size() - blockSize + 1] = '\x7F';  // the version's length, now far too long
    fixture::WriteFileBytes(setupPath, setup);

    Outcome run = RunSilentWithTranscript();

    EXPECT_EQ(run.ExitCode, 1u);
    EXPECT_EQ(run.Boxes, std::vector<std::string>{DamagedLog});
    EXPECT_FALSE(install::IsFolder(TargetDir()));
    EXPECT_NE(run.Transcript.find("stamp that does not read"), std::string::npos) << run.Transcript;
}

}  // namespace
