// The uninstaller end to end: products installed by the real installer, then
// the uninstaller started as the system's list of installed programs or the
// group's "Uninstall.lnk" starts it, driven through its windows and boxes, and
// what it left read back from the disk and the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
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
using uninstall::UninstallerRun;

const char Distribution[] = "C:\\CD-ROM\\Sample Editor";
const char Euro[] = "Edi\xE7\xE3o \x80";  // "Edição €": 0x80 is the euro sign only in Windows-1252

Names Sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Two program files (one named with letters outside ASCII), a text with a
// Start-menu shortcut only, the uninstaller and the log itself.
Product SampleEditor() {
    Product product;
    product.Entries = {
        {"editor.exe", "Sample Editor"},
        {"euro.exe", Euro},
        {"readme.txt", "Leia-me"},
        {"uninst.exe", "DEINST!"},
        {"Install.log", "NEIN!"},
    };
    return product;
}

Product OtherTool() {
    Product product;
    product.Name = "Other Tool 1";
    product.Folder = "Other Tool";
    product.Group = "Other Tool";
    product.Entries = {{"other.exe", "Other Tool"}, {"uninst.exe", "DEINST!"}, {"Install.log", "NEIN!"}};
    return product;
}

// Tells Wine to report Windows 98 to one program.
void PretendWindows98(const char* program) {
    bench::WriteRegString(HKEY_CURRENT_USER, std::string("Software\\Wine\\AppDefaults\\") + program, "Version",
                          "win98");
}

void ExpectAllListedFilesGone(const Product& product, const Installed& installed) {
    for (const Entry& entry : product.Entries) {
        EXPECT_FALSE(bench::FileExists(installed.TargetDir + entry.FileName)) << entry.FileName;
    }
}

// ---------------------------------------------------------------- the run

TEST(UninstallRun, MachineWideRoundTripTakesBackEverythingTheInstallerMade) {
    const Product product = SampleEditor();
    const Installed installed =
        uninstall::InstallSilently(Distribution, product, uninstall::ProgramFilesFolder());
    const std::string desktop = uninstall::DesktopFolder();
    // What the installer made, so that its absence afterwards means something.
    ASSERT_EQ(uninstall::NamesIn(installed.GroupDir),
              Sorted({"Sample Editor.lnk", std::string(Euro) + ".lnk", "Leia-me.lnk"}));
    ASSERT_EQ(uninstall::NamesIn(desktop, "*.lnk"), Sorted({"Sample Editor.lnk", std::string(Euro) + ".lnk"}));
    ASSERT_TRUE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, installed.UninstallKey));
    const std::string uninstaller = uninstall::WindowsFolder() + "uninst.exe";
    ASSERT_TRUE(bench::FileExists(uninstaller));

    UninstallerRun run = uninstall::UninstallThroughTheSystemList(installed);
    uninstall::ExpectQuestionAndCompletion(run);

    ExpectAllListedFilesGone(product, installed);
    EXPECT_FALSE(bench::FileExists(installed.TargetDir));
    EXPECT_FALSE(bench::FileExists(installed.GroupDir));
    EXPECT_EQ(uninstall::NamesIn(desktop, "*.lnk"), Names{});
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, installed.UninstallKey));
    // Only the product's own entry goes; the folders around it stay.
    EXPECT_TRUE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, uninstall::UninstallKey));
    EXPECT_TRUE(uninstall::IsFolder(uninstall::ProgramFilesFolder()));
    EXPECT_TRUE(uninstall::IsFolder(uninstall::ProgramsFolder()));
    // The copy in the Windows folder, the one that ran, goes a moment after
    // it has ended: no other product's entry starts it.
    for (int i = 0; i < 200 && bench::FileExists(uninstaller); ++i) Sleep(50);
    EXPECT_FALSE(bench::FileExists(uninstaller));
}

