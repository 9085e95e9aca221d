// Shortcuts for all the machine's users, end to end: a machine-wide install
// with "-allusers" makes its group and desktop shortcuts in the all-users
// Start menu and desktop and records that in its entry; the uninstall and an
// upgrade take them from there, whatever the entry's value says only as far
// as the installer writes it; and one product installed both machine-wide
// and per user by one user, in either order, is refused the second time,
// leaving the first whole. (Wine runs nothing as the local system account:
// that branch of the decision is tested natively.)
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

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

const char One[] = "C:\\CD-ROM\\Lab 1";
const char Two[] = "C:\\CD-ROM\\Lab 2";
const char Transcript[] = "C:\\CD-ROM\\transcript.txt";
const char Key[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lab";
// "Laboratório": a group and a caption outside ASCII, Windows-1252 bytes.
const char Group[] = "Laborat\xF3rio";
const char Caption[] = "Edi\xE7\xE3o";

Product Lab(const std::string& version) {
    Product product;
    product.Name = "Lab " + version;
    product.FolderLine = "C:\\PROGRAMME\\Lab";
    product.Group = Group;
    product.Entries = {
        {"lab.exe", Caption, install::MarkerBytes()},
        {"readme.txt", "Leia-me", "version " + version},
        {"uninst-lab.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    return product;
}

std::string MachineDir() {
    return install::ProgramFilesFolder() + "Lab\\";
}

std::string UserDir() {
    return bench::ReadRegString(HKEY_CURRENT_USER, "Volatile Environment", "APPDATA").value() + "\\Lab\\";
}

std::string SpecialFolder(int csidl) {
    char path[MAX_PATH] = "";
    if (!SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE)) throw bench::Error("no special folder " + std::to_string(csidl));
    return std::string(path) + "\\";
}

// Where the shortcuts of each scope go.
struct ShortcutFolders {
    std::string Group;
    std::string Desktop;
};

ShortcutFolders AllUsers() {
    return {SpecialFolder(CSIDL_COMMON_PROGRAMS) + Group + "\\", SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY)};
}

ShortcutFolders TheUsers() {
    return {install::ProgramsFolder() + Group + "\\", install::DesktopFolder()};
}

std::wstring Wide(const std::string& ansi) {
    wchar_t wide[2 * MAX_PATH];
    int length = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide, 2 * MAX_PATH);
    return length > 0 ? std::wstring(wide) : std::wstring();
}

// The shortcut, read back through IShellLinkA and IShellLinkW.
void ExpectLink(const std::string& link, const std::string& target, const std::string& folder) {
    install::ExpectShortcut(link, target, folder);
    if (!bench::FileExists(link)) return;
    bench::Shortcut shortcut = bench::ReadShortcut(link);
    EXPECT_EQ(shortcut.wide.path, Wide(target)) << link;
    EXPECT_EQ(shortcut.wide.workingDirectory, Wide(folder)) << link;
}

// The product's shortcuts in one scope's folders, pointing into `targetDir`;
// a per-user install's group holds its "Uninstall.lnk" too.
void ExpectShortcutsIn(const ShortcutFolders& where, const std::string& targetDir, bool perUser = false) {
    SCOPED_TRACE("shortcuts in " + where.Group);
    Names group{std::string(Caption) + ".lnk", "Leia-me.lnk"};
    if (perUser) group.push_back("Uninstall.lnk");
    EXPECT_EQ(install::NamesIn(where.Group), group);
    if (perUser) ExpectLink(where.Group + "Uninstall.lnk", targetDir + "uninst-lab.exe", targetDir);
    ExpectLink(where.Group + Caption + ".lnk", targetDir + "lab.exe", targetDir);
    ExpectLink(where.Group + "Leia-me.lnk", targetDir + "readme.txt", targetDir);
    EXPECT_EQ(install::NamesIn(where.Desktop, "*.lnk"), Names{std::string(Caption) + ".lnk"});
    ExpectLink(where.Desktop + Caption + ".lnk", targetDir + "lab.exe", targetDir);
}

