// The install's journal as an attacker meets it: planted in the product
// folder, forged in the kit's own folder, linked at its name, appended to
// while a run holds it. None of it may make either program touch anything
// outside the product; a real journal of a killed run is still carried out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <aclapi.h>
#include <sddl.h>

#include "common/win/journal_win.h"
#include "driver.h"
#include "install_fixture.h"
#include "uninstall_fixture.h"
#include "wine_fixture.h"

namespace {

using Names = std::vector<std::string>;
using install::Entry;
using install::Product;

constexpr char UninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char CanaryKey[] = "SOFTWARE\\Canary";
const char Distribution[] = "C:\\CD-ROM\\Lab";

Product Lab() {
    Product product;
    product.Name = "Lab 1.0";
    product.FolderLine = "C:\\PROGRAMME\\Lab";
    product.Group = "Lab";
    product.Entries = {
        {"bin\\lab.exe", "Lab 1.0", "lab version 1"},
        {"readme.txt", "Leia-me", "version 1"},
        {"uninst-lab.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    return product;
}

std::string TargetDir() {
    return install::ProgramFilesFolder() + "Lab\\";
}

std::string KitFolder() {
    return install::WindowsFolder() + "Kestrow\\";
}

// Where a machine-wide run keeps the journal of `productFolder`.
std::string JournalOf(const std::string& productFolder) {
    wchar_t wide[WidePathCapacity];
    MultiByteToWideChar(CP_ACP, 0, productFolder.c_str(), -1, wide, WidePathCapacity);
    wchar_t name[WidePathCapacity];
    JournalNameFor(wide, name);
    std::string narrow;
    for (const wchar_t* c = name; *c != L'\0'; ++c) narrow += static_cast<char>(*c);
    return KitFolder() + narrow;
}

std::string Canary() {
    return install::WindowsFolder() + "canary.ini";
}

// What lies outside the product and must never change: a file in the
// Windows folder, a key of another program, the logon's Run key.
struct Outside {
    std::string CanaryBytes;
    std::optional<std::string> CanaryValue;
    DWORD RunValues;
};

Outside PlantOutside() {
    fixture::WriteFileBytes(Canary(), "the system's own");
    HKEY key;
    EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, CanaryKey, &key), ERROR_SUCCESS);
    RegSetValueExA(key, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>("canary"), 7);
    RegCloseKey(key);
    return {fixture::ReadFileBytes(Canary()), bench::ReadRegString(HKEY_LOCAL_MACHINE, CanaryKey, "DisplayName"),
            fixture::RegValueCount(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run")};
}

void ExpectOutsideUnchanged(const Outside& before) {
    ASSERT_TRUE(bench::FileExists(Canary()));
    EXPECT_EQ(fixture::ReadFileBytes(Canary()), before.CanaryBytes);
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, CanaryKey, "DisplayName"), before.CanaryValue);
    EXPECT_EQ(fixture::RegValueCount(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
              before.RunValues);
}

// The product folder's files and the entry: what a carried-out journal of
// the product itself would change.
Names ProductState() {
    Names state = uninstall::TreeOf(TargetDir());
    for (const std::string& line : uninstall::RegistryTreeOf(HKEY_LOCAL_MACHINE, std::string(UninstallKey) + "\\Lab")) {
        state.push_back("entry " + line);
    }
    state.push_back(bench::FileExists(install::WindowsFolder() + "uninst-lab.exe") ? "uninstaller" : "no uninstaller");
    return state;
}

std::string QuietCommand() {
    std::optional<std::string> command =
        bench::ReadRegString(HKEY_LOCAL_MACHINE, std::string(UninstallKey) + "\\Lab", "QuietUninstallString");
    if (!command) throw bench::Error("no QuietUninstallString for Lab");
    return *command;
}

void InstallLab() {
    install::MakeDistribution(Distribution, Lab());
    install::InstallerRun run = install::RunSilent(Distribution);
    ASSERT_EQ(run.ExitCode, 0u) << install::DescribeBoxes(run);
}

std::string Header() {
    return "KESTROW-JOURNAL 2\r\n";
}

// A record of the product's own, the kind a real journal holds.
std::string OwnRecord() {
    return "new " + TargetDir() + "bin\\lab.exe\r\n";
}

// The SIDs an access list grants something, with whether it grants writing.
std::vector<std::pair<std::string, bool>> GrantsOf(const std::string& folder, bool& isProtected) {
    std::vector<std::pair<std::string, bool>> grants;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                                    nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    isProtected = (control & SE_DACL_PROTECTED) != 0;
    const DWORD writing = FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                          GENERIC_ALL | FILE_DELETE_CHILD;
    for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(acl, i, reinterpret_cast<void**>(&header)) || header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        char* sid = nullptr;
        if (!ConvertSidToStringSidA(&ace->SidStart, &sid)) continue;
        grants.emplace_back(sid, (ace->Mask & writing) != 0);
        LocalFree(sid);
    }
    LocalFree(descriptor);
    return grants;
}

// The folder's access list lets only the system and the administrators
// write, and inherits nothing from the Windows folder. Wine 8.0 keeps no
// list given to CreateDirectory, only the Unix permissions derived from it:
// there the folder grants Everyone nothing, where one made beside it without
// a list grants Everyone read access.
void ExpectOnlyAdministratorsWrite(const std::string& folder) {
    bool isProtected = false;
    const auto grants = GrantsOf(folder, isProtected);
    bool kept = false;
    for (const auto& grant : grants) kept = kept || grant.first == "S-1-5-32-544";
    if (kept) {
        EXPECT_TRUE(isProtected) << folder << " inherits from the Windows folder";
        for (const auto& grant : grants) {
            if (grant.first != "S-1-5-32-544" && grant.first != "S-1-5-18") {
                EXPECT_FALSE(grant.second) << grant.first << " may write " << folder;
            }
        }
        return;
    }
    const std::string sibling = install::WindowsFolder() + "Made by the test";
    ASSERT_TRUE(CreateDirectoryA(sibling.c_str(), nullptr));
    bool unused = false;
    bool siblingEveryone = false;
    for (const auto& grant : GrantsOf(sibling, unused)) siblingEveryone = siblingEveryone || grant.first == "S-1-1-0";
    ASSERT_TRUE(siblingEveryone) << "Wine no longer grants Everyone access to a folder made without a list";
    for (const auto& grant : grants) EXPECT_NE(grant.first, "S-1-1-0") << folder << " grants Everyone access";
    RemoveDirectoryA(sibling.c_str());
}

// ---------------------------------------------------------------- where it lives

// Earlier versions kept the journal in the product folder, which a user may
// own: one found there is never carried out, by either program.
TEST(Journal, OneInTheProductFolderIsNeverCarriedOut) {
    InstallLab();
    const Outside outside = PlantOutside();
    const std::string planted = TargetDir() + "Install.journal";
    fixture::WriteFileBytes(planted, "KESTROW-JOURNAL 1\r\nnew " + Canary() + "\r\nfolder " + TargetDir() + "bin\r\n");
    fixture::WriteFileBytes(TargetDir() + "bin\\extra.txt", "keeps bin from going empty");

    const std::string transcript = "C:\\setup-log.txt";
    bench::Process setup = install::StartInstaller(Distribution, "-silent -noboxes -log " + transcript);
    EXPECT_EQ(setup.WaitForExitCode(), 0u);
    ExpectOutsideUnchanged(outside);
    EXPECT_NE(fixture::ReadFileBytes(transcript).find("a journal in the product folder"), std::string::npos)
        << fixture::ReadFileBytes(transcript);
    EXPECT_TRUE(bench::FileExists(planted)) << "left as it is";

    EXPECT_EQ(bench::Run(QuietCommand()), 0u);
    ExpectOutsideUnchanged(outside);
    EXPECT_TRUE(bench::FileExists(planted));
}

// A run that ends well leaves no journal and no folder of the kit's behind;
// one that is killed leaves it in the kit's folder, not the product's.
TEST(Journal, LivesInTheKitsFolderOnlyWhileARunLasts) {
    InstallLab();
    EXPECT_FALSE(fixture::IsFolder(KitFolder()));
    EXPECT_FALSE(bench::FileExists(TargetDir() + "Install.journal"));
}

// Every spelling of one folder names one journal; other folders other ones.
TEST(Journal, IsNamedForItsFolderInAnySpelling) {
    auto nameOf = [](const wchar_t* folder) {
        wchar_t name[WidePathCapacity];
        JournalNameFor(folder, name);
        return std::wstring(name);
    };
    const std::wstring name = nameOf(L"C:\\Program Files\\Lab \x00D3timo\\");
    ASSERT_EQ(name.size(), 24u);
    EXPECT_EQ(name.substr(16), L".journal");
    EXPECT_EQ(name.find_first_not_of(L"0123456789abcdef"), 16u);
    EXPECT_EQ(nameOf(L"c:\\PROGRAM FILES\\lab \x00F3TIMO\\"), name);
    EXPECT_NE(nameOf(L"C:\\Program Files\\Lab\\"), name);
    EXPECT_NE(nameOf(L"C:\\Program Files\\Lab Otimo\\"), name);
}

// ---------------------------------------------------------------- forged journals

struct Forgery {
    const char* What;
    std::string Body;  // after the header
};

std::vector<Forgery> Forgeries() {
    const std::string key = std::string(UninstallKey) + "\\Lab";
    const std::string runKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    return {
        {"a file outside", OwnRecord() + "new " + Canary() + "\r\n"},
        {"a file outside, with slashes", OwnRecord() + "new " + TargetDir() + "bin/../../../windows/canary.ini\r\n"},
        {"a file outside, with dots", OwnRecord() + "new " + TargetDir() + "..\\..\\windows\\canary.ini\r\n"},
        {"a file outside, as a long path", OwnRecord() + "new \\\\?\\" + Canary() + "\r\n"},
        {"an outside file swapped in", "aside " + TargetDir() + "readme.txt|" + Canary() + "\r\n"},
        {"an outside file put aside",
         "aside " + Canary() + "|" + Canary() + ".~kw00000001\r\n"},
        {"another key deleted", OwnRecord() + "noentry HKLM|" + CanaryKey + "\r\n"},
        {"another product's entry deleted", "noentry HKLM|" + std::string(UninstallKey) + "\\Other\r\n"},
        {"the Run key written", "entry HKLM|" + runKey + "\r\ntext Canary|C:\\evil.exe\r\n"},
        {"a value the kit never writes",
         "entry HKLM|" + key + "\r\ntext Debugger|C:\\evil.exe\r\n"},
        {"a NUL in a record", OwnRecord() + "new " + Canary() + std::string(1, '\0') + "\\x\r\n"},
        {"a bare CR", OwnRecord() + "new " + TargetDir() + "x\rnew " + Canary() + "\r\n"},
        {"an unknown record", OwnRecord() + "delete " + Canary() + "\r\n"},
        {"an empty folder outside", "folder " + install::WindowsFolder() + "Canary Folder\r\n"},
    };
}

// A journal in the kit's folder that names one thing outside the product is
// refused whole by both programs: nothing of it is carried out, nothing
// else is done, the silent run ends with 6 and the journal stays.
TEST(Journal, AForgedJournalIsRefusedWhole) {
    InstallLab();
    const Outside outside = PlantOutside();
    fixture::MakeFolder(install::WindowsFolder() + "Canary Folder");
    const Names installed = ProductState();
    const std::string journal = JournalOf(TargetDir());
    fixture::MakeFolder(KitFolder());
    for (const Forgery& forgery : Forgeries()) {
        SCOPED_TRACE(forgery.What);
        fixture::WriteFileBytes(journal, Header() + forgery.Body);
        const std::string transcript = "C:\\forged-log.txt";
        DeleteFileA(transcript.c_str());
        bench::Process setup = install::StartInstaller(Distribution, "-silent -noboxes -log " + transcript);
        EXPECT_EQ(setup.WaitForExitCode(), 6u);
        EXPECT_NE(fixture::ReadFileBytes(transcript).find("refused, nothing of it is carried out"), std::string::npos)
            << fixture::ReadFileBytes(transcript);
        EXPECT_EQ(bench::Run(QuietCommand() + " -noboxes"), 6u);
        ExpectOutsideUnchanged(outside);
        EXPECT_TRUE(fixture::IsFolder(install::WindowsFolder() + "Canary Folder"));
        EXPECT_EQ(ProductState(), installed);
        EXPECT_TRUE(bench::FileExists(journal)) << "left for an administrator";
    }
    // The interactive installer says so, and changes nothing either.
    fixture::WriteFileBytes(journal, Header() + Forgeries()[0].Body);
    install::InstallerRun run = install::RunInteractive(Distribution, true, false);
    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.text,
              "Uma instala\xE7\xE3o anterior nesta pasta foi interrompida e o seu registo n\xE3o p\xF4"
              "de ser verificado. Nada foi alterado.");
    EXPECT_EQ(run.ExitCode, 0u);
    ExpectOutsideUnchanged(outside);
    EXPECT_EQ(ProductState(), installed);
    // Once it is gone, both programs work again.
    ASSERT_TRUE(DeleteFileA(journal.c_str()));
    EXPECT_EQ(bench::Run(QuietCommand()), 0u);
    ExpectOutsideUnchanged(outside);
    EXPECT_FALSE(fixture::IsFolder(TargetDir()));
}

