// What a mistaken or hostile Install.log, a planted link or a failed copy can
// do: nothing outside the product, group and desktop folders is written or
// deleted, no other product's Uninstall entry is touched, and a silent run's
// exit code tells the truth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "install_fixture.h"
#include "uninstall_fixture.h"
#include "wine_fixture.h"

namespace {

const char Kit[] = "C:\\Kit";
const char Distribution[] = "C:\\CD-ROM\\Sample Editor";
const char Outside[] = "C:\\Outside";
const char UninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

const char SetupDamaged[] =
    "O ficheiro Install.log est\xE1 corrompido! A instala\xE7\xE3o n\xE3o pode ser efectuada!";
const char UninstDamaged[] =
    "O ficheiro Install.log est\xE1 corrompido! A deinstala\xE7\xE3o n\xE3o pode ser efectuada!";
const char CopyError[] = "Erro ao copiar o ficheiro ";

std::string Header() {
    return "QUORVEL Kestrow 2.0 - Install.log\r\nNicht ver\xE4ndern, nicht l\xF6schen!\r\n";
}

// A log with the given lines 3 to 5 and entries.
std::string LogWith(const std::string& folderLine, const std::string& group,
                    const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string log = Header() + "Product\r\n" + folderLine + "\r\n" + group + "\r\n\r\n" +
                      std::to_string(entries.size()) + "\r\n";
    for (const auto& entry : entries) log += entry.first + "\r\n" + entry.second + "\r\n";
    return log + "\r\n";
}

std::string TargetDir() {
    return install::ProgramFilesFolder() + "Sample Editor\\";
}

// Logs that must be refused by both programs before they write anything.
struct HostileCase {
    const char* Name;
    std::string Log;
};

std::vector<HostileCase> HostileLogs() {
    const std::vector<std::pair<std::string, std::string>> good = {
        {"uninst.exe", "DEINST!"}, {"Install.log", "NEIN!"}};
    auto withEntry = [&](const std::string& file, const std::string& label) {
        auto entries = good;
        entries.insert(entries.begin(), {file, label});
        return LogWith("C:\\PROGRAMME\\Sample Editor", "Sample Editor", entries);
    };
    return {
        {"the Uninstall key itself", LogWith("C:\\PROGRAMME\\\\", "Sample Editor", good)},
        {"a folder that climbs", LogWith("C:\\PROGRAMME\\..\\..\\windows", "Sample Editor", good)},
        {"a folder with a drive", LogWith("C:\\PROGRAMME\\C:\\windows", "Sample Editor", good)},
        {"a folder with a slash", LogWith("C:\\PROGRAMME\\Sample/Editor", "Sample Editor", good)},
        {"a folder named NUL", LogWith("C:\\PROGRAMME\\nul", "Sample Editor", good)},
        {"a group of dots", LogWith("C:\\PROGRAMME\\Sample Editor", "...", good)},
        {"an empty group", LogWith("C:\\PROGRAMME\\Sample Editor", "", good)},
        {"a group that climbs", LogWith("C:\\PROGRAMME\\Sample Editor", "..\\Startup", good)},
        {"a file through a slash", withEntry("data/../../x.txt", "NEIN!")},
        {"a serial port", withEntry("COM1.txt", "NEIN!")},
        {"a console", withEntry("docs\\CONOUT$", "NEIN!")},
        {"a printer with blanks", withEntry("prn .log", "NEIN!")},
        {"a stream", withEntry("readme.txt:hidden", "NEIN!")},
        {"a doubled backslash", withEntry("data\\\\x.txt", "NEIN!")},
        {"a caption that is a device", withEntry("editor.exe", "aux")},
        {"a caption that climbs", withEntry("editor.exe", "..\\..\\Startup\\Editor")},
        // Aliases of another product's names, and the system's own folders.
        {"a folder with a trailing dot", LogWith("C:\\PROGRAMME\\Sample Editor.", "Sample Editor", good)},
        {"a folder in 8.3 form", LogWith("C:\\PROGRAMME\\COMM~CP1", "Sample Editor", good)},
        {"a file in an 8.3 folder", withEntry("PROGRA~1\\x.txt", "NEIN!")},
        {"a caption with a trailing blank", withEntry("editor.exe", "Editor ")},
        {"the Startup group", LogWith("C:\\PROGRAMME\\Sample Editor", "startup.", good)},
        {"an uninstaller in a system folder", withEntry("system32\\drivers\\etc\\hosts", "DEINST!")},
        {"a folder too long for the default folders",
         LogWith("C:\\PROGRAMME\\" + std::string(164, 'f'), "Sample Editor", good)},
    };
}

TEST(HostileLog, BothProgramsRefuseItBeforeWritingAnything) {
    fixture::MakeFolder(Kit);
    fixture::CopyProgram("setup.exe", Kit);
    fixture::CopyProgram("uninst.exe", Kit);
    std::vector<std::string> uninstallBefore = uninstall::RegistryTreeOf(HKEY_LOCAL_MACHINE, UninstallKey);
    std::vector<std::string> windowsBefore = fixture::NamesIn(install::WindowsFolder());
    std::vector<std::string> programsBefore = fixture::NamesIn(install::ProgramsFolder());
    std::string kit = Kit;
    for (const HostileCase& c : HostileLogs()) {
        SCOPED_TRACE(c.Name);
        fixture::WriteFileBytes(kit + "\\Install.log", c.Log);

        fixture::Outcome setup = fixture::RunUntilExit("\"" + kit + "\\setup.exe\"");
        ASSERT_TRUE(setup.box.has_value());
        EXPECT_EQ(setup.box->text, SetupDamaged);
        EXPECT_EQ(setup.otherWindows, 0);
        EXPECT_EQ(setup.exitCode, 0u);

        fixture::Outcome silent = fixture::RunUntilExit("\"" + kit + "\\setup.exe\" -silent");
        ASSERT_TRUE(silent.box.has_value());
        EXPECT_EQ(silent.box->text, SetupDamaged);
        EXPECT_EQ(silent.exitCode, 1u) << "a silent install that installed nothing";

        fixture::Outcome uninst = fixture::RunUntilExit("\"" + kit + "\\uninst.exe\"");
        ASSERT_TRUE(uninst.box.has_value());
        EXPECT_EQ(uninst.box->text, UninstDamaged);
        EXPECT_EQ(uninst.exitCode, 0u);
    }
    EXPECT_EQ(uninstall::RegistryTreeOf(HKEY_LOCAL_MACHINE, UninstallKey), uninstallBefore);
    EXPECT_EQ(fixture::NamesIn(install::WindowsFolder()), windowsBefore);
    EXPECT_EQ(fixture::NamesIn(install::ProgramsFolder()), programsBefore);
    EXPECT_FALSE(fixture::IsFolder(install::ProgramFilesFolder() + "Sample Editor"));
}

install::Product ProductWithData() {
    install::Product product;
    product.Entries = {
        {"editor.exe", "Sample Editor", "editor"},
        {"readme.txt", "NEIN!", "new readme"},
        {"data\\x.txt", "NEIN!", "new data"},  // the installer makes the folder data first
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    return product;
}

int CopyErrors(const install::InstallerRun& run) {
    int errors = 0;
    for (const install::SeenBox& box : run.Boxes) {
        if (box.Info.text.compare(0, sizeof CopyError - 1, CopyError) == 0) ++errors;
    }
    return errors;
}

TEST(InstallRun, NeverWritesThroughALinkPlantedInTheTargetFolder) {
    install::Product product = ProductWithData();
    install::MakeDistribution(Distribution, product);
    std::string outside = Outside;
    install::PutFile(outside + "\\x.txt", "someone else's data");
    install::PutFile(outside + "\\victim.txt", "someone else's text");
    fixture::MakeFolder(install::WithoutBackslash(TargetDir()));
    fixture::MakeLink(TargetDir() + "data", outside);
    fixture::MakeLink(TargetDir() + "readme.txt", outside + "\\victim.txt");

    install::InstallerRun run = install::RunSilent(Distribution);
    // The first refused copy fails the install, which is then put back.
    EXPECT_EQ(CopyErrors(run), 1) << install::DescribeBoxes(run);
    EXPECT_EQ(run.ExitCode, 1u) << "nothing installed";
    EXPECT_EQ(fixture::ReadFileBytes(outside + "\\x.txt"), "someone else's data");
    EXPECT_EQ(fixture::ReadFileBytes(outside + "\\victim.txt"), "someone else's text");
    EXPECT_FALSE(bench::FileExists(TargetDir() + "editor.exe"));
}

TEST(InstallRun, SilentExitCodeTellsWhetherEveryCopySucceeded) {
    install::Product product = ProductWithData();
    install::MakeDistribution(Distribution, product);
    install::InstallerRun clean = install::RunSilent(Distribution);
    EXPECT_EQ(clean.ExitCode, 0u) << install::DescribeBoxes(clean);
    EXPECT_TRUE(clean.Boxes.empty()) << install::DescribeBoxes(clean);

    product.Entries[1].InDistribution = false;
    DeleteFileA((std::string(Distribution) + "\\readme.txt").c_str());
    install::InstallerRun failed = install::RunSilent(Distribution);
    EXPECT_EQ(CopyErrors(failed), 1) << install::DescribeBoxes(failed);
    EXPECT_EQ(failed.ExitCode, 1u) << "nothing installed: the earlier install is put back";
    install::ExpectInstalled(TargetDir() + "readme.txt", "new readme");
}

// The product's log cannot be written into the product folder (a folder of
// that name is in the way, which another program holds open, so that it
// cannot be set aside as a folder where the new version has a file is): the
// uninstaller could never run there, so no entry in the list of installed
// programs may point to it.
TEST(InstallRun, LeavesNoUninstallEntryWhoseUninstallerCouldNeverRun) {
    install::Product product = ProductWithData();
    install::MakeDistribution(Distribution, product);
    std::string obstacle = TargetDir() + "Install.log";
    fixture::MakeFolder(obstacle);
    HANDLE held = CreateFileA(obstacle.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    install::InstallerRun run = install::RunSilent(Distribution);
    CloseHandle(held);
    EXPECT_EQ(CopyErrors(run), 1) << install::DescribeBoxes(run);
    EXPECT_EQ(run.ExitCode, 1u);
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, std::string(UninstallKey) + "\\Sample Editor"));

    // Once the obstacle is gone, a second install registers it as usual.
    ASSERT_TRUE(RemoveDirectoryA(obstacle.c_str()));
    install::InstallerRun again = install::RunSilent(Distribution);
    EXPECT_EQ(again.ExitCode, 0u) << install::DescribeBoxes(again);
    install::ExpectUninstallEntry("Sample Editor", "uninst.exe", TargetDir());
}

uninstall::Product UninstallProduct() {
    uninstall::Product product;
    product.Entries = {
        {"editor.exe", "Sample Editor"}, {"readme.txt", "Leia-me"}, {"data\\x.txt", "NEIN!"},
        {"uninst.exe", "DEINST!"},       {"Install.log", "NEIN!"},
    };
    return product;
}

TEST(UninstallRun, NeverDeletesThroughALinkedSubFolder) {
    uninstall::Product product = UninstallProduct();
    uninstall::Installed installed =
        uninstall::InstallSilently(Distribution, product, uninstall::ProgramFilesFolder());
    std::string outside = Outside;
    install::PutFile(outside + "\\x.txt", "someone else's data");
    std::string data = installed.TargetDir + "data";
    ASSERT_TRUE(DeleteFileA((data + "\\x.txt").c_str()));
    ASSERT_TRUE(RemoveDirectoryA(data.c_str()));
    fixture::MakeLink(data, outside);

    uninstall::UninstallerRun run = uninstall::UninstallThroughTheSystemList(installed);
    uninstall::ExpectQuestionAndCompletion(run);
    EXPECT_EQ(fixture::ReadFileBytes(outside + "\\x.txt"), "someone else's data");
    EXPECT_FALSE(bench::FileExists(installed.TargetDir + "editor.exe"));
}

// Read-only files go like any other. A file in use is named before anything
// goes, and the uninstall goes on once it is free.
TEST(UninstallRun, DeletesReadOnlyFilesAndWaitsForAFileInUse) {
    uninstall::Product product = UninstallProduct();
    uninstall::Installed installed =
        uninstall::InstallSilently(Distribution, product, uninstall::ProgramFilesFolder());
    for (const char* name : {"editor.exe", "data\\x.txt", "Install.log"}) {
        ASSERT_TRUE(SetFileAttributesA((installed.TargetDir + name).c_str(), FILE_ATTRIBUTE_READONLY)) << name;
    }
    std::string readme = installed.TargetDir + "readme.txt";
    SetFileAttributesA(readme.c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE held = CreateFileA(readme.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    bool askedWhileHeld = false;
    uninstall::UninstallerRun run = uninstall::UninstallThroughTheSystemList(installed, [&](const uninstall::SeenBox& box) {
        if (box.Info.text.find(readme) == std::string::npos) return;
        askedWhileHeld = held != INVALID_HANDLE_VALUE;
        // Nothing has gone yet.
        EXPECT_TRUE(bench::FileExists(installed.TargetDir + "editor.exe"));
        CloseHandle(held);
        held = INVALID_HANDLE_VALUE;
    });
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_TRUE(askedWhileHeld) << uninstall::DescribeBoxes(run);
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_FALSE(bench::FileExists(installed.TargetDir)) << "every file went, read-only ones included";
}

// A target folder on a disk that fills up during the install: the path of a
// small file system mounted for the test (tools/wine/with-full-disk.sh), as a
// Windows path in KESTROW_FULL_DISK.
TEST(DiskFull, IsFoundBeforeAnythingIsWritten) {
    char folder[MAX_PATH] = "";
    if (GetEnvironmentVariableA("KESTROW_FULL_DISK", folder, sizeof folder) == 0) {
        GTEST_SKIP() << "no small file system was mounted for this test";
    }
    install::Product product;
    product.Entries = {
        {"big.dat", "NEIN!", install::PatternBytes(3 * 1024 * 1024, 7)},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    install::MakeDistribution(Distribution, product);
    bench::WriteRegString(HKEY_LOCAL_MACHINE, install::CurrentVersionKey, "ProgramFilesDir", folder);

    // The room is checked before anything changes: the run ends with its
    // own exit code and writes nothing.
    install::InstallerRun run = install::RunSilent(Distribution);
    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.caption, "Espa\xE7o insuficiente");
    EXPECT_EQ(run.ExitCode, 4u);
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, std::string(UninstallKey) + "\\Sample Editor"));
    EXPECT_FALSE(install::IsFolder(TargetDir()));
}

// The small file system holds few files (tools/wine/with-full-disk.sh): a
// product of many small files passes the room check, which counts bytes,
// and fills the disk midway through its copies. The boxes and the
// transcript say the disk is full; everything is put back; a silent run
// ends with the full disk's exit code.
TEST(DiskFull, DuringTheCopyIsNamedAndEverythingIsPutBack) {
    char folder[MAX_PATH] = "";
    if (GetEnvironmentVariableA("KESTROW_FULL_DISK", folder, sizeof folder) == 0) {
        GTEST_SKIP() << "no small file system was mounted for this test";
    }
    install::Product product;
    for (int i = 0; i < 80; ++i) {
        product.Entries.push_back({"f" + std::to_string(i) + ".txt", "NEIN!", "file " + std::to_string(i)});
    }
    product.Entries.push_back({"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")});
    product.Entries.push_back(install::LogEntry());
    install::MakeDistribution(Distribution, product);
    bench::WriteRegString(HKEY_LOCAL_MACHINE, install::CurrentVersionKey, "ProgramFilesDir", folder);