// A listed file held by a running program: before anything goes, a box names
// it and offers to try again. Cancelled, nothing is removed; retried once the
// program has let go, the uninstall takes everything.
TEST(UninstallRun, AFileInUseIsNamedBeforeAnythingGoes) {
    const Product product = SampleEditor();
    const Installed installed =
        uninstall::InstallSilently(Distribution, product, uninstall::ProgramFilesFolder());
    const std::vector<std::string> before = uninstall::StateOf(installed);
    const std::string held = installed.TargetDir + product.Entries.front().FileName;
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string message =
        "O ficheiro " + held + " est\xE1 a ser utilizado por outro programa. Feche esse programa e tente de novo.";

    // Cancelled: the box's second button.
    bench::Process cancelled = bench::Process::Start(uninstall::UninstallStringOf(installed), "C:\\");
    HWND welcome = uninstall::WaitForWelcome(cancelled);
    bench::Click(bench::FindControl(welcome, "Button", uninstall::NextButton));
    bench::PressButton(bench::WaitForProcessWindow(cancelled.Id(), "#32770"), IDYES);
    HWND box = bench::WaitForProcessWindow(cancelled.Id(), "#32770");
    bench::MessageBoxInfo info = bench::ReadMessageBox(box);
    EXPECT_EQ(info.caption, "Ficheiro em utiliza\xE7\xE3o");
    EXPECT_EQ(info.text, message);
    EXPECT_EQ(info.buttons, (std::vector<int>{IDRETRY, IDCANCEL}));
    bench::PressButton(box, IDCANCEL);
    EXPECT_EQ(cancelled.WaitForExitCode(), 0u);
    EXPECT_EQ(uninstall::StateOf(installed), before) << "nothing removed";

    // Retried after the program has let go.
    UninstallerRun retried = uninstall::UninstallThroughTheSystemList(installed, [&](const uninstall::SeenBox& seen) {
        if (seen.Info.text == message) CloseHandle(file);
    });
    ASSERT_EQ(retried.Boxes.size(), 3u) << uninstall::DescribeBoxes(retried);
    EXPECT_EQ(retried.Boxes[1].Info.text, message);
    EXPECT_EQ(retried.Boxes[2].Info.text, uninstall::DoneText);
    EXPECT_EQ(retried.ExitCode, 0u);
    ExpectAllListedFilesGone(product, installed);
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, installed.UninstallKey));
}

// Per-user, the uninstaller lies in the product folder and the group's
// "Uninstall.lnk" starts it without an argument.
TEST(UninstallRun, PerUserStartedThroughItsShortcutLeavesNothing) {
    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, uninstall::CurrentVersionKey);
    Product product = SampleEditor();
    product.Group = "Ferramentas\x99";  // the trade mark sign, outside Latin-1
    const Installed installed = uninstall::InstallSilently(Distribution, product, uninstall::AppDataFolder());
    const std::string desktop = uninstall::DesktopFolder();
    ASSERT_EQ(uninstall::NamesIn(installed.GroupDir),
              Sorted({"Sample Editor.lnk", std::string(Euro) + ".lnk", "Leia-me.lnk", "Uninstall.lnk"}));
    ASSERT_EQ(uninstall::NamesIn(desktop, "*.lnk"), Sorted({"Sample Editor.lnk", std::string(Euro) + ".lnk"}));
    ASSERT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, installed.UninstallKey));

    const bench::Shortcut link = bench::ReadShortcut(installed.GroupDir + "Uninstall.lnk");
    ASSERT_EQ(link.ansi.arguments, "");
    ASSERT_EQ(lstrcmpiA(link.ansi.path.c_str(), (installed.TargetDir + "uninst.exe").c_str()), 0) << link.ansi.path;
    bench::Process uninst = bench::Process::Start("\"" + link.ansi.path + "\"", link.ansi.workingDirectory);
    UninstallerRun run = uninstall::ConfirmAndWatch(uninst, uninstall::WaitForWelcome(uninst));
    uninstall::ExpectQuestionAndCompletion(run);

    // The running uninstaller goes a moment after it has ended, and its
    // folder with it.
    for (int i = 0; i < 200 && uninstall::IsFolder(installed.TargetDir); ++i) Sleep(50);
    EXPECT_FALSE(uninstall::IsFolder(installed.TargetDir));
    EXPECT_FALSE(bench::FileExists(installed.GroupDir + "Uninstall.lnk"));
    EXPECT_FALSE(bench::FileExists(installed.GroupDir));
    EXPECT_EQ(uninstall::NamesIn(desktop, "*.lnk"), Names{});
}

