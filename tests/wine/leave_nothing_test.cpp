// An uninstall leaves nothing of the product behind and takes nothing that is
// not the product's own: the drive and the list of installed programs read
// before the install and after the uninstall, through every way an uninstall
// is started; and the things of other programs that a log's names reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver.h"
#include "uninstall_fixture.h"
#include "wine_fixture.h"

namespace {

using Names = std::vector<std::string>;
using uninstall::Entry;
using uninstall::Installed;
using uninstall::Product;

constexpr char UninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Files three folder levels deep, two folders on one level, a uninstaller
// named for the product.
Product DeepProduct(const std::string& folder = "Deep Lab", const std::string& uninstaller = "uninst-deep.exe") {
    Product product;
    product.Name = folder + " 1.0";
    product.Folder = folder;
    product.Group = folder;
    product.Entries = {
        {"bin\\lab.exe", folder},
        {"bin\\tools\\convert.exe", folder + " Convert"},
        {"data\\maps\\x\\a.dat", "NEIN!"},
        {"data\\maps\\y\\b.dat", "NEIN!"},
        {"docs\\manual.txt", "Manual"},
        {uninstaller, "DEINST!"},
        {"Install.log", "NEIN!"},
    };
    return product;
}

// The paths the system is to delete at the next restart, as Windows
// records them ("\??\C:\..." followed by an empty target, pair by pair).
Names ScheduledAtRestart() {
    std::optional<bench::RegValue> value = bench::ReadRegValue(
        HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", "PendingFileRenameOperations");
    Names paths;
    if (!value) return paths;
    // Read through the single-byte call: texts one after the other, each
    // ending with a NUL.
    std::string text;
    for (BYTE c : value->data) {
        if (c != 0) {
            text += static_cast<char>(c);
            continue;
        }
        if (text.rfind("\\??\\", 0) == 0) paths.push_back(text.substr(4));
        text.clear();
    }
    return paths;
}

bool IsScheduled(const Names& scheduled, std::string path) {
    if (!path.empty() && path.back() == '\\') path.pop_back();
    for (const std::string& s : scheduled)
        if (lstrcmpiA(s.c_str(), path.c_str()) == 0) return true;
    return false;
}

// What an install and uninstall could change: every file and folder of the
// drive but the distributions the tests lay out and what is to be deleted at
// the next restart (which a machine under Wine never has), and both lists of
// installed programs.
Names MachineState() {
    Names state;
    const Names scheduled = ScheduledAtRestart();
    for (const std::string& name : uninstall::TreeOf("C:\\")) {
        if (name.rfind("CD-ROM\\", 0) != 0 && !IsScheduled(scheduled, "C:\\" + name)) state.push_back("C:\\" + name);
    }
    for (const std::string& line : uninstall::RegistryTreeOf(HKEY_LOCAL_MACHINE, UninstallKey))
        state.push_back("HKLM " + line);
    for (const std::string& line : uninstall::RegistryTreeOf(HKEY_CURRENT_USER, UninstallKey))
        state.push_back("HKCU " + line);
    return state;
}

// The uninstaller's copy in the temporary folder that deletes its own file
// ends, and goes, a moment after the uninstaller has ended: its folder at
// once, the copy moved out of it once it has ended.
void WaitForTheCopyToEnd() {
    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof temp, temp);
    for (int i = 0; i < 200; ++i) {
        const Names left = uninstall::TreeOf(temp);
        if (std::none_of(left.begin(), left.end(),
                         [](const std::string& n) { return n.find("kestrow-") != std::string::npos; })) {
            return;
        }
        Sleep(50);
    }
}

// The uninstaller's own file goes a moment after its process ends, deleted
// by a copy that ends right after.
void WaitUntilGone(const std::string& file) {
    for (int i = 0; i < 200 && bench::FileExists(file); ++i) Sleep(50);
    WaitForTheCopyToEnd();
}

std::string Difference(const Names& before, const Names& after) {
    std::string text;
    for (const std::string& name : ScheduledAtRestart()) text += "  (scheduled at restart: " + name + ")\n";
    for (const std::string& name : after)
        if (std::find(before.begin(), before.end(), name) == before.end()) text += "  added: " + name + "\n";
    for (const std::string& name : before)
        if (std::find(after.begin(), after.end(), name) == after.end()) text += "  gone: " + name + "\n";
    return text;
}

std::string QuietCommandOf(HKEY root, const Installed& installed) {
    std::optional<std::string> command = bench::ReadRegString(root, installed.UninstallKey, "QuietUninstallString");
    if (!command) throw bench::Error("no QuietUninstallString under " + installed.UninstallKey);
    return *command;
}

TEST(LeaveNothing, SilentMachineWideThroughTheQuietCommandOfAWaitingCaller) {
    const Names before = MachineState();
    const Product product = DeepProduct();
    const Installed installed =
        uninstall::InstallSilently("C:\\CD-ROM\\Deep", product, uninstall::ProgramFilesFolder());
    const std::string uninstaller = uninstall::WindowsFolder() + "uninst-deep.exe";
    ASSERT_TRUE(bench::FileExists(uninstaller));
    ASSERT_TRUE(uninstall::IsFolder(installed.TargetDir + "data\\maps\\y"));

    const std::string transcript = "C:\\CD-ROM\\uninstall.txt";
    EXPECT_EQ(bench::Run(QuietCommandOf(HKEY_LOCAL_MACHINE, installed) + " -noboxes -log " + transcript), 0u);
    // The caller got the exit code once the product was gone.
    EXPECT_FALSE(uninstall::IsFolder(installed.TargetDir));
    WaitUntilGone(uninstaller);

    EXPECT_EQ(MachineState(), before) << Difference(before, MachineState());
    const std::string lines = fixture::ReadFileBytes(transcript);
    for (const char* expected : {"folder removed: C:\\Program Files\\Deep Lab\\data\\maps\\x\r\n",
                                 "folder removed: C:\\Program Files\\Deep Lab\r\n",
                                 "the uninstaller's own file goes once this run has ended: ",
                                 "the uninstaller's own file deleted: "}) {
        EXPECT_NE(lines.find(expected), std::string::npos) << expected << "\n" << lines;
    }
}

// The file under the uninstaller's name is the new one, and the uninstaller's
// copy says why it left it.
void ExpectTheNewUninstallerStays(const std::string& uninstaller, const std::string& bytes,
                                  const std::string& transcript) {
    EXPECT_EQ(fixture::ReadFileBytes(uninstaller), bytes);
    const std::string lines = fixture::ReadFileBytes(transcript);
    EXPECT_NE(lines.find("the uninstaller's own file stays: another file has taken its name since: " + uninstaller),
              std::string::npos)
        << lines;
}

// A deployment tool may install again the moment the quiet uninstall has
// ended, before the uninstaller's own file is gone: the new uninstaller put
// under the same name stays; only the file the uninstall ran from may go.
// The test holds the old file open, so that its deletion must wait, puts it
// aside through that handle, writes a new file in its place and lets go.
TEST(LeaveNothing, AnUninstallerPutInPlaceRightAfterTheQuietUninstallStays) {
    const Installed installed =
        uninstall::InstallSilently("C:\\CD-ROM\\Deep", DeepProduct(), uninstall::ProgramFilesFolder());
    const std::string uninstaller = uninstall::WindowsFolder() + "uninst-deep.exe";
    HANDLE old = CreateFileA(uninstaller.c_str(), DELETE | GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    ASSERT_NE(old, INVALID_HANDLE_VALUE);

    const std::string transcript = "C:\\CD-ROM\\uninstall.txt";
    EXPECT_EQ(bench::Run(QuietCommandOf(HKEY_LOCAL_MACHINE, installed) + " -noboxes -log " + transcript), 0u);
    const std::wstring aside = L"uninst-deep.old";
    std::vector<BYTE> rename(sizeof(FILE_RENAME_INFO) + aside.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(rename.data());
    info->FileNameLength = static_cast<DWORD>(aside.size() * sizeof(wchar_t));
    CopyMemory(info->FileName, aside.c_str(), info->FileNameLength);
    std::string oldPath = uninstall::WindowsFolder() + "uninst-deep.old";
    bool renamed = SetFileInformationByHandle(old, FileRenameInfo, info, static_cast<DWORD>(rename.size()));
    if (!renamed) {
        // Where a rename by handle is not to be had, the old file goes by name.
        CloseHandle(old);
        old = INVALID_HANDLE_VALUE;
        ASSERT_TRUE(MoveFileA(uninstaller.c_str(), oldPath.c_str())) << GetLastError();
    }
    fixture::WriteFileBytes(uninstaller, "the new installation's uninstaller");
    if (old != INVALID_HANDLE_VALUE) CloseHandle(old);
    WaitForTheCopyToEnd();

    ExpectTheNewUninstallerStays(uninstaller, "the new installation's uninstaller", transcript);
    DeleteFileA(oldPath.c_str());
}

// The same, when the next installer writes its uninstaller over the old file
// in place (opened by name to be replaced, as many installers do): the file
// keeps its index, and must stay all the same.
TEST(LeaveNothing, AnUninstallerWrittenOverTheOldOneInPlaceStays) {
    const Installed installed =
        uninstall::InstallSilently("C:\\CD-ROM\\Deep", DeepProduct(), uninstall::ProgramFilesFolder());
    const std::string uninstaller = uninstall::WindowsFolder() + "uninst-deep.exe";
    // Held without sharing its deletion, the old file keeps the copy waiting.
    HANDLE old = CreateFileA(uninstaller.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(old, INVALID_HANDLE_VALUE);

    const std::string transcript = "C:\\CD-ROM\\uninstall.txt";
    EXPECT_EQ(bench::Run(QuietCommandOf(HKEY_LOCAL_MACHINE, installed) + " -noboxes -log " + transcript), 0u);
    const std::string bytes = "the new installation's uninstaller";
    HANDLE replaced = CreateFileA(uninstaller.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(replaced, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(replaced, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(replaced);
    CloseHandle(old);
    WaitForTheCopyToEnd();

    ExpectTheNewUninstallerStays(uninstaller, bytes, transcript);
}

TEST(LeaveNothing, InteractiveMachineWideThroughTheSystemList) {
    const Names before = MachineState();
    const Installed installed =
        uninstall::InstallSilently("C:\\CD-ROM\\Deep", DeepProduct(), uninstall::ProgramFilesFolder());
    uninstall::UninstallerRun run = uninstall::UninstallThroughTheSystemList(installed);
    uninstall::ExpectQuestionAndCompletion(run);
    WaitUntilGone(uninstall::WindowsFolder() + "uninst-deep.exe");
    EXPECT_EQ(MachineState(), before) << Difference(before, MachineState());
}

// Per-user, the uninstaller lies in the product folder, is listed for its
// user only, and goes with the folder once it has ended.
TEST(LeaveNothing, PerUserThroughTheGroupsUninstallShortcut) {
    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, uninstall::CurrentVersionKey);
    const Names before = MachineState();
    Product product = DeepProduct("Acme\\Deep Lab");
    product.Group = "Deep Lab";
    const Installed installed = uninstall::InstallSilently("C:\\CD-ROM\\Deep", product, uninstall::AppDataFolder());
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, installed.UninstallKey));
    const std::optional<std::string> command =
        bench::ReadRegString(HKEY_CURRENT_USER, installed.UninstallKey, "UninstallString");
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(*command, "\"" + installed.TargetDir + "uninst-deep.exe\" \"" + installed.TargetDir + "\"");

    const bench::Shortcut link = bench::ReadShortcut(installed.GroupDir + "Uninstall.lnk");
    bench::Process uninst = bench::Process::Start("\"" + link.ansi.path + "\"", link.ansi.workingDirectory);
    uninstall::UninstallerRun run = uninstall::ConfirmAndWatch(uninst, uninstall::WaitForWelcome(uninst));
    uninstall::ExpectQuestionAndCompletion(run);
    WaitUntilGone(installed.TargetDir + "uninst-deep.exe");
    for (int i = 0; i < 100 && uninstall::IsFolder(uninstall::AppDataFolder() + "Acme"); ++i) Sleep(50);

    EXPECT_EQ(MachineState(), before) << Difference(before, MachineState());
}

// Products packed before uninstallers had names of their own share the
// Windows folder's "uninst.exe": each stays removable, in either order, and
// the last one removes the file.
TEST(LeaveNothing, TwoProductsSharingOneUninstaller) {
    for (bool firstFirst : {true, false}) {
        SCOPED_TRACE(firstFirst ? "first installed, first removed" : "first installed, last removed");
        const Names before = MachineState();
        const Installed one =
            uninstall::InstallSilently("C:\\CD-ROM\\One", DeepProduct("One", "uninst.exe"), uninstall::ProgramFilesFolder());
        const Installed two =
            uninstall::InstallSilently("C:\\CD-ROM\\Two", DeepProduct("Two", "uninst.exe"), uninstall::ProgramFilesFolder());
        const std::string shared = uninstall::WindowsFolder() + "uninst.exe";
        const Installed& first = firstFirst ? one : two;
        const Installed& second = firstFirst ? two : one;

        EXPECT_EQ(bench::Run(QuietCommandOf(HKEY_LOCAL_MACHINE, first)), 0u);
        Sleep(1000);
        ASSERT_TRUE(bench::FileExists(shared)) << "the other product still needs it";
        EXPECT_FALSE(uninstall::IsFolder(first.TargetDir));
        EXPECT_TRUE(uninstall::IsFolder(second.TargetDir));

        EXPECT_EQ(bench::Run(QuietCommandOf(HKEY_LOCAL_MACHINE, second)), 0u);
        WaitUntilGone(shared);
        EXPECT_EQ(MachineState(), before) << Difference(before, MachineState());
    }
}

// A file the user made keeps its folder and the folders above it; the rest goes.
TEST(LeaveNothing, AFolderWithTheUsersFileStaysWithItsParents) {
    const Installed installed =
        uninstall::InstallSilently("C:\\CD-ROM\\Deep", DeepProduct(), uninstall::ProgramFilesFolder());
    fixture::WriteFileBytes(installed.TargetDir + "data\\maps\\x\\mine.txt", "mine");
    const std::string transcript = "C:\\CD-ROM\\uninstall.txt";
    EXPECT_EQ(bench::Run(QuietCommandOf(HKEY_LOCAL_MACHINE, installed) + " -log " + transcript), 0u);
    EXPECT_EQ(uninstall::TreeOf(installed.TargetDir), (Names{"data\\", "data\\maps\\", "data\\maps\\x\\",
                                                              "data\\maps\\x\\mine.txt"}));
    const std::string lines = fixture::ReadFileBytes(transcript);
    EXPECT_NE(lines.find("folder kept: C:\\Program Files\\Deep Lab\\data\\maps\\x: it holds files the log does not "
                         "list\r\n"),
              std::string::npos)
        << lines;
}

// Names of up to 46 folders each, in chains that part at the top, midway and
// near the bottom, listed in turn, one spelled in other letters: the folders
// are removed in one walk from the product folder, and none is left.
Product NestedProduct() {
    auto chain = [](const std::string& top, int levels, const std::string& rest) {
        std::string name = top;
        for (int level = 1; level < levels; ++level) name += "\\x";
        return name + rest;
    };
    Product product;
    product.Name = "Nest 1.0";
    product.Folder = "Nest";
    product.Group = "Nest";
    product.Entries = {
        {chain("a", 46, "\\1.txt"), "NEIN!"},
        {chain("b", 46, "\\2.txt"), "NEIN!"},
        {chain("a", 20, "\\y") + chain("\\x", 20, "\\3.txt"), "NEIN!"},
        {chain("B", 45, "\\z\\4.txt"), "NEIN!"},
        {chain("c", 2, "\\5.txt"), "NEIN!"},
        {"uninst-nest.exe", "DEINST!"},
        {"Install.log", "NEIN!"},
    };
    return product;
}

TEST(LeaveNothing, ADeeplyNestedProductGoesWhole) {
    const Names before = MachineState();
    const Installed installed =
        uninstall::InstallSilently("C:\\CD-ROM\\Nest", NestedProduct(), uninstall::ProgramFilesFolder());
    ASSERT_GT(uninstall::TreeOf(installed.TargetDir).size(), 100u);
    EXPECT_EQ(bench::Run(QuietCommandOf(HKEY_LOCAL_MACHINE, installed) + " -noboxes"), 0u);
    EXPECT_FALSE(uninstall::IsFolder(installed.TargetDir));
    WaitUntilGone(uninstall::WindowsFolder() + "uninst-nest.exe");
    EXPECT_EQ(MachineState(), before) << Difference(before, MachineState());
}

// A file of the user's deep in one chain keeps that chain up to the product
// folder; every other folder goes, those beside the kept ones included.
TEST(LeaveNothing, AUsersFileDeepInANestedProductKeepsOnlyItsChain) {
    const Installed installed =
        uninstall::InstallSilently("C:\\CD-ROM\\Nest", NestedProduct(), uninstall::ProgramFilesFolder());
    std::string kept = "a";
    for (int level = 1; level < 30; ++level) kept += "\\x";
    fixture::WriteFileBytes(installed.TargetDir + kept + "\\mine.txt", "mine");
    EXPECT_EQ(bench::Run(QuietCommandOf(HKEY_LOCAL_MACHINE, installed) + " -noboxes"), 0u);
    Names left;
    for (std::string folder = kept;; folder.resize(folder.rfind('\\'))) {
        left.push_back(folder + "\\");
        if (folder.find('\\') == std::string::npos) break;
    }
    left.push_back(kept + "\\mine.txt");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(uninstall::TreeOf(installed.TargetDir), left);
}

// ---------------------------------------------------------------- what is not the product's

// "Acme\Tool", another product's entry, lies below the entry of "Acme".
TEST(NotItsOwn, AnotherProductsEntryBelowItsOwnStays) {
    Product acme = DeepProduct("Acme");
    const Installed installed = uninstall::InstallSilently("C:\\CD-ROM\\Acme", acme, uninstall::ProgramFilesFolder());
    const std::string toolKey = installed.UninstallKey + "\\Tool";
    bench::WriteRegString(HKEY_LOCAL_MACHINE, toolKey, "DisplayName", "Acme Tool");
    bench::WriteRegString(HKEY_LOCAL_MACHINE, toolKey, "UninstallString", "C:\\Tool\\remove.exe");
    const Names toolBefore = uninstall::RegistryTreeOf(HKEY_LOCAL_MACHINE, toolKey);

    EXPECT_EQ(bench::Run(QuietCommandOf(HKEY_LOCAL_MACHINE, installed)), 0u);
    EXPECT_EQ(uninstall::RegistryTreeOf(HKEY_LOCAL_MACHINE, toolKey), toolBefore);
    EXPECT_EQ(fixture::RegValueCount(HKEY_LOCAL_MACHINE, installed.UninstallKey), 0u) << "its own values go";
}

// The uninstaller started on a copy of a product's log elsewhere takes the
// files there, but not the entry, which belongs to the installation it names.
TEST(NotItsOwn, AnEntryNamingAnotherFolderStays) {
    const Installed installed =
        uninstall::InstallSilently("C:\\CD-ROM\\Deep", DeepProduct(), uninstall::ProgramFilesFolder());
    const Names entryBefore = uninstall::RegistryTreeOf(HKEY_LOCAL_MACHINE, installed.UninstallKey);
    uninstall::PutFile("C:\\Elsewhere\\Install.log", fixture::ReadFileBytes(installed.TargetDir + "Install.log"));
    fixture::CopyProgram("uninst.exe", "C:\\Elsewhere");

    EXPECT_EQ(bench::Run("\"C:\\Elsewhere\\uninst.exe\" \"C:\\Elsewhere\\\" -silent"), 0u);
    EXPECT_EQ(uninstall::RegistryTreeOf(HKEY_LOCAL_MACHINE, installed.UninstallKey), entryBefore);
    EXPECT_TRUE(bench::FileExists(installed.TargetDir + "bin\\lab.exe"));
    EXPECT_TRUE(bench::FileExists(uninstall::WindowsFolder() + "uninst-deep.exe"));
}

// Another installer's entry of the same name, or another program's file of
// the uninstaller's name in the Windows folder: the install refuses before
// it writes anything.
TEST(NotItsOwn, AnInstallDoesNotOverwriteWhatAnotherProgramOwns) {
    struct Case {
        const char* Name;
        bool ForeignEntry;
        bool ForeignFile;
    } cases[] = {{"entry", true, false}, {"file", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string key = std::string(UninstallKey) + "\\Deep Lab";
        const std::string file = uninstall::WindowsFolder() + "uninst-deep.exe";
        if (c.ForeignEntry) {
            bench::WriteRegString(HKEY_LOCAL_MACHINE, key, "DisplayName", "Deep Lab by Someone");
            bench::WriteRegString(HKEY_LOCAL_MACHINE, key, "UninstallString", "\"C:\\Someone\\remove.exe\" /x");
        }
        if (c.ForeignFile) fixture::WriteFileBytes(file, "another program's file");
        const Names before = MachineState();
        const Product product = DeepProduct();
        fixture::MakeFolder("C:\\CD-ROM\\Deep");
        fixture::CopyProgram("setup.exe", "C:\\CD-ROM\\Deep");
        uninstall::PutFile("C:\\CD-ROM\\Deep\\Install.log", uninstall::LogOf(product));
        for (const Entry& entry : product.Entries)
            uninstall::PutFile("C:\\CD-ROM\\Deep\\" + entry.FileName, uninstall::ContentOf(product, entry));

        EXPECT_EQ(bench::Run("\"C:\\CD-ROM\\Deep\\setup.exe\" -silent -noboxes"), 5u);
        EXPECT_EQ(MachineState(), before) << Difference(before, MachineState());
        bench::DeleteRegKey(HKEY_LOCAL_MACHINE, key);
        DeleteFileA(file.c_str());
    }
}

// Two products that both call their program "Editor": each keeps its own
// desktop shortcut through the other's install and uninstall. A caption with
// a folder part never reaches into the desktop's folders.
TEST(NotItsOwn, ShortcutsOfTheSameNameBelongToTheirOwnProduct) {
    Product first;
    first.Name = "First";
    first.Folder = "First";
    first.Group = "First";
    first.Entries = {{"editor.exe", "Editor"}, {"uninst-first.exe", "DEINST!"}, {"Install.log", "NEIN!"}};
    Product second = first;
    second.Name = second.Folder = second.Group = "Second";
    second.Entries = {{"editor.exe", "Editor"},
                      {"tool.exe", "Tools\\mine"},
                      {"uninst-second.exe", "DEINST!"},
                      {"Install.log", "NEIN!"}};
    const Installed one = uninstall::InstallSilently("C:\\CD-ROM\\First", first, uninstall::ProgramFilesFolder());
    const std::string desktop = uninstall::DesktopFolder();
    uninstall::PutFile(desktop + "Tools\\mine.lnk", "the user's own");  // a desktop folder of the user's
    const std::string editorBefore = fixture::ReadFileBytes(desktop + "Editor.lnk");

    const Installed two = uninstall::InstallSilently("C:\\CD-ROM\\Second", second, uninstall::ProgramFilesFolder());
    EXPECT_EQ(fixture::ReadFileBytes(desktop + "Editor.lnk"), editorBefore) << "not overwritten";
    EXPECT_EQ(fixture::ReadFileBytes(desktop + "Tools\\mine.lnk"), "the user's own");
    EXPECT_TRUE(bench::FileExists(two.GroupDir + "Editor.lnk"));

    EXPECT_EQ(bench::Run(QuietCommandOf(HKEY_LOCAL_MACHINE, two)), 0u);
    EXPECT_EQ(fixture::ReadFileBytes(desktop + "Editor.lnk"), editorBefore) << "not deleted";
    EXPECT_EQ(fixture::ReadFileBytes(desktop + "Tools\\mine.lnk"), "the user's own");

    EXPECT_EQ(bench::Run(QuietCommandOf(HKEY_LOCAL_MACHINE, one)), 0u);
    EXPECT_FALSE(bench::FileExists(desktop + "Editor.lnk"));
    EXPECT_FALSE(uninstall::IsFolder(one.GroupDir));
}

// "-cleanup" is the uninstaller's copy's own run, but anyone can start any
// uninst.exe so: a run that is not the copy in a folder of the kit's under
// the temporary folder, or that names files and folders no uninstaller of
// the kit would ask for, deletes nothing.
TEST(NotItsOwn, ACleanupRunWithForeignPathsDeletesNothing) {
    char tempPath[MAX_PATH] = "";
    GetTempPathA(sizeof tempPath, tempPath);
    const std::string temp = tempPath;
    const std::string copyFolder = temp + "kestrow-0123456789abcdef";
    fixture::MakeFolder(copyFolder);
    fixture::CopyProgram("uninst.exe", copyFolder);
    fixture::MakeFolder("C:\\Victim");
    fixture::CopyProgram("uninst.exe", "C:\\Victim");  // a copy of the kit's uninstaller, not the product's
    fixture::WriteFileBytes("C:\\Victim\\data.exe", "someone else's program");
    fixture::MakeFolder("C:\\Victim\\Empty");
    fixture::MakeFolder("C:\\Kit");
    fixture::CopyProgram("uninst.exe", "C:\\Kit");
    fixture::WriteFileBytes(uninstall::WindowsFolder() + "other.exe", "another program");
    const Names before = MachineState();
    const std::string copy = "\"" + copyFolder + "\\uninst.exe\" -cleanup 0 - \"-\" ";
    struct Case {
        const char* Name;
        std::string CommandLine;
    } cases[] = {
        {"not the copy", "\"C:\\Kit\\uninst.exe\" -cleanup 0 - \"-\" \"C:\\Victim\\uninst.exe\" \"C:\\Victim\""},
        {"a program elsewhere", copy + "\"C:\\Victim\\uninst.exe\""},
        {"another program in the folder named", copy + "\"C:\\Victim\\data.exe\" \"C:\\Victim\""},
        {"another program in the Windows folder", copy + "\"" + uninstall::WindowsFolder() + "other.exe\""},
        {"an empty folder below", copy + "\"C:\\Victim\\uninst.exe\" \"C:\\Victim\\Empty\""},
        {"a copy of the uninstaller in a folder that holds more", copy + "\"C:\\Victim\\uninst.exe\" \"C:\\Victim\""},
        {"a folder that is not above", copy + "\"C:\\Victim\\data.exe\" \"C:\\Victim\" \"C:\\Victim\\Empty\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        bench::Run(c.CommandLine);
        EXPECT_EQ(MachineState(), before) << Difference(before, MachineState());
    }
}

}  // namespace