    const std::string transcript = "C:\\CD-ROM\\full.txt";
    bench::Process setup = install::StartInstaller(Distribution, "-silent -log " + transcript);
    install::InstallerRun silent = install::WatchToEnd(setup);
    const std::string lines = fixture::ReadFileBytes(transcript);
    EXPECT_EQ(silent.ExitCode, 4u) << lines;
    ASSERT_EQ(silent.Boxes.size(), 1u) << install::DescribeBoxes(silent);
    EXPECT_NE(silent.Boxes[0].Info.text.find(CopyError), std::string::npos);
    EXPECT_NE(silent.Boxes[0].Info.text.find("\r\nO disco est\xE1 cheio."), std::string::npos)
        << silent.Boxes[0].Info.text;
    EXPECT_NE(lines.find(": the disk is full: "), std::string::npos) << lines;
    EXPECT_FALSE(install::IsFolder(TargetDir())) << "everything put back";
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, std::string(UninstallKey) + "\\Sample Editor"));

    install::InstallerRun shown = install::RunInteractive(Distribution, false, false);
    ASSERT_EQ(shown.Boxes.size(), 2u) << install::DescribeBoxes(shown);
    EXPECT_EQ(shown.Boxes[1].Info.text,
              "A instala\xE7\xE3o falhou porque o disco est\xE1 cheio. Nada foi alterado. Liberte espa\xE7o no disco e "
              "tente de novo.");
    EXPECT_EQ(shown.ExitCode, 0u);
    EXPECT_FALSE(install::IsFolder(TargetDir()));
}

}  // namespace

