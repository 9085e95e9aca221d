// The installer's welcome window, driven from outside as a user would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "wine_fixture.h"

namespace {

// Serves twice: the folder setup.exe and its log are started from, and the destination the window
// proposes. The folder line of the log, C:\Programme\Sample Editor, has a different parent, so the
// two cannot be mistaken for each other.
const char Product[] = "C:\\Program Files\\Sample Editor";
// Relative to HKEY_LOCAL_MACHINE. The tests that cancel look for this key to prove that nothing
// was registered.
const char Uninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sample Editor";

// Gives a log with one entry: seven header lines, the last of which is the count "1", then the
// pair "Install.log" and "NEIN!". The count must match the pairs that follow. Only the third line,
// the name shown in the heading, varies; the fifth, the name of the product folder, stays "Sample
// Editor".
std::string Log(const std::string& productName = "Sample Editor 3") {
    return fixture::LogText({"QUORVEL Kestrow 2.0 - Install.log", "Nicht ver\xE4ndern, nicht l\xF6schen!", productName,
                             "C:\\Programme\\Sample Editor", "Sample Editor", "", "1", "Install.log", "NEIN!"});
}

// Each test calls Start first and then works on the returned window. The process is kept in the
// fixture so that the test can still ask whether it runs and how it ended.
class WelcomeWindowTest : public testing::Test {
protected:
    // Starts the installer of a product in `Product` and waits for its window.
    HWND Start(const std::string& arguments = {}, const std::string& log = Log()) {
        // The order matters: copying the program and writing the log both throw if the folder is
        // missing, and the log has to be in place before the program starts.
        fixture::MakeFolder(Product);
        fixture::CopyProgram("setup.exe", Product);
        fixture::WriteFileBytes(std::string(Product) + "\\Install.log", log);
        // The path holds a space, so it is quoted to stay one argument; the test's own arguments
        // follow after the closing quote.
        setup_.emplace(bench::Process::Start(std::string("\"") + Product + "\\setup.exe\" " + arguments));
        return bench::WaitForWindow("QuorClass", "QUORVEL Install");
    }
    // Empty until Start has run, so it may be dereferenced only after that.
    std::optional<bench::Process> setup_;
};

TEST_F(WelcomeWindowTest, WindowAndControlsAreAsDesigned) {
    HWND window = Start();
    RECT rect;
    GetWindowRect(window, &rect);
    // On the test's 1024 x 768 display: (1024 - 512) / 2 and (768 - 360) / 2.
    EXPECT_EQ(rect.left, 256);
    EXPECT_EQ(rect.top, 204);
    EXPECT_EQ(rect.right - rect.left, 520);
    EXPECT_EQ(rect.bottom - rect.top, 390);
    // Showing the window sets WS_VISIBLE and the system adds WS_CLIPSIBLINGS, so both are removed
    // before the exact comparison.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & ~WS_VISIBLE & ~WS_CLIPSIBLINGS, 0x80C90000u);
    // Only the bits of the mask are compared; other extended bits do not matter here.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)) & 0x00050000u, 0x00050000u);
    EXPECT_EQ(bench::ClassName(window), "QuorClass");

    RECT client;
    GetClientRect(window, &client);
    // The table follows the real client width instead of assuming one. The heading starts at -1
    // and is W + 1 wide, so it ends exactly at W. The lower buttons are 89 wide: one ends at W -
    // 105, the other starts at W - 97 and ends at W - 8, which leaves gaps of 8.
    const int W = client.right - client.left;
    // The two separator lines carry a null face instead, as they have no font. In the texts below,
    // a literal is split after \xED because the escape would otherwise take the following "c" as
    // another hex digit.
    const char* ms = "MS Sans Serif";
    // In reading order, each label right before its field. The destination
    // field is a tab stop and no control parent; WS_GROUP starts the heading,
    // the browse button, the two boxes, the note after them and the two lower
    // buttons.
    const std::vector<fixture::ExpectedControl> expected = {
        {"Static", "Bem-vindo ao programa de instala\xE7\xE3o de Sample Editor 3!", 0x40020001, 0x00020000, -1, -1,
         W + 1, 49, ms, 18, 700},
        {"Static", "", 0x4000000B, 0x00020000, 0, 49, W, 2, nullptr, 0, 0},
        {"Static", "Ficheiro fonte:", 0x40000000, 0, 8, 64, 150, 21, ms, 8, 400},
        {"Edit", std::string(Product) + "\\", 0x40000880, 0x00010200, 160, 64, 347, 21, ms, 8, 400},
        {"Static", "Pasta de destino:", 0x40000000, 0, 8, 88, 150, 21, ms, 8, 400},
        {"Edit", "C:\\Program Files\\Sample Editor", 0x40010080, 0x00000200, 160, 88, 347, 21, ms, 8, 400},
        {"Button", "Navegar...", 0x40030000, 0, 160, 115, 89, 25, ms, 8, 400},
        {"Button", "Criar um \xED" "cone de atalho no ambiente de trabalho", 0x40030003, 0, 8, 150, 300, 21, ms, 8, 400},
        {"Button", "Iniciar o programa depois da instala\xE7\xE3o", 0x40010003, 0, 8, 171, 300, 21, ms, 8, 400},
        {"Static",
         "Este software cont\xE9m um programa de desinstala\xE7\xE3o. Este encontra-se no painel de controlo do Windows "
         "em Software.\r\rCom o par\xE2metro de linha de comando silencioso pode proceder \xE0 instala\xE7\xE3o sem "
         "interac\xE7\xE3o para o utilizador.",
         0x40020000, 0, 8, 224, 503, 83, ms, 8, 400},
        {"Static", "", 0x4000000B, 0x00020000, 0, 309, W, 2, nullptr, 0, 0},
        {"Button", "Pr\xF3ximo >", 0x40030001, 0, W - 194, 320, 89, 25, ms, 8, 400},
        {"Button", "Cancelar", 0x40010000, 0, W - 97, 320, 89, 25, ms, 8, 400},
    };

    fixture::ExpectControls(window, expected);
    std::vector<bench::Control> controls = bench::ListControls(window);
    // Counted from 0 in the table above, 7 and 8 are the two check boxes. Both must start checked,
    // which CheckBoxesOnlyToggle relies on.
    EXPECT_EQ(bench::GetCheck(controls[7].hwnd), BST_CHECKED);
    EXPECT_EQ(bench::GetCheck(controls[8].hwnd), BST_CHECKED);
    bench::SaveScreenshotAs("welcome-window");

    // The running program's own module carries its icon and its manifest.
    EXPECT_TRUE(bench::ReadRunningModuleResource(window, MAKEINTRESOURCEA(14), "MAINICON").has_value());
    std::optional<std::string> manifest = bench::ReadRunningModuleResource(window, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));
    // Fatal, because the lines below dereference the manifest.
    ASSERT_TRUE(manifest.has_value());
    EXPECT_NE(manifest->find("processorArchitecture=\"amd64\""), std::string::npos) << *manifest;
    EXPECT_NE(manifest->find("Your application description here."), std::string::npos) << *manifest;
}