void ExpectNoShortcutsIn(const ShortcutFolders& where) {
    EXPECT_FALSE(fixture::IsFolder(where.Group)) << where.Group;
    EXPECT_EQ(install::NamesIn(where.Desktop, "*.lnk"), Names{}) << where.Desktop;
}

std::string TranscriptText() {
    return bench::FileExists(Transcript) ? fixture::ReadFileBytes(Transcript) : std::string();
}

DWORD Install(const char* distribution, const Product& product, const std::string& switches) {
    install::MakeDistribution(distribution, product);
    bench::Process setup =
        install::StartInstaller(distribution, "-silent -noboxes " + switches + " -log " + Transcript);
    install::InstallerRun run = install::WatchToEnd(setup);
    EXPECT_EQ(run.Boxes.size(), 0u) << install::DescribeBoxes(run);
    return run.ExitCode;
}

DWORD UninstallQuietly(HKEY root) {
    std::optional<std::string> quiet = bench::ReadRegString(root, Key, "QuietUninstallString");
    if (!quiet) throw bench::Error("no QuietUninstallString");
    return bench::Run(*quiet + " -log " + Transcript);
}

std::optional<std::string> RecordedScope() {
    std::optional<bench::RegValue> value = bench::ReadRegValue(HKEY_LOCAL_MACHINE, Key, "ShortcutScope");
    if (!value) return std::nullopt;
    return bench::ReadRegString(HKEY_LOCAL_MACHINE, Key, "ShortcutScope");
}

TEST(AllUsers, TheSwitchPutsTheShortcutsWhereEveryUserSeesThemAndTheUninstallTakesThemFromThere) {
    ASSERT_EQ(Install(One, Lab("1.0"), "-ALLUSERS"), 0u) << TranscriptText();

    ExpectShortcutsIn(AllUsers(), MachineDir());
    ExpectNoShortcutsIn(TheUsers());
    EXPECT_EQ(RecordedScope(), std::optional<std::string>("AllUsers"));
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, Key, "GroupMade"), std::optional<std::string>(Group));
    EXPECT_NE(TranscriptText().find("shortcuts for all users: the all-users Start menu and desktop"),
              std::string::npos)
        << TranscriptText();

    // A copy the user made on their own desktop is theirs: the uninstall
    // looks only where the install made the shortcuts.
    const std::string userCopy = TheUsers().Desktop + "Meu Lab.lnk";
    ASSERT_TRUE(CopyFileA((AllUsers().Desktop + Caption + ".lnk").c_str(), userCopy.c_str(), FALSE));

    EXPECT_EQ(UninstallQuietly(HKEY_LOCAL_MACHINE), 0u) << TranscriptText();
    ExpectNoShortcutsIn(AllUsers());
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, Key));
    EXPECT_FALSE(bench::FileExists(MachineDir() + "lab.exe"));
    EXPECT_TRUE(bench::FileExists(userCopy));
}

// Each run decides its own scope; the upgrade removes the old shortcuts
// from where the entry recorded them, the old group folder with them, and
// the uninstall after it finds the new ones.
TEST(AllUsers, AnUpgradeMovesTheShortcutsFromTheRecordedScopeToItsOwn) {
    const char Moved[] = "C:\\Apps\\Lab\\";
    struct Case {
        const char* Name;
        const char* First;
        const char* Second;
        bool AllUsersAfter;
        bool ToAnotherFolder;  // the second install's "-dir": the first installation is removed whole
    } cases[] = {
        {"UserToAllUsers", "", "-allusers", true, false},
        {"AllUsersToUser", "-allusers", "", false, false},
        {"AllUsersAgain", "-allusers", "-allusers", true, false},
        {"UserToAllUsersElsewhere", "", "-allusers -dir C:\\Apps\\Lab", true, true},
        {"AllUsersToUserElsewhere", "-allusers", "-dir C:\\Apps\\Lab", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(Install(One, Lab("1.0"), c.First), 0u) << TranscriptText();
        ASSERT_EQ(Install(Two, Lab("2.0"), c.Second), 0u) << TranscriptText();

        const std::string targetDir = c.ToAnotherFolder ? Moved : MachineDir();
        const ShortcutFolders now = c.AllUsersAfter ? AllUsers() : TheUsers();
        const ShortcutFolders other = c.AllUsersAfter ? TheUsers() : AllUsers();
        ExpectShortcutsIn(now, targetDir);
        ExpectNoShortcutsIn(other);
        EXPECT_EQ(fixture::ReadFileBytes(targetDir + "readme.txt"), "version 2.0");
        if (c.ToAnotherFolder) EXPECT_FALSE(fixture::IsFolder(MachineDir())) << "the first installation is removed";
        EXPECT_EQ(RecordedScope(), c.AllUsersAfter ? std::optional<std::string>("AllUsers") : std::nullopt);
        EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, Key, "GroupMade"), std::optional<std::string>(Group))
            << "the group this run made in its own Start menu";

        EXPECT_EQ(UninstallQuietly(HKEY_LOCAL_MACHINE), 0u) << TranscriptText();
        ExpectNoShortcutsIn(now);
        ExpectNoShortcutsIn(other);
        EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, Key));
        DeleteFileA(Transcript);
    }
}