namespace {

// A destination file that is a hard link to a file elsewhere is replaced by
// a new file, never written through: the other file keeps its bytes.
TEST(InstallRun, NeverWritesThroughAHardLinkInTheTargetFolder) {
    install::Product product = ProductWithData();
    install::MakeDistribution(Distribution, product);
    ASSERT_EQ(install::RunSilent(Distribution).ExitCode, 0u);
    const std::string outside = std::string(Outside) + "\\victim.txt";
    install::PutFile(outside, "someone else's text");
    const std::string readme = TargetDir() + "readme.txt";
    ASSERT_TRUE(DeleteFileA(readme.c_str()));
    ASSERT_TRUE(CreateHardLinkA(readme.c_str(), outside.c_str(), nullptr));

    install::InstallerRun again = install::RunSilent(Distribution);
    EXPECT_EQ(again.ExitCode, 0u) << install::DescribeBoxes(again);
    EXPECT_EQ(fixture::ReadFileBytes(outside), "someone else's text");
    install::ExpectInstalled(readme, install::SourceBytes(product, product.Entries[1]));
}

// A listed file that is itself a symbolic link to a file elsewhere is never
// deleted through: the file it points to stays.
TEST(UninstallRun, NeverDeletesThroughAListedFileThatIsALink) {
    uninstall::Product product = UninstallProduct();
    uninstall::Installed installed =
        uninstall::InstallSilently(Distribution, product, uninstall::ProgramFilesFolder());
    const std::string outside = std::string(Outside) + "\\victim.txt";
    install::PutFile(outside, "someone else's text");
    ASSERT_TRUE(DeleteFileA((installed.TargetDir + "readme.txt").c_str()));
    fixture::MakeLink(installed.TargetDir + "readme.txt", outside);

    EXPECT_EQ(bench::Run(uninstall::UninstallStringOf(installed) + " -silent -noboxes"), 2u);
    EXPECT_EQ(fixture::ReadFileBytes(outside), "someone else's text");
    EXPECT_FALSE(bench::FileExists(installed.TargetDir + "editor.exe"));
}

}  // namespace

