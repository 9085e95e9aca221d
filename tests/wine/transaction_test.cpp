// Installs as transactions, end to end: a new version over an old one, the
// same product into another folder, a check before any change, a failed run
// put back, and a killed run put back by the next run of either program.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "driver.h"
#include "install_fixture.h"
#include "uninstall_fixture.h"
#include "wine_fixture.h"

namespace {

using Names = std::vector<std::string>;
using install::Entry;
using install::Product;

constexpr char UninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char One[] = "C:\\CD-ROM\\Lab 1";
const char Two[] = "C:\\CD-ROM\\Lab 2";

Product Version1() {
    Product product;
    product.Name = "Lab 1.0";
    product.FolderLine = "C:\\PROGRAMME\\Lab";
    product.Group = "Lab";
    product.Entries = {
        {"bin\\lab.exe", "Lab 1.0", "lab version 1"},
        {"bin\\old\\plugin.exe", "Plugin", "plugin of version 1"},
        {"data\\maps\\a.dat", "NEIN!", "map a, version 1"},
        {"readme.txt", "Leia-me", "version 1"},
        {"uninst-lab.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    return product;
}

// Drops the plug-in and its folder, renames the caption and the group,
// changes the program, adds a deep file.
Product Version2() {
    Product product = Version1();
    product.Name = "Lab 2.0";
    product.Group = "Lab Two";
    product.Entries = {
        {"bin\\lab.exe", "Lab 2.0", "lab version 2, longer than the first"},
        {"data\\maps\\a.dat", "NEIN!", "map a, version 2"},
        {"data\\maps\\deep\\b.dat", "NEIN!", "map b"},
        {"readme.txt", "Leia-me", "version 2"},
        {"uninst-lab.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    return product;
}

std::string TargetDir() {
    return install::ProgramFilesFolder() + "Lab\\";
}

// Every file below a folder with its bytes, one line each.
Names FilesWithBytes(const std::string& folder) {
    Names lines;
    for (const std::string& name : uninstall::TreeOf(folder)) {
        if (name.back() == '\\') {
            lines.push_back(name);
        } else {
            lines.push_back(name + " = " + fixture::ReadFileBytes(folder + name));
        }
    }
    return lines;
}

// What an install can change: the product folder's files and bytes, the
// group folders, the desktop's shortcuts, the Windows folder's uninstaller
// and the list of installed programs.
Names InstalledState() {
    Names state;
    for (const std::string& line : FilesWithBytes(TargetDir())) state.push_back("product " + line);
    for (const std::string& name : uninstall::TreeOf(install::ProgramsFolder())) state.push_back("programs " + name);
    for (const std::string& name : fixture::NamesIn(install::DesktopFolder(), "*.lnk")) state.push_back("desktop " + name);
    state.push_back("uninstaller " + std::string(bench::FileExists(install::WindowsFolder() + "uninst-lab.exe") ? "yes" : "no"));
    for (const std::string& line : uninstall::RegistryTreeOf(HKEY_LOCAL_MACHINE, UninstallKey)) state.push_back("entry " + line);
    return state;
}

// What a whole version installed into the default folder holds, no more.
Names ExpectedFiles(const Product& product) {
    Names lines;
    for (const Entry& entry : product.Entries) {
        if (entry.Label == "DEINST!") continue;
        std::string path;
        for (char c : entry.FileName) {
            path += c;
            if (c == '\\' && std::find(lines.begin(), lines.end(), path) == lines.end()) lines.push_back(path);
        }
        lines.push_back(entry.FileName + " = " + install::SourceBytes(product, entry));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

void Install(const char* distribution, const Product& product) {
    install::MakeDistribution(distribution, product);
    install::InstallerRun run = install::RunSilent(distribution);
    ASSERT_EQ(run.ExitCode, 0u) << install::DescribeBoxes(run);
    ASSERT_TRUE(run.Boxes.empty()) << install::DescribeBoxes(run);
}

std::string QuietCommand() {
    std::optional<std::string> command =
        bench::ReadRegString(HKEY_LOCAL_MACHINE, std::string(UninstallKey) + "\\Lab", "QuietUninstallString");
    if (!command) throw bench::Error("no QuietUninstallString for Lab");
    return *command;
}

// ---------------------------------------------------------------- upgrades

TEST(Upgrade, ANewVersionTakesAwayWhatTheOldOneHadAndItHasNot) {
    Install(One, Version1());
    fixture::WriteFileBytes(TargetDir() + "data\\maps\\mine.txt", "the user's own");
    Install(Two, Version2());

    Names expected = ExpectedFiles(Version2());
    expected.push_back("data\\maps\\mine.txt = the user's own");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesWithBytes(TargetDir()), expected) << "bin\\old goes with the plug-in; the user's file stays";
    EXPECT_FALSE(fixture::IsFolder(install::ProgramsFolder() + "Lab")) << "the old group";
    EXPECT_EQ(fixture::NamesIn(install::ProgramsFolder() + "Lab Two"), (Names{"Lab 2.0.lnk", "Leia-me.lnk"}));
    EXPECT_EQ(fixture::NamesIn(install::DesktopFolder(), "*.lnk"), Names{"Lab 2.0.lnk"});

    // The entry names version 2's log, whose uninstall takes all of it.
    ASSERT_TRUE(DeleteFileA((TargetDir() + "data\\maps\\mine.txt").c_str()));
    EXPECT_EQ(bench::Run(QuietCommand()), 0u);
    EXPECT_FALSE(fixture::IsFolder(TargetDir()));
    EXPECT_FALSE(fixture::IsFolder(install::ProgramsFolder() + "Lab Two"));
    EXPECT_EQ(fixture::NamesIn(install::DesktopFolder(), "*.lnk"), Names{});
}

// The same product into another folder: the old installation goes as its
// own uninstall would, once the new one is in place; one entry names the new.
TEST(Upgrade, TheSameProductInAnotherFolderReplacesTheOldInstallation) {
    Install(One, Version1());
    install::MakeDistribution(Two, Version2());
    install::InstallerRun run = install::RunInteractive(Two, true, false, "C:\\Tools\\Lab");
    ASSERT_EQ(run.ExitCode, 0u) << install::DescribeBoxes(run);

    EXPECT_FALSE(fixture::IsFolder(TargetDir()));
    EXPECT_TRUE(bench::FileExists("C:\\Tools\\Lab\\bin\\lab.exe"));
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, std::string(UninstallKey) + "\\Lab", "InstallLocation"),
              "C:\\Tools\\Lab\\");
    EXPECT_FALSE(fixture::IsFolder(install::ProgramsFolder() + "Lab"));
    EXPECT_EQ(fixture::NamesIn(install::DesktopFolder(), "*.lnk"), Names{"Lab 2.0.lnk"});
    EXPECT_EQ(bench::Run(QuietCommand()), 0u);
    EXPECT_FALSE(fixture::IsFolder("C:\\Tools\\Lab"));
}

// The same version again into another folder: the shortcuts of the same
// names, which point into the old folder, are the product's own. They are
// made again into the new folder, not refused as another program's and then
// deleted as old ones; the uninstall of the new folder takes them.
TEST(Upgrade, AMovedProductKeepsItsGroupAndDesktopShortcuts) {
    Install(One, Version1());
    const std::string moved = "C:\\Tools\\Lab\\";
    install::InstallerRun run = install::RunInteractive(One, true, false, "C:\\Tools\\Lab");
    ASSERT_EQ(run.ExitCode, 0u) << install::DescribeBoxes(run);

    EXPECT_FALSE(fixture::IsFolder(TargetDir())) << "the old installation is gone";
    EXPECT_FALSE(bench::FileExists(TargetDir() + "bin\\lab.exe"));
    EXPECT_EQ(FilesWithBytes(moved), ExpectedFiles(Version1()));
    const std::string group = install::ProgramsFolder() + "Lab\\";
    EXPECT_EQ(fixture::NamesIn(group), (Names{"Lab 1.0.lnk", "Leia-me.lnk", "Plugin.lnk"}));
    install::ExpectShortcut(group + "Lab 1.0.lnk", moved + "bin\\lab.exe", moved);
    install::ExpectShortcut(group + "Leia-me.lnk", moved + "readme.txt", moved);
    install::ExpectShortcut(group + "Plugin.lnk", moved + "bin\\old\\plugin.exe", moved);
    const std::string desktop = install::DesktopFolder();
    EXPECT_EQ(fixture::NamesIn(desktop, "*.lnk"), (Names{"Lab 1.0.lnk", "Plugin.lnk"}));
    install::ExpectShortcut(desktop + "Lab 1.0.lnk", moved + "bin\\lab.exe", moved);
    install::ExpectShortcut(desktop + "Plugin.lnk", moved + "bin\\old\\plugin.exe", moved);
    EXPECT_EQ(fixture::NamesIn(group, "*.~kw*"), Names{}) << "nothing set aside is left";
    EXPECT_EQ(fixture::NamesIn(desktop, "*.~kw*"), Names{});

    EXPECT_EQ(bench::Run(QuietCommand()), 0u);
    EXPECT_FALSE(fixture::IsFolder(moved));
    EXPECT_FALSE(fixture::IsFolder(group));
    EXPECT_EQ(fixture::NamesIn(desktop, "*.lnk"), Names{});
}

// A new version whose uninstaller has another name: the old one, which the
// product's own entry started, goes; the entry starts the new one.
TEST(Upgrade, ARenamedUninstallerTakesTheOldOnesPlace) {
    Install(One, Version1());
    Product renamed = Version2();
    for (Entry& entry : renamed.Entries)
        if (entry.Label == "DEINST!") entry.FileName = "uninst-lab2.exe";
    Install(Two, renamed);
    EXPECT_FALSE(bench::FileExists(install::WindowsFolder() + "uninst-lab.exe"));
    EXPECT_TRUE(bench::FileExists(install::WindowsFolder() + "uninst-lab2.exe"));
    EXPECT_EQ(bench::Run(QuietCommand()), 0u);
    EXPECT_FALSE(fixture::IsFolder(TargetDir()));
}

// A version where "data" is a file and "docs" a folder (`dataIsFile`), or
// the reverse; each version's bytes its own.
Product Shapes(const std::string& name, bool dataIsFile) {
    Product product = Version1();
    product.Name = name;
    product.Entries = {
        {"bin\\lab.exe", "Lab", "lab of " + name},
        dataIsFile ? Entry{"data", "NEIN!", "data, a file of " + name}
                   : Entry{"data\\x.txt", "NEIN!", "x in the data folder of " + name},
        dataIsFile ? Entry{"docs\\deep\\a.txt", "NEIN!", "a in the docs folder of " + name}
                   : Entry{"docs", "NEIN!", "docs, a file of " + name},
        {"readme.txt", "Leia-me", "readme of " + name},
        {"uninst-lab.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    return product;
}

// A file that becomes a folder and a folder that becomes a file, there and
// back: each version installs whole over the last, and nothing set aside is
// left.
TEST(Upgrade, AFileBecomesAFolderAndAFolderAFileAcrossAChain) {
    const Product chain[] = {Shapes("Lab 1.0", true), Shapes("Lab 2.0", false), Shapes("Lab 3.0", true)};
    const char* distributions[] = {One, Two, One};
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(chain[v].Name);
        install::MakeDistribution(distributions[v], chain[v]);
        const std::string transcript = "C:\\CD-ROM\\chain.txt";
        DeleteFileA(transcript.c_str());
        bench::Process setup = install::StartInstaller(distributions[v], "-silent -noboxes -log " + transcript);
        install::InstallerRun run = install::WatchToEnd(setup);
        ASSERT_EQ(run.ExitCode, 0u) << fixture::ReadFileBytes(transcript);
        EXPECT_EQ(FilesWithBytes(TargetDir()), ExpectedFiles(chain[v])) << fixture::ReadFileBytes(transcript);
        EXPECT_EQ(fixture::NamesIn(TargetDir(), "*.~kw*"), Names{}) << "nothing set aside is left";
        EXPECT_EQ(fixture::NamesIn(install::WindowsFolder() + "Kestrow\\", "*.journal"), Names{});
    }
    EXPECT_EQ(bench::Run(QuietCommand()), 0u);
    EXPECT_FALSE(fixture::IsFolder(TargetDir()));
}

// The file's identity on its volume: a file written anew is another file.
unsigned long long FileIndexOf(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw bench::Error("cannot open " + path);
    BY_HANDLE_FILE_INFORMATION information = {};
    BOOL read = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!read) throw bench::Error("no file information for " + path);
    return (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
}

// Installed again over itself, a file that already holds the copy's bytes,
// spelt as the log spells it, is left as it is; every other one is written
// anew: one changed in place, one read-only, one with a second name
// elsewhere, one spelt otherwise on the disk. The product's size in its
// entry counts the files left as well as those written.
TEST(Upgrade, FilesAlreadyInPlaceAreLeftAsTheyAreAndTheOthersWrittenAnew) {
    Product product = Version1();
    Install(One, product);
    const std::string dir = TargetDir();
    const std::string sizeKey = std::string(UninstallKey) + "\\Lab";
    const std::optional<DWORD> size = bench::ReadRegDword(HKEY_LOCAL_MACHINE, sizeKey, "EstimatedSize");
    const unsigned long long untouched = FileIndexOf(dir + "bin\\lab.exe");
    const unsigned long long changed = FileIndexOf(dir + "data\\maps\\a.dat");
    const unsigned long long readOnly = FileIndexOf(dir + "readme.txt");
    const unsigned long long linked = FileIndexOf(dir + "bin\\old\\plugin.exe");
    fixture::WriteFileBytes(dir + "data\\maps\\a.dat", "map A, version 1");  // as long, other bytes
    ASSERT_TRUE(SetFileAttributesA((dir + "readme.txt").c_str(), FILE_ATTRIBUTE_READONLY));
#ifndef KESTROW_WINDOWS95_PATHS  // a family without hard links
    CreateDirectoryA("C:\\Elsewhere", nullptr);
    ASSERT_TRUE(CreateHardLinkA("C:\\Elsewhere\\plugin.exe", (dir + "bin\\old\\plugin.exe").c_str(), nullptr));
#endif

    const std::string transcript = "C:\\CD-ROM\\again.txt";
    install::MakeDistribution(One, product);
    bench::Process setup = install::StartInstaller(One, "-silent -noboxes -log " + transcript);
    install::InstallerRun run = install::WatchToEnd(setup);
    const std::string said = fixture::ReadFileBytes(transcript);
    ASSERT_EQ(run.ExitCode, 0u) << said;
    EXPECT_EQ(FilesWithBytes(dir), ExpectedFiles(product)) << said;
    EXPECT_EQ(FileIndexOf(dir + "bin\\lab.exe"), untouched) << said;
    EXPECT_NE(said.find("unchanged, already in place: " + dir + "bin\\lab.exe"), std::string::npos) << said;
    EXPECT_NE(FileIndexOf(dir + "data\\maps\\a.dat"), changed) << said;
    EXPECT_NE(FileIndexOf(dir + "readme.txt"), readOnly) << said;
    EXPECT_EQ(GetFileAttributesA((dir + "readme.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << said;
#ifndef KESTROW_WINDOWS95_PATHS
    EXPECT_NE(FileIndexOf(dir + "bin\\old\\plugin.exe"), linked) << said;
    EXPECT_EQ(fixture::ReadFileBytes("C:\\Elsewhere\\plugin.exe"), "plugin of version 1") << "the other name keeps its file";
#else
    EXPECT_EQ(FileIndexOf(dir + "bin\\old\\plugin.exe"), linked) << said;
#endif
    EXPECT_EQ(bench::ReadRegDword(HKEY_LOCAL_MACHINE, sizeKey, "EstimatedSize"), size);
    EXPECT_EQ(fixture::NamesIn(dir, "*.~kw*"), Names{});

    // The same bytes under a name spelt otherwise: the new spelling comes with a new copy.
    for (Entry& entry : product.Entries) {
        if (entry.FileName == "readme.txt") entry.FileName = "ReadMe.TXT";
    }
    install::MakeDistribution(Two, product);
    Install(Two, product);
    EXPECT_EQ(fixture::NamesIn(dir, "*.txt"), Names{"ReadMe.TXT"});
    EXPECT_EQ(FilesWithBytes(dir), ExpectedFiles(product));
    EXPECT_EQ(bench::Run(QuietCommand()), 0u);
    EXPECT_FALSE(fixture::IsFolder(dir));
}

// A folder that becomes a file may hold the user's own files, which no log
// lists: the folder is set aside whole and the kit takes from it only what
// the old log listed. What is left stays under the aside name, which the
// transcript names.
TEST(Upgrade, AFolderThatBecomesAFileKeepsTheUsersFilesUnderItsAsideName) {
    Install(One, Shapes("Lab 1.0", true));
    fixture::WriteFileBytes(TargetDir() + "docs\\deep\\mine.txt", "the user's own");
    install::MakeDistribution(Two, Shapes("Lab 2.0", false));
    const std::string transcript = "C:\\CD-ROM\\type-change.txt";
    bench::Process setup = install::StartInstaller(Two, "-silent -noboxes -log " + transcript);
    install::InstallerRun run = install::WatchToEnd(setup);
    ASSERT_EQ(run.ExitCode, 0u) << fixture::ReadFileBytes(transcript);

    Names aside = fixture::NamesIn(TargetDir(), "docs.~kw*");
    ASSERT_EQ(aside.size(), 1u) << fixture::ReadFileBytes(transcript);
    const std::string kept = TargetDir() + aside[0] + "\\";
    EXPECT_EQ(FilesWithBytes(kept), (Names{"deep\\", "deep\\mine.txt = the user's own"}))
        << "the old version's a.txt went, the user's file stayed";
    EXPECT_EQ(fixture::ReadFileBytes(TargetDir() + "docs"), install::SourceBytes(Shapes("Lab 2.0", false),
                                                                                 Shapes("Lab 2.0", false).Entries[2]));
    EXPECT_NE(fixture::ReadFileBytes(transcript).find("holds files the logs do not list, which stay there: " +
                                                      TargetDir() + aside[0]),
              std::string::npos)
        << fixture::ReadFileBytes(transcript);
}

// ---------------------------------------------------------------- what the kit did not make

// The installed Install.log lies in the product folder, where it may have
// been edited; the product's entry, which only those who may remove the
// installation write, tells what the install made. An edited log never
// makes a removal take more than that.
void EditInstalledLog(const std::string& folder, const Product& edited) {
    fixture::WriteFileBytes(folder + "Install.log", install::LogOf(edited));
}

// Installed into C:\Apps\Lab U, where the administrator's C:\Apps was
// there before: a FolderName edited to "Apps\Lab U" would claim it.
TEST(EditedLog, AFolderNameReachingAboveTheDestinationTakesNoParent) {
    fixture::MakeFolder("C:\\Apps");
    Product product = Version1();
    product.FolderLine = "C:\\PROGRAMME\\Lab U";
    install::MakeDistribution(One, product);
    install::InstallerRun run = install::RunInteractive(One, false, false, "C:\\Apps\\Lab U");
    ASSERT_EQ(run.ExitCode, 0u) << install::DescribeBoxes(run);
    const std::string key = std::string(UninstallKey) + "\\Lab U";
    EXPECT_EQ(bench::ReadRegDword(HKEY_LOCAL_MACHINE, key, "FoldersMade"), 1u) << "C:\\Apps was there";
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, key, "GroupMade"), "Lab");

    Product edited = product;
    edited.FolderLine = "C:\\PROGRAMME\\Apps\\Lab U";
    EditInstalledLog("C:\\Apps\\Lab U\\", edited);
    EXPECT_EQ(bench::Run(*bench::ReadRegString(HKEY_LOCAL_MACHINE, key, "QuietUninstallString")), 0u);
    EXPECT_FALSE(fixture::IsFolder("C:\\Apps\\Lab U"));
    EXPECT_TRUE(fixture::IsFolder("C:\\Apps")) << "the administrator's folder stays";
}

// A group name edited to name the user's own empty folder in the Start
// menu: neither the uninstall nor an upgrade takes that folder.
void ExpectTheUsersGroupFolderStays(bool upgrade) {
    const std::string mine = install::ProgramsFolder() + "Mine";
    fixture::MakeFolder(mine);
    Install(One, Version1());
    Product edited = Version1();
    edited.Group = "Mine";
    EditInstalledLog(TargetDir(), edited);
    if (upgrade) {
        Install(Two, Version2());
        EXPECT_TRUE(fixture::IsFolder(install::ProgramsFolder() + "Lab Two"));
    } else {
        EXPECT_EQ(bench::Run(QuietCommand()), 0u);
        EXPECT_FALSE(fixture::IsFolder(TargetDir()));
    }
    EXPECT_TRUE(fixture::IsFolder(mine)) << "the user's folder stays";
}

TEST(EditedLog, AGroupNamingTheUsersEmptyFolderStaysThroughTheUninstall) {
    ExpectTheUsersGroupFolderStays(false);
}

TEST(EditedLog, AGroupNamingTheUsersEmptyFolderStaysThroughAnUpgrade) {
    ExpectTheUsersGroupFolderStays(true);
}

// Another product's uninstaller, orphaned in the Windows folder (its entry
// is gone): an old log whose DEINST! entry is edited to name it does not
// make the upgrade delete it, for no entry of this product started it.
TEST(EditedLog, ADeinstEntryNamingAnotherProductsUninstallerLeavesIt) {
    const std::string other = install::WindowsFolder() + "uninst-other.exe";
    fixture::WriteFileBytes(other, install::ProgramBytes("uninst.exe"));
    Install(One, Version1());
    Product edited = Version1();
    for (Entry& entry : edited.Entries)
        if (entry.Label == "DEINST!") entry.FileName = "uninst-other.exe";
    EditInstalledLog(TargetDir(), edited);

    Install(Two, Version2());
    EXPECT_EQ(fixture::ReadFileBytes(other), install::ProgramBytes("uninst.exe"));
    EXPECT_TRUE(bench::FileExists(install::WindowsFolder() + "uninst-lab.exe"));
    EXPECT_EQ(FilesWithBytes(TargetDir()), ExpectedFiles(Version2()));
}

// The same forged entry where the machine-wide installation is listed under
// another name (so that no install is refused beside it): the per-user
// install goes ahead for the user and takes nothing of the folder a
// machine-wide entry claims.
TEST(PerUserRun, AForgedEntryNamingAFolderAMachineEntryClaimsTakesNothingOfIt) {
    Install(One, Version1());
    const std::string windows = install::WindowsFolder();
    const std::string lab = std::string(UninstallKey) + "\\Lab";
    HKEY source;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, lab.c_str(), 0, KEY_READ, &source), ERROR_SUCCESS);
    HKEY copy;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (lab + " Copy").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &copy,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCopyTreeA(source, nullptr, copy), ERROR_SUCCESS);
    RegCloseKey(source);
    RegCloseKey(copy);
    ASSERT_TRUE(bench::DeleteRegKey(HKEY_LOCAL_MACHINE, lab));
    bench::WriteRegString(HKEY_CURRENT_USER, lab, "DisplayName", "Lab");
    bench::WriteRegString(HKEY_CURRENT_USER, lab, "UninstallString",
                          "\"" + windows + "uninst-lab.exe\" \"" + TargetDir() + "\"");
    bench::WriteRegString(HKEY_CURRENT_USER, lab, "InstallLocation", TargetDir());
    const Names before = FilesWithBytes(TargetDir());

    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, install::CurrentVersionKey);
    install::MakeDistribution(Two, Version1());
    const std::string transcript = "C:\\CD-ROM\\per-user.txt";
    bench::Process setup = install::StartInstaller(Two, "-silent -noboxes -log " + transcript);
    install::InstallerRun run = install::WatchToEnd(setup);
    EXPECT_EQ(run.ExitCode, 0u) << fixture::ReadFileBytes(transcript);
    const std::string userDir =
        bench::ReadRegString(HKEY_CURRENT_USER, "Volatile Environment", "APPDATA").value() + "\\Lab\\";
    EXPECT_TRUE(bench::FileExists(userDir + "bin\\lab.exe")) << "installed for the user";
    EXPECT_EQ(FilesWithBytes(TargetDir()), before);
    EXPECT_TRUE(bench::FileExists(windows + "uninst-lab.exe"));
    EXPECT_NE(fixture::ReadFileBytes(transcript).find("not removed: " + TargetDir() +
                                                      ": the per-user entry names a folder a machine-wide entry claims"),
              std::string::npos)
        << fixture::ReadFileBytes(transcript);
}

// A per-user entry is the user's to write. One that names the folder of a
// machine-wide installation of the product makes neither a per-user install
// (refused beside the machine-wide installation of the same product) nor
// the uninstaller started through it, without an administrator's rights,
// take anything of that installation: its files, shortcuts, uninstaller and
// entry stay.
TEST(PerUserRun, AForgedEntryNamingAMachineInstallationTakesNothingOfIt) {
    Install(One, Version1());
    const std::string windows = install::WindowsFolder();
    const std::string key = std::string(UninstallKey) + "\\Lab";
    bench::WriteRegString(HKEY_CURRENT_USER, key, "DisplayName", "Lab");
    bench::WriteRegString(HKEY_CURRENT_USER, key, "UninstallString",
                          "\"" + windows + "uninst-lab.exe\" \"" + TargetDir() + "\"");
    bench::WriteRegString(HKEY_CURRENT_USER, key, "InstallLocation", TargetDir());
    const Names machineEntries = uninstall::RegistryTreeOf(HKEY_LOCAL_MACHINE, UninstallKey);
    const std::string group = install::ProgramsFolder() + "Lab\\";
    const std::string desktop = install::DesktopFolder();
    auto expectTheMachineInstallation = [&] {
        EXPECT_EQ(FilesWithBytes(TargetDir()), ExpectedFiles(Version1()));
        install::ExpectShortcut(group + "Lab 1.0.lnk", TargetDir() + "bin\\lab.exe", TargetDir());
        install::ExpectShortcut(group + "Leia-me.lnk", TargetDir() + "readme.txt", TargetDir());
        install::ExpectShortcut(desktop + "Lab 1.0.lnk", TargetDir() + "bin\\lab.exe", TargetDir());
        EXPECT_EQ(fixture::ReadFileBytes(windows + "uninst-lab.exe"), install::ProgramBytes("uninst.exe"));
        EXPECT_EQ(uninstall::RegistryTreeOf(HKEY_LOCAL_MACHINE, UninstallKey), machineEntries);
    };

    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, install::CurrentVersionKey);
    install::MakeDistribution(Two, Version1());
    const std::string transcript = "C:\\CD-ROM\\per-user.txt";
    bench::Process setup = install::StartInstaller(Two, "-silent -noboxes -log " + transcript);
    install::InstallerRun run = install::WatchToEnd(setup);
    EXPECT_EQ(run.ExitCode, 1u) << fixture::ReadFileBytes(transcript);
    const std::string userDir =
        bench::ReadRegString(HKEY_CURRENT_USER, "Volatile Environment", "APPDATA").value() + "\\Lab\\";
    EXPECT_FALSE(bench::FileExists(userDir + "bin\\lab.exe")) << "refused beside the machine-wide installation";
    expectTheMachineInstallation();
    EXPECT_NE(fixture::ReadFileBytes(transcript).find("refused: the product is installed for all users of the machine in " +
                                                      TargetDir()),
              std::string::npos)
        << fixture::ReadFileBytes(transcript);

    // A per-user copy of the uninstaller (as an earlier per-user install of
    // the product would have left it), started on the machine-wide folder as
    // a forged entry would start it.
    fixture::MakeFolder(userDir);
    ASSERT_TRUE(CopyFileA((install::WindowsFolder() + "uninst-lab.exe").c_str(), (userDir + "uninst-lab.exe").c_str(),
                          FALSE));
    const std::string uninstallTranscript = "C:\\CD-ROM\\per-user-uninstall.txt";
    EXPECT_EQ(bench::Run("\"" + userDir + "uninst-lab.exe\" \"" + TargetDir() + "\" -silent -noboxes -log " +
                         uninstallTranscript),
              1u);
    expectTheMachineInstallation();
    EXPECT_NE(fixture::ReadFileBytes(uninstallTranscript).find("not removed: " + TargetDir()), std::string::npos)
        << fixture::ReadFileBytes(uninstallTranscript);

    // Interactive, one message says why, before any window of its own.
    fixture::Outcome shown = fixture::RunUntilExit("\"" + userDir + "uninst-lab.exe\" \"" + TargetDir() + "\"", "C:\\");
    ASSERT_TRUE(shown.box.has_value());
    EXPECT_EQ(shown.box->caption, "A deinstala\xE7\xE3o n\xE3o pode ser efectuada!");
    EXPECT_EQ(shown.box->text, "A pasta " + TargetDir() +
                                   " pertence a uma instala\xE7\xE3o para todos os utilizadores. A deinstala\xE7\xE3o "
                                   "n\xE3o pode ser efectuada!");
    EXPECT_EQ(shown.otherWindows, 0);
    EXPECT_EQ(shown.exitCode, 0u);
    expectTheMachineInstallation();
}

// ---------------------------------------------------------------- failures

// A file missing from the distribution fails its copy midway: the machine
// holds version 1, whole, byte for byte.
TEST(Rollback, AFailedCopyPutsTheOldVersionBack) {
    for (bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        Install(One, Version1());
        const Names before = InstalledState();
        Product broken = Version2();
        broken.Entries.insert(broken.Entries.begin() + 3, Entry{"zz\\missing.txt", "NEIN!", "", false});
        install::MakeDistribution(Two, broken);

        install::InstallerRun run = silent ? install::RunSilent(Two) : install::RunInteractive(Two, true, false);
        EXPECT_EQ(InstalledState(), before);
        EXPECT_FALSE(fixture::IsFolder(install::WindowsFolder() + "Kestrow")) << "no journal is left";
        ASSERT_EQ(run.Boxes.size(), silent ? 1u : 2u) << install::DescribeBoxes(run);
        EXPECT_NE(run.Boxes[0].Info.text.find("Erro ao copiar o ficheiro"), std::string::npos);
        if (silent) {
            EXPECT_EQ(run.ExitCode, 1u) << "nothing installed";
        } else {
            EXPECT_EQ(run.Boxes[1].Info.caption, "A instala\xE7\xE3o falhou");
            EXPECT_EQ(run.Boxes[1].Info.text, "A instala\xE7\xE3o falhou. Nada foi alterado.");
        }
        ASSERT_EQ(bench::Run(QuietCommand()), 0u);
    }
}

// An upgrade that changes a file into a folder, a folder into a file and
// the letter case of a name, and then fails: the machine holds version 1,
// byte for byte and every name spelt as it was.
TEST(Rollback, ATypeChangeAndACaseOnlyRenamePutBackExactly) {
    Install(One, Shapes("Lab 1.0", true));
    fixture::WriteFileBytes(TargetDir() + "docs\\deep\\mine.txt", "the user's own");
    const Names before = InstalledState();
    Product broken = Shapes("Lab 2.0", false);
    broken.Entries[3].FileName = "README.txt";
    broken.Entries.insert(broken.Entries.end() - 2, Entry{"zz\\missing.txt", "NEIN!", "", false});
    install::MakeDistribution(Two, broken);

    install::InstallerRun run = install::RunSilent(Two);
    EXPECT_EQ(run.ExitCode, 1u) << install::DescribeBoxes(run);
    EXPECT_EQ(InstalledState(), before);
    EXPECT_EQ(fixture::NamesIn(TargetDir(), "*.txt"), Names{"readme.txt"}) << "spelt as version 1 spelt it";
    EXPECT_FALSE(fixture::IsFolder(install::WindowsFolder() + "Kestrow")) << "no journal is left";
}

// A first install that fails leaves nothing at all.
TEST(Rollback, AFailedFirstInstallLeavesNothing) {
    Product broken = Version1();
    broken.Entries.insert(broken.Entries.begin() + 2, Entry{"missing.txt", "NEIN!", "", false});
    install::MakeDistribution(One, broken);
    const Names before = InstalledState();
    install::InstallerRun run = install::RunSilent(One);
    EXPECT_EQ(run.ExitCode, 1u);
    EXPECT_EQ(InstalledState(), before);
    EXPECT_FALSE(fixture::IsFolder(TargetDir()));
}

// A file held open by a running program: nothing changes; interactive, the
// user closes it and tries again.
TEST(CheckBeforeChanging, AFileInUseStopsTheInstallBeforeAnyChange) {
    Install(One, Version1());
    const Names before = InstalledState();
    install::MakeDistribution(Two, Version2());
    HANDLE held = CreateFileA((TargetDir() + "bin\\lab.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    bench::Process silent = install::StartInstaller(Two, "-silent -noboxes");
    EXPECT_EQ(silent.WaitForExitCode(), 3u);
    EXPECT_EQ(InstalledState(), before);

    install::InstallerRun run = install::RunInteractive(Two, true, false, nullptr, [&](const install::SeenBox& box) {
        if (box.Info.caption == "Ficheiro em utiliza\xE7\xE3o") CloseHandle(held);
    });
    ASSERT_GE(run.Boxes.size(), 1u);
    EXPECT_EQ(run.Boxes[0].Info.caption, "Ficheiro em utiliza\xE7\xE3o");
    EXPECT_NE(run.Boxes[0].Info.text.find("bin\\lab.exe"), std::string::npos) << run.Boxes[0].Info.text;
    // The box's first button is "Retry": the install goes on once the file is free.
    EXPECT_EQ(FilesWithBytes(TargetDir()), ExpectedFiles(Version2())) << install::DescribeBoxes(run);
}

// The installer killed after some of its copies: the next run of the
// installer, or the uninstaller, puts the old version back first.
TEST(Rollback, AKilledRunIsPutBackByTheNextRun) {
    for (bool thenUninstall : {false, true}) {
        SCOPED_TRACE(thenUninstall ? "then the uninstaller" : "then the installer again");
        Install(One, Version1());
        const Names before = InstalledState();
        Product big = Version2();
        for (int i = 0; i < 60; ++i)
            big.Entries.insert(big.Entries.begin() + 1,
                               Entry{"big\\part" + std::to_string(i) + ".dat", "NEIN!",
                                     install::PatternBytes(512 * 1024, static_cast<unsigned>(i))});
        install::MakeDistribution(Two, big);
        const std::string transcript = "C:\\CD-ROM\\killed.txt";
        DeleteFileA(transcript.c_str());
        bench::Process setup = install::StartInstaller(Two, "-silent -noboxes -log " + transcript);
        for (int i = 0; i < 400; ++i) {
            std::string lines = bench::FileExists(transcript) ? fixture::ReadFileBytes(transcript) : "";
            size_t copies = 0;
            for (size_t at = lines.find("copied: "); at != std::string::npos; at = lines.find("copied: ", at + 1)) ++copies;
            if (copies >= 5) break;
            Sleep(10);
        }
        setup.Kill();
        ASSERT_EQ(fixture::NamesIn(install::WindowsFolder() + "Kestrow\\", "*.journal").size(), 1u)
            << fixture::ReadFileBytes(transcript);

        if (thenUninstall) {
            EXPECT_EQ(bench::Run(QuietCommand()), 0u);
            EXPECT_FALSE(fixture::IsFolder(TargetDir()));
            EXPECT_FALSE(fixture::IsFolder(install::ProgramsFolder() + "Lab"));
        } else {
            install::MakeDistribution(One, Version1());
            install::InstallerRun again = install::RunSilent(One);
            EXPECT_EQ(again.ExitCode, 0u) << install::DescribeBoxes(again);
            EXPECT_EQ(InstalledState(), before);
            ASSERT_EQ(bench::Run(QuietCommand()), 0u);
        }
    }
}

}  // namespace