// The uninstaller goes by the log's names only: whatever else lies in the
// product folder, in the group, on the desktop or in the registry stays.
TEST(UninstallRun, RemovesOnlyWhatTheLogNames) {
    Product product;
    product.Entries = {
        {"editor.exe", "Editor"},
        {"TOOLS.EXE", "Ferramentas"},
        {"plugin.exe2", "Plugin"},
        {"runner.myexe", "Runner"},
        {"manual.pdf", "Manual"},
        {"bin.exe\\helper", "Helper"},  // the dot is in a folder name: no extension
        {"data\\x.dat", "NEIN!"},
        {"readme.txt", "Leia-me"},
        {"start.exe", "exec!"},
        {"remove.txt", "Deinst!"},
        {"blank.txt", ""},
        {"auto.exe", "AUTOSTART!"},
        {"check.exe", "NEINIFNOTEXIST!"},
        {"uninst.exe", "DEINST!"},
        {"Install.log", "NEIN!"},
    };
    const Installed installed =
        uninstall::InstallSilently(Distribution, product, uninstall::ProgramFilesFolder());
    const Installed other =
        uninstall::InstallSilently("C:\\CD-ROM\\Other Tool", OtherTool(), uninstall::ProgramFilesFolder());
    const std::string desktop = uninstall::DesktopFolder();
    ASSERT_EQ(uninstall::NamesIn(installed.GroupDir),
              Sorted({"Editor.lnk", "Ferramentas.lnk", "Plugin.lnk", "Runner.lnk", "Manual.lnk", "Helper.lnk",
                      "Leia-me.lnk", "exec!.lnk", "Deinst!.lnk", ".lnk"}));
    ASSERT_EQ(uninstall::NamesIn(desktop, "*.lnk"),
              Sorted({"Editor.lnk", "Ferramentas.lnk", "Plugin.lnk", "Runner.lnk", "exec!.lnk", "Other Tool.lnk"}));

    // What the user added. The uninstaller deletes shortcuts by name, so
    // files of those names stand in for shortcuts. File names are compared
    // without regard to case, so "DEINST!.lnk" in the group would be the
    // caption Deinst!'s shortcut: it is tried on the desktop only.
    for (const char* name : {"AUTOSTART!.lnk", "NEINIFNOTEXIST!.lnk", "NEIN!.lnk", "Uninstall.lnk", "notes.txt"})
        fixture::WriteFileBytes(installed.GroupDir + name, "user");
    for (const char* name : {"AUTOSTART!.lnk", "NEINIFNOTEXIST!.lnk", "DEINST!.lnk", "Manual.lnk", "Helper.lnk",
                             "Leia-me.lnk"})
        fixture::WriteFileBytes(desktop + name, "user");
    fixture::WriteFileBytes(installed.TargetDir + "user-notes.txt", "mine");
    ASSERT_TRUE(DeleteFileA((installed.TargetDir + "readme.txt").c_str()));
    // Sub-keys under the product's entry, several on one level.
    bench::WriteRegString(HKEY_LOCAL_MACHINE, installed.UninstallKey, "InstallLocation", installed.TargetDir);
    for (const char* sub : {"Details", "Details\\Deeper", "Patches\\KB1", "Patches\\KB2", "Zeta"}) {
        bench::WriteRegString(HKEY_LOCAL_MACHINE, installed.UninstallKey + "\\" + sub, "Note", sub);
        bench::WriteRegDword(HKEY_LOCAL_MACHINE, installed.UninstallKey + "\\" + sub, "Count", 2);
    }
    const Names otherBefore = uninstall::StateOf(other);

    UninstallerRun run = uninstall::UninstallThroughTheSystemList(installed);
    // The missing readme.txt is passed over without a word.
    uninstall::ExpectQuestionAndCompletion(run);

    // Listed files in sub-folders go, the sub-folders with them; the folder
    // with the user's file in it stays.
    EXPECT_EQ(uninstall::TreeOf(installed.TargetDir), (Names{"user-notes.txt"}));
    EXPECT_EQ(uninstall::NamesIn(installed.GroupDir),
              Sorted({"AUTOSTART!.lnk", "NEINIFNOTEXIST!.lnk", "NEIN!.lnk", "Uninstall.lnk", "notes.txt"}));
    EXPECT_EQ(uninstall::NamesIn(desktop, "*.lnk"),
              Sorted({"AUTOSTART!.lnk", "NEINIFNOTEXIST!.lnk", "DEINST!.lnk", "Manual.lnk", "Helper.lnk",
                      "Leia-me.lnk", "Other Tool.lnk"}));
    // The values the installer wrote go; the sub-keys, which are not the
    // product's own, stay, and with them the key.
    EXPECT_EQ(fixture::RegValueCount(HKEY_LOCAL_MACHINE, installed.UninstallKey), 0u);
    for (const char* sub : {"Details\\Deeper", "Patches\\KB1", "Patches\\KB2", "Zeta"})
        EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, installed.UninstallKey + "\\" + sub, "Note"), sub);
    EXPECT_EQ(uninstall::StateOf(other), otherBefore);
}