// The uninstaller carries out no journal for a folder whose log does not
// load: it decides first what it may remove, and with which rights.
TEST(Journal, NoJournalIsCarriedOutForAFolderWithoutALog) {
    InstallLab();
    const Outside outside = PlantOutside();
    const std::string journal = JournalOf(TargetDir());
    fixture::MakeFolder(KitFolder());
    const std::string body = Header() + "new " + TargetDir() + "readme.txt\r\n";
    fixture::WriteFileBytes(journal, body);
    ASSERT_TRUE(DeleteFileA((TargetDir() + "Install.log").c_str()));
    EXPECT_EQ(bench::Run(QuietCommand() + " -noboxes"), 1u);
    EXPECT_TRUE(bench::FileExists(TargetDir() + "readme.txt"));
    EXPECT_EQ(fixture::ReadFileBytes(journal), body);
    ExpectOutsideUnchanged(outside);
}

// ---------------------------------------------------------------- the file itself

// A hard link or a symbolic link at the journal's name is never written
// through, nor read as a journal: it is refused, and nothing changes.
TEST(Journal, ALinkAtItsNameIsNeverWrittenThrough) {
    for (bool hard : {true, false}) {
        SCOPED_TRACE(hard ? "a hard link" : "a symbolic link");
        const Outside outside = PlantOutside();
        fixture::MakeFolder(KitFolder());
        const std::string journal = JournalOf(TargetDir());
        if (hard) {
            ASSERT_TRUE(CreateHardLinkA(journal.c_str(), Canary().c_str(), nullptr));
        } else {
            fixture::MakeLink(journal, Canary());
        }
        install::MakeDistribution(Distribution, Lab());
        install::InstallerRun run = install::RunSilent(Distribution);
        EXPECT_EQ(run.ExitCode, 6u) << install::DescribeBoxes(run);
        ExpectOutsideUnchanged(outside);
        EXPECT_FALSE(fixture::IsFolder(TargetDir()));
        // Wine deletes a symbolic link's target: only the hard link goes by name.
        if (hard) ASSERT_TRUE(DeleteFileA(journal.c_str()));
    }
}