namespace {

// A junction or symbolic link that stands still at any level below the
// product folder, put in place of a folder or of a file: neither an upgrade
// nor an uninstall writes, makes or deletes anything through it.
struct LinkAt {
    const char* Name;
    const char* Level;  // below the product folder
};

std::ostream& operator<<(std::ostream& out, const LinkAt& link) {
    return out << link.Name;
}

class LinkAtEveryLevel : public testing::TestWithParam<LinkAt> {};

uninstall::Product DeepProduct() {
    uninstall::Product product;
    product.Entries = {
        {"editor.exe", "Sample Editor"}, {"a\\first.txt", "NEIN!"}, {"a\\b\\mid.txt", "NEIN!"},
        {"a\\b\\c\\deep.txt", "NEIN!"},  {"uninst.exe", "DEINST!"},  {"Install.log", "NEIN!"},
    };
    return product;
}

// The outside files a link at `level` leads to: the listed names below it,
// each with bytes of someone else's. A link to a file leads to one file.
std::vector<std::pair<std::string, std::string>> OutsideFiles(const uninstall::Product& product,
                                                               const std::string& level, bool toFolder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const uninstall::Entry& entry : product.Entries) {
        if (!toFolder && entry.FileName == level) files.push_back({"victim.txt", "someone else's file"});
        if (toFolder && entry.FileName.compare(0, level.size() + 1, level + "\\") == 0) {
            std::string rest = entry.FileName.substr(level.size() + 1);
            files.push_back({rest, "someone else's " + rest});
        }
    }
    return files;
}