// A log whose fourth line is the bare prefix names no folder: its entry would
// be the Uninstall key itself, which holds every other product's entry.
TEST(UninstallRun, EmptyFolderNameLeavesTheUninstallKeyAlone) {
    Product product;
    product.Name = "Kit";
    product.Folder = "";
    product.Group = "Kit";
    product.Entries = {{"kit.exe", "Kit"}, {"uninst.exe", "DEINST!"}, {"Install.log", "NEIN!"}};
    uninstall::InstallSilently("C:\\CD-ROM\\Other Tool", OtherTool(), uninstall::ProgramFilesFolder());
    const Installed installed = uninstall::InstallSilently(Distribution, product, uninstall::ProgramFilesFolder());
    ASSERT_EQ(installed.TargetDir, uninstall::ProgramFilesFolder());
    ASSERT_EQ(uninstall::NamesIn(installed.GroupDir), Names{"Kit.lnk"});
    bench::WriteRegString(HKEY_LOCAL_MACHINE, uninstall::UninstallKey, "Left", "by someone");
    const Names registryBefore = uninstall::RegistryTreeOf(HKEY_LOCAL_MACHINE, uninstall::UninstallKey);

    bench::Process uninst = bench::Process::Start(
        "\"" + uninstall::WindowsFolder() + "uninst.exe\" \"" + installed.TargetDir + "\"", "C:\\");
    UninstallerRun run = uninstall::ConfirmAndWatch(uninst, uninstall::WaitForWelcome(uninst));
    uninstall::ExpectQuestionAndCompletion(run);

    EXPECT_EQ(uninstall::RegistryTreeOf(HKEY_LOCAL_MACHINE, uninstall::UninstallKey), registryBefore);
    ExpectAllListedFilesGone(product, installed);
    EXPECT_FALSE(bench::FileExists(installed.GroupDir));
    EXPECT_FALSE(bench::FileExists(uninstall::DesktopFolder() + "Kit.lnk"));
}

// When the "Programs" folder or the desktop folder is unknown, the
// shortcuts in it are not looked for elsewhere: shortcuts of the same names
// relative to the uninstaller's working folder stay.
struct UnknownFolder {
    const char* Name;
    bool ProgramsKnown;
    bool DesktopKnown;
};

class UninstallShellFolderTest : public testing::TestWithParam<UnknownFolder> {};