// While a run lasts it holds its journal: nobody can add a record to it,
// replace it or delete it.
TEST(Journal, TheLiveJournalCanNeitherBeAppendedToNorReplaced) {
    const Outside outside = PlantOutside();
    Product big = Lab();
    for (int i = 0; i < 60; ++i) {
        big.Entries.insert(big.Entries.begin() + 1,
                           Entry{"big\\part" + std::to_string(i) + ".dat", "NEIN!",
                                 install::PatternBytes(512 * 1024, static_cast<unsigned>(i))});
    }
    install::MakeDistribution(Distribution, big);
    const std::string journal = JournalOf(TargetDir());
    bench::Process setup = install::StartInstaller(Distribution, "-silent -noboxes");
    for (int i = 0; i < 1000 && !bench::FileExists(journal); ++i) Sleep(5);
    ASSERT_TRUE(bench::FileExists(journal));
    HANDLE append = CreateFileA(journal.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD error = GetLastError();
    if (append != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        std::string forged = "new " + Canary() + "\r\n";
        WriteFile(append, forged.data(), static_cast<DWORD>(forged.size()), &written, nullptr);
        CloseHandle(append);
    }
    ExpectOnlyAdministratorsWrite(KitFolder());
    EXPECT_EQ(append, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileExA(Canary().c_str(), journal.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(DeleteFileA(journal.c_str()));
    EXPECT_EQ(setup.WaitForExitCode(), 0u);
    ExpectOutsideUnchanged(outside);
    EXPECT_FALSE(bench::FileExists(journal));
}

// ---------------------------------------------------------------- kills after the commit

// A product of many files, so that a run can be killed among them.
Product ManyFiles() {
    Product product = Lab();
    for (int i = 0; i < 150; ++i) {
        product.Entries.insert(product.Entries.begin() + 1,
                               Entry{"data\\d" + std::to_string(i % 7) + "\\f" + std::to_string(i) + ".txt", "NEIN!",
                                     "file " + std::to_string(i)});
    }
    return product;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// Starts the quiet uninstall and kills it once it has deleted `after` files;
// false when it ended before.
bool KillUninstallMidway(size_t after) {
    const std::string transcript = "C:\\uninstall-log.txt";
    DeleteFileA(transcript.c_str());
    bench::Process uninstall = bench::Process::Start(QuietCommand() + " -noboxes -log " + transcript);
    while (uninstall.IsRunning()) {
        std::string lines = bench::FileExists(transcript) ? fixture::ReadFileBytes(transcript) : "";
        if (Count(lines, "deleted: ") >= after) {
            uninstall.Kill();
            return true;
        }
    }
    return false;
}

// An uninstall killed while it removes is finished by the next run of the
// uninstaller or of the installer: nothing of the product is left, or the
// product whole, never a mix; nothing outside it changes.
TEST(Journal, AKilledUninstallIsFinishedByTheNextRun) {
    for (bool thenSetup : {false, true}) {
        SCOPED_TRACE(thenSetup ? "then the installer" : "then the uninstaller again");
        const Outside outside = PlantOutside();
        install::MakeDistribution(Distribution, ManyFiles());
        bool killed = false;
        for (int attempt = 0; attempt < 3 && !killed; ++attempt) {
            install::InstallerRun run = install::RunSilent(Distribution);
            ASSERT_EQ(run.ExitCode, 0u) << install::DescribeBoxes(run);
            const Names whole = ProductState();
            killed = KillUninstallMidway(40);
            if (!killed) continue;
            ASSERT_EQ(fixture::NamesIn(KitFolder(), "*.journal").size(), 1u);
            ASSERT_TRUE(bench::FileExists(TargetDir() + "Install.log")) << "the log goes last";
            if (thenSetup) {
                install::InstallerRun again = install::RunSilent(Distribution);
                EXPECT_EQ(again.ExitCode, 0u) << install::DescribeBoxes(again);
                EXPECT_EQ(ProductState(), whole);
                EXPECT_EQ(fixture::NamesIn(install::ProgramsFolder() + "Lab"), (Names{"Lab 1.0.lnk", "Leia-me.lnk"}));
                EXPECT_EQ(bench::Run(QuietCommand() + " -noboxes"), 0u);
            } else {
                EXPECT_EQ(bench::Run(QuietCommand() + " -noboxes"), 0u);
            }
            EXPECT_FALSE(fixture::IsFolder(TargetDir()));
            EXPECT_FALSE(fixture::IsFolder(install::ProgramsFolder() + "Lab"));
            EXPECT_EQ(fixture::NamesIn(install::DesktopFolder(), "*.lnk"), Names{});
            EXPECT_FALSE(bench::ReadRegString(HKEY_LOCAL_MACHINE, std::string(UninstallKey) + "\\Lab", "DisplayName"));
            EXPECT_FALSE(fixture::IsFolder(KitFolder()));
            ExpectOutsideUnchanged(outside);
        }
        EXPECT_TRUE(killed) << "the uninstall always ended before it could be killed";
    }
}

// An upgrade killed after it replaced the uninstaller, undone by that very
// uninstaller: its own file cannot be put back while it runs, so it stays
// and the old one goes; no set-aside file is left in the Windows folder.
TEST(Journal, ARollbackByTheUninstallerItReplacedLeavesNoAsideFile) {
    InstallLab();
    Product big = Lab();
    big.Name = "Lab 2.0";
    std::rotate(big.Entries.begin(), big.Entries.begin() + 2, big.Entries.begin() + 3);  // the uninstaller first
    for (int i = 0; i < 40; ++i) {
        big.Entries.insert(big.Entries.begin() + 1,
                           Entry{"big\\part" + std::to_string(i) + ".dat", "NEIN!",
                                 install::PatternBytes(512 * 1024, static_cast<unsigned>(i))});
    }
    install::MakeDistribution(Distribution, big);
    const std::string transcript = "C:\\killed.txt";
    bench::Process setup = install::StartInstaller(Distribution, "-silent -noboxes -log " + transcript);
    for (int i = 0; i < 1000 && Count(bench::FileExists(transcript) ? fixture::ReadFileBytes(transcript) : "",
                                       "copied: ") < 3;
         ++i) {
        Sleep(5);
    }
    setup.Kill();
    ASSERT_EQ(fixture::NamesIn(KitFolder(), "*.journal").size(), 1u) << fixture::ReadFileBytes(transcript);
    EXPECT_EQ(bench::Run(QuietCommand() + " -noboxes"), 0u);
    EXPECT_EQ(fixture::NamesIn(install::WindowsFolder(), "uninst-lab.exe.~kw*"), Names{});
    EXPECT_FALSE(fixture::IsFolder(TargetDir()));
}

// An upgrade killed while it removes what the old version had and the new
// one has not is finished by the next run of either program: the new
// version whole, nothing of the old one left, the old group gone with it.
TEST(Journal, AnUpgradeKilledWhileItRemovesIsFinishedByTheNextRun) {
    const char Newer[] = "C:\\CD-ROM\\Lab 2";
    Product v2 = Lab();
    v2.Name = "Lab 2.0";
    v2.Group = "Lab Two";
    install::MakeDistribution(Newer, v2);
    for (bool thenSetup : {true, false}) {
        SCOPED_TRACE(thenSetup ? "then the installer again" : "then the uninstaller");
        const Outside outside = PlantOutside();
        install::MakeDistribution(Distribution, ManyFiles());
        bool killed = false;
        for (int attempt = 0; attempt < 3 && !killed; ++attempt) {
            install::InstallerRun v1 = install::RunSilent(Distribution);
            ASSERT_EQ(v1.ExitCode, 0u) << install::DescribeBoxes(v1);
            const std::string transcript = "C:\\upgrade-log.txt";
            DeleteFileA(transcript.c_str());
            bench::Process setup = install::StartInstaller(Newer, "-silent -noboxes -log " + transcript);
            while (setup.IsRunning()) {
                if (Count(bench::FileExists(transcript) ? fixture::ReadFileBytes(transcript) : "", "deleted: ") >= 30) {
                    setup.Kill();
                    killed = true;
                }
            }
            if (!killed) {
                ASSERT_EQ(bench::Run(QuietCommand() + " -noboxes"), 0u);
                continue;
            }
            ASSERT_EQ(fixture::NamesIn(KitFolder(), "*.journal").size(), 1u) << fixture::ReadFileBytes(transcript);
            if (thenSetup) {
                install::InstallerRun again = install::RunSilent(Newer);
                EXPECT_EQ(again.ExitCode, 0u) << install::DescribeBoxes(again);
                EXPECT_EQ(uninstall::TreeOf(TargetDir()), (Names{"Install.log", "bin\\", "bin\\lab.exe", "readme.txt"}));
                EXPECT_FALSE(fixture::IsFolder(install::ProgramsFolder() + "Lab"));
                EXPECT_EQ(fixture::NamesIn(install::ProgramsFolder() + "Lab Two"),
                          (Names{"Lab 1.0.lnk", "Leia-me.lnk"}));
                EXPECT_EQ(fixture::NamesIn(install::WindowsFolder(), "*.~kw*"), Names{});
                EXPECT_EQ(fixture::NamesIn(TargetDir(), "*.~kw*"), Names{});
            }
            EXPECT_EQ(bench::Run(QuietCommand() + " -noboxes"), 0u);
            EXPECT_FALSE(fixture::IsFolder(TargetDir()));
            EXPECT_FALSE(fixture::IsFolder(install::ProgramsFolder() + "Lab"));
            EXPECT_FALSE(fixture::IsFolder(install::ProgramsFolder() + "Lab Two"));
            EXPECT_EQ(fixture::NamesIn(install::DesktopFolder(), "*.lnk"), Names{});
            EXPECT_FALSE(fixture::IsFolder(KitFolder()));
            ExpectOutsideUnchanged(outside);
        }
        EXPECT_TRUE(killed) << "the upgrade always ended before it could be killed";
    }
}

// Per user the uninstaller lies in the product folder: killed midway and
// started again from there, it finishes the uninstall, and its own file and
// the folder go once it has ended.
TEST(Journal, APerUserUninstallKilledMidwayIsFinishedFromTheProductFolder) {
    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, install::CurrentVersionKey);
    install::MakeDistribution(Distribution, ManyFiles());
    const std::string key = std::string(UninstallKey) + "\\Lab";
    const std::string transcript = "C:\\uninstall-log.txt";
    bool killed = false;
    for (int attempt = 0; attempt < 3 && !killed; ++attempt) {
        install::InstallerRun run = install::RunSilent(Distribution);
        ASSERT_EQ(run.ExitCode, 0u) << install::DescribeBoxes(run);
        const std::optional<std::string> quiet = bench::ReadRegString(HKEY_CURRENT_USER, key, "QuietUninstallString");
        const std::optional<std::string> folder = bench::ReadRegString(HKEY_CURRENT_USER, key, "InstallLocation");
        ASSERT_TRUE(quiet && folder);
        DeleteFileA(transcript.c_str());
        bench::Process uninstall = bench::Process::Start(*quiet + " -noboxes -log " + transcript);
        while (uninstall.IsRunning() && !killed) {
            if (Count(bench::FileExists(transcript) ? fixture::ReadFileBytes(transcript) : "", "deleted: ") >= 40) {
                uninstall.Kill();
                killed = true;
            }
        }
        if (!killed) continue;
        ASSERT_TRUE(bench::FileExists(*folder + "Install.log"));
        EXPECT_EQ(bench::Run(*quiet + " -noboxes"), 0u);
        for (int i = 0; i < 200 && fixture::IsFolder(*folder); ++i) Sleep(25);  // the copy removes it after the end
        EXPECT_FALSE(fixture::IsFolder(*folder)) << uninstall::TreeOf(*folder).size() << " left";
        EXPECT_FALSE(fixture::IsFolder(install::ProgramsFolder() + "Lab"));
        EXPECT_FALSE(bench::ReadRegString(HKEY_CURRENT_USER, key, "DisplayName"));
    }
    EXPECT_TRUE(killed) << "the uninstall always ended before it could be killed";
}

}  // namespace