// The entry is input. A value the installer never writes (another case, a
// path, a number) reads as the user's folders: the all-users shortcuts are
// then left, never anything outside the product's own shortcuts removed.
TEST(AllUsers, AScopeValueTheInstallerNeverWritesIsReadAsTheUsersFolders) {
    struct Case {
        const char* Name;
        const char* Text;  // null: a number
    } cases[] = {
        {"OtherCase", "allusers"},
        {"APath", "C:\\windows\\system32"},
        {"Relative", "..\\..\\.."},
        {"Empty", ""},
        {"ANumber", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(Install(One, Lab("1.0"), "-allusers"), 0u) << TranscriptText();
        if (c.Text != nullptr) {
            bench::WriteRegString(HKEY_LOCAL_MACHINE, Key, "ShortcutScope", c.Text);
        } else {
            bench::WriteRegDword(HKEY_LOCAL_MACHINE, Key, "ShortcutScope", 1);
        }
        EXPECT_EQ(UninstallQuietly(HKEY_LOCAL_MACHINE), 0u) << TranscriptText();
        EXPECT_NE(TranscriptText().find("the entry's shortcut scope is not the installer's"), std::string::npos)
            << TranscriptText();
        EXPECT_FALSE(bench::FileExists(MachineDir() + "lab.exe"));
        EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, Key));
        // Only the user's folders were looked in; the all-users shortcuts stay.
        EXPECT_EQ(install::NamesIn(AllUsers().Group), (Names{std::string(Caption) + ".lnk", "Leia-me.lnk"}));

        // Clean up for the next case.
        for (const std::string& name : install::NamesIn(AllUsers().Group)) DeleteFileA((AllUsers().Group + name).c_str());
        RemoveDirectoryA(AllUsers().Group.c_str());
        DeleteFileA((AllUsers().Desktop + Caption + ".lnk").c_str());
        DeleteFileA(Transcript);
    }
}

// A per-user entry is the user's to write: the all-users scope it claims is
// never taken, so its uninstall removes nothing from the all-users folders.
TEST(AllUsers, APerUserEntryNeverLeadsTheUninstallIntoTheAllUsersFolders) {
    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, install::CurrentVersionKey);
    ASSERT_EQ(Install(One, Lab("1.0"), "-allusers"), 0u) << TranscriptText();
    EXPECT_NE(TranscriptText().find("-allusers ignored: a per-user install makes the user's own shortcuts"),
              std::string::npos)
        << TranscriptText();
    const std::string userDir = UserDir();
    ExpectShortcutsIn(TheUsers(), userDir, true);
    EXPECT_FALSE(fixture::IsFolder(AllUsers().Group));
    EXPECT_FALSE(bench::ReadRegValue(HKEY_CURRENT_USER, Key, "ShortcutScope").has_value());

    // The value written by hand, and shortcuts of the product's names in the
    // all-users folders that point into the user's product folder.
    bench::WriteRegString(HKEY_CURRENT_USER, Key, "ShortcutScope", "AllUsers");
    fixture::MakeFolder(AllUsers().Group);
    const std::string planted = AllUsers().Group + Caption + ".lnk";
    const std::string plantedDesktop = AllUsers().Desktop + Caption + ".lnk";
    ASSERT_TRUE(CopyFileA((TheUsers().Group + Caption + ".lnk").c_str(), planted.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((TheUsers().Desktop + Caption + ".lnk").c_str(), plantedDesktop.c_str(), FALSE));

    EXPECT_EQ(bench::Run("\"" + userDir + "uninst-lab.exe\" \"" + userDir + "\" -silent -noboxes -log " + Transcript),
              0u)
        << TranscriptText();
    ExpectNoShortcutsIn(TheUsers());
    EXPECT_FALSE(bench::RegKeyExists(HKEY_CURRENT_USER, Key));
    EXPECT_TRUE(bench::FileExists(planted));
    EXPECT_TRUE(bench::FileExists(plantedDesktop));
}