void ExpectOutsideUnchanged(const std::vector<std::pair<std::string, std::string>>& files,
                            const std::vector<std::string>& tree) {
    EXPECT_EQ(uninstall::TreeOf(Outside), tree) << "nothing made or deleted outside";
    for (const auto& file : files) {
        EXPECT_EQ(fixture::ReadFileBytes(std::string(Outside) + "\\" + file.first), file.second) << file.first;
    }
}

TEST_P(LinkAtEveryLevel, NothingOutsideIsWrittenOrDeleted) {
    const std::string level = GetParam().Level;
    const bool toFolder = level.find('.') == std::string::npos;
    uninstall::Product product = DeepProduct();
    uninstall::Installed installed =
        uninstall::InstallSilently(Distribution, product, uninstall::ProgramFilesFolder());
    auto files = OutsideFiles(product, level, toFolder);
    for (const auto& file : files) install::PutFile(std::string(Outside) + "\\" + file.first, file.second);
    const std::vector<std::string> tree = uninstall::TreeOf(Outside);
    const std::string linked = installed.TargetDir + level;
    ASSERT_TRUE(MoveFileA(linked.c_str(), (linked + ".real").c_str())) << linked;
    fixture::MakeLink(linked, toFolder ? std::string(Outside) : std::string(Outside) + "\\victim.txt");

    install::InstallerRun upgrade = install::RunSilent(Distribution);
    EXPECT_EQ(upgrade.ExitCode, 1u) << "the refused copy rolls the run back";
    ExpectOutsideUnchanged(files, tree);

    EXPECT_EQ(bench::Run(uninstall::UninstallStringOf(installed) + " -silent -noboxes"), 2u) << "a file stays";
    ExpectOutsideUnchanged(files, tree);
    EXPECT_FALSE(bench::FileExists(installed.TargetDir + "editor.exe"));
}