TEST_P(UninstallShellFolderTest, SkipsTheShortcutsOfAnUnknownFolder) {
    const UnknownFolder& c = GetParam();
    const Product product = SampleEditor();
    const Installed installed =
        uninstall::InstallSilently(Distribution, product, uninstall::ProgramFilesFolder());
    const std::string desktop = uninstall::DesktopFolder();
    const Names groupLinks = uninstall::NamesIn(installed.GroupDir);
    const Names desktopLinks = uninstall::NamesIn(desktop, "*.lnk");
    ASSERT_EQ(groupLinks.size(), 3u);
    ASSERT_EQ(desktopLinks.size(), 2u);

    const std::string work = "C:\\Work\\";
    for (const std::string& name : groupLinks) uninstall::PutFile(work + product.Group + "\\" + name, "relative");
    for (const std::string& name : desktopLinks) uninstall::PutFile(work + name, "relative");
    const Names workBefore = uninstall::TreeOf(work);
    if (!c.ProgramsKnown) {
        // Wine writes "Shell Folders" values back from "User Shell Folders"
        // whenever a program asks the shell for that folder; pointing the
        // latter at a missing folder keeps the deleted value deleted.
        bench::WriteRegExpandString(HKEY_CURRENT_USER, uninstall::UserShellFoldersKey, "Programs", "C:\\No Programs");
        ASSERT_TRUE(bench::DeleteRegValue(HKEY_CURRENT_USER, uninstall::ShellFoldersKey, "Programs"));
    }
    if (!c.DesktopKnown) {
        // Wine finds no desktop folder when this one does not exist.
        bench::WriteRegExpandString(HKEY_CURRENT_USER, uninstall::UserShellFoldersKey, "Desktop", "C:\\No Desktop");
    }

    UninstallerRun run = uninstall::UninstallThroughTheSystemList(installed, {}, work);
    uninstall::ExpectQuestionAndCompletion(run);

    EXPECT_EQ(uninstall::TreeOf(work), workBefore);
    EXPECT_EQ(uninstall::NamesIn(installed.GroupDir), c.ProgramsKnown ? Names{} : groupLinks);
    EXPECT_EQ(uninstall::IsFolder(installed.GroupDir), !c.ProgramsKnown);
    EXPECT_EQ(uninstall::NamesIn(desktop, "*.lnk"), c.DesktopKnown ? Names{} : desktopLinks);
    // The rest of the run is done all the same.
    EXPECT_FALSE(bench::FileExists(installed.TargetDir));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, installed.UninstallKey));
}

INSTANTIATE_TEST_SUITE_P(Uninstall, UninstallShellFolderTest,
                         testing::Values(UnknownFolder{"ProgramsMissing", false, true},
                                         UnknownFolder{"DesktopMissing", true, false}),
                         [](const testing::TestParamInfo<UnknownFolder>& info) { return info.param.Name; });

// ---------------------------------------------------------------- outside the NT family

TEST(UninstallNonNt, RemovesTheGroupThroughTheSingleByteCalls) {
    Product product = SampleEditor();
    product.Group = "Gr\xE1" "ficos \x80";
    const Installed installed =
        uninstall::InstallSilently(Distribution, product, uninstall::ProgramFilesFolder());
    const std::string desktop = uninstall::DesktopFolder();
    ASSERT_EQ(uninstall::NamesIn(installed.GroupDir).size(), 3u);
    ASSERT_EQ(uninstall::NamesIn(desktop, "*.lnk").size(), 2u);
    PretendWindows98("uninst.exe");

    UninstallerRun run = uninstall::UninstallThroughTheSystemList(installed);
    uninstall::ExpectQuestionAndCompletion(run);

    ExpectAllListedFilesGone(product, installed);
    EXPECT_FALSE(bench::FileExists(installed.TargetDir));
    EXPECT_FALSE(bench::FileExists(installed.GroupDir));
    EXPECT_EQ(uninstall::NamesIn(desktop, "*.lnk"), Names{});
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, installed.UninstallKey));
}