// One product, machine-wide and per user, for one user: the second install
// is refused with its reason and exit 1 (silent) or a message (interactive),
// and changes nothing of the first, which stays whole.
const char RefusedCaption[] = "A instala\xE7\xE3o n\xE3o pode ser efectuada!";

void ExpectRefusal(const char* distribution, const Product& product, const std::string& transcriptLine,
                   const std::string& boxText) {
    install::MakeDistribution(distribution, product);
    bench::Process setup = install::StartInstaller(distribution, "-silent -noboxes -log " + std::string(Transcript));
    install::InstallerRun run = install::WatchToEnd(setup);
    EXPECT_EQ(run.Boxes.size(), 0u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.ExitCode, 1u);
    const std::string transcript = TranscriptText();
    EXPECT_NE(transcript.find(transcriptLine), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("result: 1 "), std::string::npos) << transcript;

    // Interactive: one message after "Próximo >", then the end.
    setup = install::StartInstaller(distribution);
    HWND welcome = install::WaitForWelcome(setup);
    bench::Click(bench::FindControl(welcome, "Button", "Pr\xF3ximo >"));
    run = install::WatchToEnd(setup);
    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.caption, RefusedCaption);
    EXPECT_EQ(run.Boxes[0].Info.text, boxText);
    EXPECT_EQ(run.ExitCode, 0u);
}

// Everything of one installation, to compare before and after.
Names StateOf(HKEY root, const std::string& targetDir, const ShortcutFolders& where) {
    Names state;
    for (const std::string& name : uninstall::TreeOf(targetDir)) state.push_back("file " + name);
    for (const std::string& name : install::NamesIn(where.Group)) state.push_back("group " + name);
    for (const std::string& name : install::NamesIn(where.Desktop, "*.lnk")) state.push_back("desktop " + name);
    for (const std::string& line : uninstall::RegistryTreeOf(root, Key)) state.push_back("entry " + line);
    return state;
}

TEST(TwoInstallations, APerUserInstallBesideTheMachineWideOneIsRefused) {
    ASSERT_EQ(Install(One, Lab("1.0"), ""), 0u) << TranscriptText();
    const Names machine = StateOf(HKEY_LOCAL_MACHINE, MachineDir(), TheUsers());
    ASSERT_FALSE(machine.empty());
    DeleteFileA(Transcript);

    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, install::CurrentVersionKey);
    ExpectRefusal(Two, Lab("2.0"), "refused: the product is installed for all users of the machine in " + MachineDir(),
                  "O programa Lab 2.0 j\xE1 est\xE1 instalado para todos os utilizadores deste computador, em " +
                      MachineDir() + ". A instala\xE7\xE3o n\xE3o pode ser efectuada!");
    EXPECT_FALSE(fixture::IsFolder(UserDir()));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_CURRENT_USER, Key));
    EXPECT_EQ(StateOf(HKEY_LOCAL_MACHINE, MachineDir(), TheUsers()), machine);
}