INSTANTIATE_TEST_SUITE_P(Safety, LinkAtEveryLevel,
                         testing::Values(LinkAt{"the first folder", "a"}, LinkAt{"a middle folder", "a\\b"},
                                         LinkAt{"the last folder", "a\\b\\c"},
                                         LinkAt{"the file", "a\\b\\c\\deep.txt"}),
                         [](const testing::TestParamInfo<LinkAt>& info) {
                             std::string name;
                             for (char c : std::string(info.param.Name)) name += c == ' ' ? '_' : c;
                             return name;
                         });

}  // namespace

namespace {

// A junction or symbolic link in place of the group folder, the Start menu's
// "Programs" folder or the desktop folder: no shortcut is written through it
// (the transcript says so), nothing is made where it leads, and the
// shortcuts in the folders that are no links are made as always.
struct LinkedShortcutFolder {
    const char* Name;
    std::string (*Folder)();  // the folder put in place by a link
    bool GroupMade;           // the group's shortcut is made elsewhere
    bool DesktopMade;
};

std::ostream& operator<<(std::ostream& out, const LinkedShortcutFolder& c) {
    return out << c.Name;
}

class ShortcutFolderIsALink : public testing::TestWithParam<LinkedShortcutFolder> {};

std::string GroupFolderPath() {
    return install::ProgramsFolder() + "Sample Editor";
}
std::string ProgramsFolderPath() {
    return install::WithoutBackslash(install::ProgramsFolder());
}
std::string DesktopFolderPath() {
    return install::WithoutBackslash(install::DesktopFolder());
}

TEST_P(ShortcutFolderIsALink, NoShortcutIsWrittenThroughIt) {
    const LinkedShortcutFolder& c = GetParam();
    install::Product product = ProductWithData();
    install::MakeDistribution(Distribution, product);
    const std::string linked = c.Folder();
    const std::string group = install::ProgramsFolder() + "Sample Editor\\";
    const std::string desktop = install::DesktopFolder();
    install::PutFile(std::string(Outside) + "\\someone's.txt", "someone else's file");
    const std::vector<std::string> tree = uninstall::TreeOf(Outside);
    if (fixture::IsFolder(linked)) ASSERT_TRUE(MoveFileA(linked.c_str(), (linked + ".real").c_str())) << linked;
    fixture::MakeLink(linked, Outside);

    const std::string transcript = "C:\\transcript.txt";
    DWORD code = bench::Run("\"" + std::string(Distribution) + "\\setup.exe\" -silent -noboxes -log " + transcript);
    std::string lines = fixture::ReadFileBytes(transcript);
    EXPECT_EQ(code, 0u) << lines;
    EXPECT_EQ(uninstall::TreeOf(Outside), tree) << "nothing made through the link";
    EXPECT_TRUE(bench::FileExists(TargetDir() + "editor.exe"));
    std::string notMade = ": a folder on its way is a junction or a symbolic link";
    std::string groupLink = group + "Sample Editor.lnk";
    std::string desktopLink = desktop + "Sample Editor.lnk";
    EXPECT_EQ(lines.find("shortcut not made: " + groupLink + notMade) == std::string::npos, c.GroupMade) << lines;
    EXPECT_EQ(lines.find("shortcut not made: " + desktopLink + notMade) == std::string::npos, c.DesktopMade)
        << lines;
    EXPECT_NE(lines.find("not entered, a junction or a symbolic link: " + linked + "\r\n"), std::string::npos)
        << lines;
    if (c.GroupMade) install::ExpectShortcut(groupLink, TargetDir() + "editor.exe", TargetDir());
    if (c.DesktopMade) install::ExpectShortcut(desktopLink, TargetDir() + "editor.exe", TargetDir());
}

INSTANTIATE_TEST_SUITE_P(Safety, ShortcutFolderIsALink,
                         testing::Values(LinkedShortcutFolder{"the_group", GroupFolderPath, false, true},
                                         LinkedShortcutFolder{"the_Programs_folder", ProgramsFolderPath, false, true},
                                         LinkedShortcutFolder{"the_desktop", DesktopFolderPath, true, false}),
                         [](const testing::TestParamInfo<LinkedShortcutFolder>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