// Outside the NT family the "Programs" value is read through the registry
// layer, which accepts only strings: the run stops there with the fatal box.
TEST(UninstallNonNt, AProgramsValueThatIsNoStringEndsTheRunAfterTheFiles) {
    const Product product = SampleEditor();
    const Installed installed =
        uninstall::InstallSilently(Distribution, product, uninstall::ProgramFilesFolder());
    const std::string desktop = uninstall::DesktopFolder();
    const Names groupLinks = uninstall::NamesIn(installed.GroupDir);
    const Names desktopLinks = uninstall::NamesIn(desktop, "*.lnk");
    ASSERT_EQ(groupLinks.size(), 3u);
    ASSERT_EQ(desktopLinks.size(), 2u);
    bench::WriteRegDword(HKEY_CURRENT_USER, uninstall::ShellFoldersKey, "Programs", 7);
    PretendWindows98("uninst.exe");

    UninstallerRun run = uninstall::UninstallThroughTheSystemList(installed);

    ASSERT_EQ(run.Boxes.size(), 2u) << uninstall::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.caption, uninstall::ConfirmCaption);
    const bench::MessageBoxInfo& fatal = run.Boxes[1].Info;
    EXPECT_EQ(fatal.caption, "Application Error");
    EXPECT_EQ(fatal.text, "Registry error: Ung\xFCltiger Datentyp f\xFCr 'Programs'");
    EXPECT_EQ(fatal.owner, nullptr);
    EXPECT_EQ(fatal.icon, bench::IconKind::Error);
    EXPECT_EQ(fatal.buttons, std::vector<int>{IDOK});
    EXPECT_EQ(run.ExitCode, 1u);
    // The files went before the value was read, but for the log, which goes
    // after the entry: the next uninstall can still load it and finish.
    for (const Entry& entry : product.Entries) {
        EXPECT_EQ(bench::FileExists(installed.TargetDir + entry.FileName), entry.FileName == "Install.log")
            << entry.FileName;
    }
    EXPECT_EQ(uninstall::NamesIn(installed.GroupDir), groupLinks);
    EXPECT_EQ(uninstall::NamesIn(desktop, "*.lnk"), desktopLinks);
    EXPECT_TRUE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, installed.UninstallKey));
}

// ---------------------------------------------------------------- the welcome window

void ExpectWelcomeStays(const bench::Process& uninst, HWND welcome) {
    Sleep(300);
    EXPECT_TRUE(uninst.IsRunning());
    EXPECT_TRUE(IsWindowVisible(welcome));
    EXPECT_TRUE(IsWindowEnabled(welcome));
    EXPECT_EQ(fixture::VisibleWindowsOf(uninst.Id()), std::vector<HWND>{welcome});
}

// The close box asks the question of "Cancelar": No keeps the window.
void CloseBox(bench::Process& uninst, HWND welcome) {
    for (int answer : {IDNO, IDYES}) {
        PostMessageA(welcome, WM_SYSCOMMAND, SC_CLOSE, 0);
        HWND box = bench::WaitForMessageBox(uninstall::ExitCaption);
        bench::MessageBoxInfo info = bench::ReadMessageBox(box);
        EXPECT_EQ(info.text, uninstall::ExitText);
        EXPECT_EQ(info.owner, welcome);
        bench::PressButton(box, answer);
        if (answer == IDNO) ExpectWelcomeStays(uninst, welcome);
    }
    EXPECT_EQ(uninst.WaitForExitCode(), 0u);
}

void CancelNoThenYes(bench::Process& uninst, HWND welcome) {
    HWND cancel = bench::FindControl(welcome, "Button", uninstall::CancelButton);
    ASSERT_NE(cancel, nullptr);
    for (int answer : {IDNO, IDYES}) {
        bench::Click(cancel);
        HWND box = bench::WaitForMessageBox(uninstall::ExitCaption);
        bench::MessageBoxInfo info = bench::ReadMessageBox(box);
        EXPECT_EQ(info.text, uninstall::ExitText);
        EXPECT_EQ(info.owner, welcome);
        EXPECT_EQ(info.icon, bench::IconKind::Question);
        EXPECT_EQ(info.buttons, (std::vector<int>{IDYES, IDNO}));
        bench::PressButton(box, answer);
        if (answer == IDNO) ExpectWelcomeStays(uninst, welcome);
    }
    EXPECT_EQ(uninst.WaitForExitCode(), 0u);
}