// The machine's key is given back its access list once the per-user
// install is done, so that the next run is machine-wide again.
class MachineKeyAccess {
public:
    MachineKeyAccess() {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::CurrentVersionKey, 0, READ_CONTROL, &key) != ERROR_SUCCESS) {
            throw bench::Error("cannot read the machine key's access list");
        }
        DWORD size = 0;
        RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
        descriptor_.resize(size);
        LONG status = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor_.data(), &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) throw bench::Error("RegGetKeySecurity failed");
    }
    void Restore() {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, install::CurrentVersionKey, 0, WRITE_DAC, &key) != ERROR_SUCCESS) {
            throw bench::Error("cannot give the machine key its access list back");
        }
        LONG status = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor_.data());
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) throw bench::Error("RegSetKeySecurity failed");
    }

private:
    std::vector<BYTE> descriptor_;
};

TEST(TwoInstallations, AMachineWideInstallBesideTheUsersOwnIsRefused) {
    MachineKeyAccess access;
    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, install::CurrentVersionKey);
    ASSERT_EQ(Install(One, Lab("1.0"), ""), 0u) << TranscriptText();
    access.Restore();
    const std::string userDir = UserDir();
    const Names user = StateOf(HKEY_CURRENT_USER, userDir, TheUsers());
    ASSERT_NE(std::find(user.begin(), user.end(), "group Uninstall.lnk"), user.end());
    DeleteFileA(Transcript);

    for (const char* switches : {"", "-allusers"}) {
        SCOPED_TRACE(switches);
        EXPECT_EQ(Install(Two, Lab("2.0"), switches), 1u);
        EXPECT_NE(TranscriptText().find("refused: the product is installed for this user only in " + userDir),
                  std::string::npos)
            << TranscriptText();
        DeleteFileA(Transcript);
    }
    ExpectRefusal(Two, Lab("2.0"), "refused: the product is installed for this user only in " + userDir,
                  "O programa Lab 2.0 j\xE1 est\xE1 instalado s\xF3 para este utilizador, em " + userDir +
                      ". Desinstale-o primeiro. A instala\xE7\xE3o n\xE3o pode ser efectuada!");
    EXPECT_FALSE(fixture::IsFolder(MachineDir()));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, Key));
    EXPECT_FALSE(fixture::IsFolder(AllUsers().Group));
    EXPECT_EQ(StateOf(HKEY_CURRENT_USER, userDir, TheUsers()), user);

    // Once the user's own is removed, the machine-wide install goes ahead.
    EXPECT_EQ(bench::Run("\"" + userDir + "uninst-lab.exe\" \"" + userDir + "\" -silent -noboxes"), 0u);
    EXPECT_EQ(Install(Two, Lab("2.0"), "-allusers"), 0u) << TranscriptText();
    ExpectShortcutsIn(AllUsers(), MachineDir());
}

// A user's entry of the product that names the machine-wide installation's
// folder is no per-user installation (a stale or forged one): it keeps no
// administrator from upgrading the machine-wide installation.
TEST(TwoInstallations, AUsersEntryNamingTheMachinesFolderKeepsNoUpgradeBack) {
    ASSERT_EQ(Install(One, Lab("1.0"), "-allusers"), 0u) << TranscriptText();
    bench::WriteRegString(HKEY_CURRENT_USER, Key, "DisplayName", "Lab");
    bench::WriteRegString(HKEY_CURRENT_USER, Key, "UninstallString",
                          "\"" + install::WindowsFolder() + "uninst-lab.exe\" \"" + MachineDir() + "\"");
    bench::WriteRegString(HKEY_CURRENT_USER, Key, "InstallLocation", MachineDir());
    DeleteFileA(Transcript);

    EXPECT_EQ(Install(Two, Lab("2.0"), "-allusers"), 0u) << TranscriptText();
    EXPECT_NE(TranscriptText().find("the user's entry of the product names a folder of the machine's: " + MachineDir()),
              std::string::npos)
        << TranscriptText();
    EXPECT_EQ(fixture::ReadFileBytes(MachineDir() + "readme.txt"), "version 2.0");
    ExpectShortcutsIn(AllUsers(), MachineDir());
}

}  // namespace