// The loader refuses a longer name: the uninstaller's heading holds 212.
TEST_F(WelcomeWindowTest, LongestProductNameFitsTheHeadingWhole) {
    HWND window = Start({}, Log(std::string(212, 'P')));
    // The fixed text adds 39 bytes before the name and 1 after it, so all 39 + 212 + 1 = 252 bytes
    // must come back uncut.
    std::string heading = bench::GetText(bench::ControlAt(window, 0));
    EXPECT_EQ(heading, "Bem-vindo ao programa de instala\xE7\xE3o de " + std::string(212, 'P') + "!");
}

TEST_F(WelcomeWindowTest, CancelAsksFirst) {
    HWND window = Start();
    HWND cancel = bench::FindControl(window, "Button", "Cancelar");
    ASSERT_NE(cancel, nullptr);

    bench::Click(cancel);
    HWND box = bench::WaitForMessageBox("Sair do programa");
    bench::MessageBoxInfo info = bench::ReadMessageBox(box);
    EXPECT_EQ(info.text, "Pretende mesmo sair do programa?");
    EXPECT_EQ(info.owner, window);
    EXPECT_EQ(info.buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(info.icon, bench::IconKind::Question);
    bench::PressButton(box, IDNO);
    // Gives the program time to end if "No" were taken for "Yes"; checked at once, it could still
    // be running on its way out.
    Sleep(300);
    EXPECT_TRUE(setup_->IsRunning());
    EXPECT_TRUE(IsWindowVisible(window));

    // The second click also shows that answering "No" left the button working.
    bench::Click(cancel);
    bench::AnswerMessageBox("Sair do programa", IDYES);
    EXPECT_EQ(setup_->WaitForExitCode(), 0u);
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, Uninstall));
    // Start itself creates the product folder, so its presence proves nothing; the check looks for
    // the same name one level below.
    EXPECT_FALSE(bench::FileExists("C:\\Program Files\\Sample Editor\\Sample Editor"));
}