void NextThenNo(bench::Process& uninst, HWND welcome) {
    bench::Click(bench::FindControl(welcome, "Button", uninstall::NextButton));
    HWND box = bench::WaitForMessageBox(uninstall::ConfirmCaption);
    bench::MessageBoxInfo info = bench::ReadMessageBox(box);
    EXPECT_EQ(info.text, uninstall::ConfirmText);
    EXPECT_EQ(info.owner, nullptr);
    EXPECT_EQ(info.icon, bench::IconKind::Question);
    EXPECT_EQ(info.buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_TRUE(IsWindowEnabled(welcome));
    bench::PressButton(box, IDNO);
    ExpectWelcomeStays(uninst, welcome);
    CloseBox(uninst, welcome);
}

TEST(UninstallWelcome, LeavingWithoutConfirmingRemovesNothing) {
    struct Way {
        const char* Name;
        std::function<void(bench::Process&, HWND)> Leave;
    } ways[] = {
        {"close box, No, close box, Yes", CloseBox},
        {"Cancelar, No, Cancelar, Yes", CancelNoThenYes},
        {"Pr\xF3ximo >, No, close box", NextThenNo},
    };
    const Installed installed =
        uninstall::InstallSilently(Distribution, SampleEditor(), uninstall::ProgramFilesFolder());
    const Names before = uninstall::StateOf(installed);
    const Names desktopBefore = uninstall::NamesIn(uninstall::DesktopFolder(), "*.lnk");
    ASSERT_GT(before.size(), 10u);
    ASSERT_EQ(desktopBefore.size(), 2u);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.Name);
        bench::Process uninst = bench::Process::Start(uninstall::UninstallStringOf(installed), "C:\\");
        way.Leave(uninst, uninstall::WaitForWelcome(uninst));
        EXPECT_EQ(uninstall::StateOf(installed), before);
        EXPECT_EQ(uninstall::NamesIn(uninstall::DesktopFolder(), "*.lnk"), desktopBefore);
    }
}

// The folder field can be edited, but the run works on the folder the
// uninstaller was started with.
TEST(UninstallWelcome, TextTypedIntoTheFolderFieldIsIgnored) {
    const Product product = SampleEditor();
    const Installed installed =
        uninstall::InstallSilently(Distribution, product, uninstall::ProgramFilesFolder());
    const std::string decoy = "C:\\Decoy\\";
    uninstall::PutFile(decoy + "Install.log", uninstall::LogOf(product));
    for (const Entry& entry : product.Entries) uninstall::PutFile(decoy + entry.FileName, "decoy");
    const Names decoyBefore = uninstall::TreeOf(decoy);

    bench::Process uninst = bench::Process::Start(uninstall::UninstallStringOf(installed), "C:\\");
    HWND welcome = uninstall::WaitForWelcome(uninst);
    HWND field = bench::ControlAt(welcome, 3);
    ASSERT_EQ(bench::GetText(field), installed.TargetDir);
    bench::SetText(field, decoy);
    ASSERT_EQ(bench::GetText(field), decoy);
    UninstallerRun run = uninstall::ConfirmAndWatch(uninst, welcome);
    uninstall::ExpectQuestionAndCompletion(run);

    EXPECT_EQ(uninstall::TreeOf(decoy), decoyBefore);
    EXPECT_FALSE(bench::FileExists(installed.TargetDir));
    EXPECT_FALSE(bench::FileExists(installed.GroupDir));
}

// ---------------------------------------------------------------- the windows

constexpr char Face[] = "MS Sans Serif";

// A point of a window's client area and whether it must be white (else the
// button face).
struct Sample {
    int X, Y;
    bool White;
};

void ExpectColours(HWND window, std::initializer_list<Sample> samples) {
    for (const Sample& sample : samples) {
        SCOPED_TRACE("at " + std::to_string(sample.X) + "," + std::to_string(sample.Y));
        EXPECT_EQ(uninstall::ClientPixel(window, sample.X, sample.Y),
                  sample.White ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE));
    }
}