// The close box (and Alt+F4, which the system turns into the same command)
// asks the question of "Cancelar" before the installer ends.
TEST_F(WelcomeWindowTest, CloseBoxAsksFirst) {
    HWND window = Start();
    // Posted, not sent: a sent message would return only after the question is answered, and it is
    // this test that has to answer it.
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    HWND box = bench::WaitForMessageBox("Sair do programa");
    bench::MessageBoxInfo info = bench::ReadMessageBox(box);
    EXPECT_EQ(info.text, "Pretende mesmo sair do programa?");
    EXPECT_EQ(info.owner, window);
    bench::PressButton(box, IDNO);
    Sleep(300);
    EXPECT_TRUE(setup_->IsRunning());
    EXPECT_TRUE(IsWindowVisible(window));

    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    bench::AnswerMessageBox("Sair do programa", IDYES);
    EXPECT_EQ(setup_->WaitForExitCode(), 0u);
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, Uninstall));
}

TEST_F(WelcomeWindowTest, CheckBoxesOnlyToggle) {
    HWND window = Start();
    std::vector<bench::Control> before = bench::ListControls(window);
    bench::ToggleCheck(before[7].hwnd);
    bench::ToggleCheck(before[8].hwnd);
    EXPECT_EQ(bench::GetCheck(before[7].hwnd), BST_UNCHECKED);
    EXPECT_EQ(bench::GetCheck(before[8].hwnd), BST_UNCHECKED);
    Sleep(200);
    EXPECT_TRUE(setup_->IsRunning());
    // Exactly the one window: toggling must open neither a message box nor another window.
    EXPECT_EQ(fixture::VisibleWindowsOf(setup_->Id()), std::vector<HWND>{window});
}

TEST_F(WelcomeWindowTest, FolderBrowserProposesTheChosenFolderWithTheProductFolder) {
    // The cases run in order on one window, each starting from the field the last one left. The
    // final cancel must therefore keep C:\Sample Editor and not go back to the first proposal.
    // "C:\" already ends in a backslash, so no second one may appear before the product folder.
    struct Case {
        const char* Chosen;  // nullptr: cancel
        std::string Target;
    } cases[] = {
        {nullptr, "C:\\Program Files\\Sample Editor"},
        {"C:\\Apps", "C:\\Apps\\Sample Editor"},
        {"C:\\", "C:\\Sample Editor"},
        {nullptr, "C:\\Sample Editor"},
    };
    // The dialog can only select a folder that exists.
    fixture::MakeFolder("C:\\Apps");
    HWND window = Start();
    HWND browse = bench::FindControl(window, "Button", "Navegar...");
    HWND target = bench::ControlAt(window, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Chosen ? c.Chosen : "cancel");
        bench::Click(browse);
        // #32770 is the system's class for dialogs, so the search is limited to the installer's
        // own process.
        HWND dialog = bench::WaitForProcessWindow(setup_->Id(), "#32770");
        EXPECT_NE(bench::FindControl(dialog, "Static", "Choose destination folder"), nullptr);
        if (c.Chosen == nullptr) {
            bench::PressButton(dialog, IDCANCEL);
        } else {
            fixture::ChooseFolderInBrowser(dialog, c.Chosen);
        }
        EXPECT_EQ(bench::GetText(target), c.Target);
    }
}

TEST_F(WelcomeWindowTest, BrowsedFolderReplacesTypedText) {
    HWND window = Start();
    HWND target = bench::ControlAt(window, 5);
    // Nothing of the typed path may survive in the result, neither its drive nor its folder.
    bench::SetText(target, "D:\\typed");
    bench::Click(bench::FindControl(window, "Button", "Navegar..."));
    fixture::ChooseFolderInBrowser(bench::WaitForProcessWindow(setup_->Id(), "#32770"), "C:\\windows");
    EXPECT_EQ(bench::GetText(target), "C:\\windows\\Sample Editor");
}

// "-silent" as a whole argument, in any letter case and in any place, skips
// the window: a deployment tool's reordered or re-cased command must not wait
// for a click. A slash or a longer word is no switch.
TEST(InstallerArguments, SilentIsRecognisedAsAWholeArgumentAnywhere) {
    // Starts the program itself instead of using the fixture, whose Start waits for a window that
    // the silent cases must not show.
    struct Case {
        const char* Arguments;
        bool Silent;
    } cases[] = {
        {"-silent", true},
        {"\"-silent\"", true},
        {"-silent extra", true},
        {"-SILENT", true},
        {"x -silent", true},
        {"-noboxes -Silent", true},
        {"/silent", false},
        {"-silently", false},
        {"", false},
    };
    fixture::MakeFolder(Product);
    fixture::CopyProgram("setup.exe", Product);
    fixture::WriteFileBytes(std::string(Product) + "\\Install.log", Log());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments);
        bench::Process setup = bench::Process::Start(std::string("\"") + Product + "\\setup.exe\" " + c.Arguments);
        if (c.Silent) {
            // The run ends the program; the welcome window is never shown.
            bool sawWindow = false;
            // Each turn waits up to 10 ms for the end and then looks for the window, so one
            // sighting at any turn is remembered until the check after the loop.
            while (!setup.WaitForExit(10)) {
                if (bench::FindVisibleWindow("QuorClass", nullptr) != nullptr) sawWindow = true;
            }
            EXPECT_FALSE(sawWindow);
            EXPECT_EQ(setup.ExitCode(), 0u);
        } else {
            HWND window = bench::WaitForWindow("QuorClass", "QUORVEL Install");
            bench::CloseAndLeave(setup, window);
            EXPECT_EQ(setup.ExitCode(), 0u);
        }
    }
}

TEST(WindowToolkit, ASecondRegistrationOfAClassEndsTheProgram) {
    // RunUntilExit reads the box and presses its first button, here the only one, before it waits
    // for the end.
    fixture::Outcome outcome = fixture::RunUntilExit(bench::BinDir() + "\\toolkit_probe.exe twice");
    ASSERT_TRUE(outcome.box.has_value());
    EXPECT_EQ(outcome.box->text, "Can not Register Class");
    EXPECT_EQ(outcome.box->buttons, std::vector<int>{IDOK});
    EXPECT_EQ(outcome.box->icon, bench::IconKind::Error);
    EXPECT_EQ(outcome.box->owner, nullptr);
    // The program ends with code 0 even after this error, so only the box tells the failure.
    EXPECT_EQ(outcome.exitCode, 0u);
}

}  // namespace