TEST(UninstallWindows, WelcomeAndProgressWindowsAreAsDesigned) {
    const Installed installed =
        uninstall::InstallSilently(Distribution, SampleEditor(), uninstall::ProgramFilesFolder());
    bench::Process uninst = bench::Process::Start(uninstall::UninstallStringOf(installed), "C:\\");
    HWND welcome = uninstall::WaitForWelcome(uninst);

    EXPECT_EQ(bench::ClassName(welcome), "QuorClass");
    RECT rect;
    GetWindowRect(welcome, &rect);
    // On the test's 1024 x 768 display: (1024 - 512) / 2 and (768 - 360) / 2.
    EXPECT_EQ(rect.left, 256);
    EXPECT_EQ(rect.top, 204);
    EXPECT_EQ(rect.right - rect.left, 520);
    EXPECT_EQ(rect.bottom - rect.top, 360);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(welcome, GWL_STYLE)) & ~WS_VISIBLE & ~WS_CLIPSIBLINGS, 0x80C90000u);
    // The system adds the window edge to every captioned window.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(welcome, GWL_EXSTYLE)) & ~WS_EX_WINDOWEDGE, 0x00050000u);
    EXPECT_EQ(GetWindow(welcome, GW_OWNER), nullptr);
    RECT client;
    GetClientRect(welcome, &client);
    const int W = client.right - client.left;
    uninstall::ExpectControls(
        welcome,
        {
            {"Static", "Bem-vindo ao programa de desinstala\xE7\xE3o de Sample Editor 3!", 0x40020001, 0x00020000, -1,
             -1, W + 1, 49, Face, 18, 700},
            {"Static", "", 0x4000000B, 0x00020000, 0, 49, W, 2, nullptr, 0, 0},
            {"Static", "Pasta do programa:", 0x40000000, 0, 8, 64, 150, 21, Face, 8, 400},
            {"Edit", installed.TargetDir, 0x40000080, 0x00010200, 160, 64, 347, 21, Face, 8, 400},
            {"Static", "Com este programa, pode remover o software instalado a partir do seu computador!",
             0x40000000, 0, 8, 224, 503, 21, Face, 8, 400},
            {"Static", "", 0x4000000B, 0x00020000, 0, 279, W, 2, nullptr, 0, 0},
            {"Button", "Pr\xF3ximo >", 0x40030001, 0, W - 194, 290, 89, 25, Face, 8, 400},
            {"Button", "Cancelar", 0x40010000, 0, W - 97, 290, 89, 25, Face, 8, 400},
        });
    // The heading on white; the free end of the label and the window on the button face.
    ExpectColours(welcome, {{4, 4, true}, {150, 80, false}, {300, 150, false}});
    bench::SaveScreenshotAs("uninstall-welcome");

    bool sawProgress = false;
    UninstallerRun run = uninstall::ConfirmAndWatch(uninst, welcome, [&](const uninstall::SeenBox& box) {
        if (box.Info.caption != uninstall::DoneCaption) return;
        HWND progress = box.Info.owner;
        ASSERT_NE(progress, nullptr);
        sawProgress = true;
        fixture::ExpectProgressFrame(progress, uninstall::WelcomeTitle);
        EXPECT_EQ(GetWindow(progress, GW_OWNER), welcome);
        EXPECT_FALSE(IsWindowVisible(welcome));
        RECT client;
        GetClientRect(progress, &client);
        const int W = client.right - client.left;
        uninstall::ExpectControls(
            progress,
            {
                {"Static", "Desinstala\xE7\xE3o do programa em curso... Por favor, aguarde...", 0x40000001, 0, -1,
                 -1, W + 1, 49, Face, 18, 700},
                {"Static", "Remover programa...", 0x40000001, 0x00000200, 10, 70, W - 20, 200, Face, 8, 400},
                {"Static", "", 0x4000000B, 0x00020000, 0, 279, W, 2, nullptr, 0, 0},
                {"Static", "", 0x4000000B, 0x00020000, 0, 49, W, 2, nullptr, 0, 0},
                {"Button", "Pr\xF3ximo >", 0x48000000, 0, W - 194, 290, 89, 25, Face, 8, 400},
                {"Button", "Cancelar", 0x48000000, 0, W - 97, 290, 89, 25, Face, 8, 400},
            });
        // Heading and framed text on white, the rest on the button face;
        // points away from the message box in the middle of the screen.
        ExpectColours(progress, {{4, 4, true}, {20, 250, true}, {5, 150, false}});
        bench::SaveScreenshotAs("uninstall-progress");
    });
    EXPECT_TRUE(sawProgress);
    uninstall::ExpectQuestionAndCompletion(run);
}

}  // namespace
