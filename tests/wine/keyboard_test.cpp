// Both welcome windows driven by the keyboard alone: real key presses
// (xdotool on the test's X display), the focus read back after each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "install_fixture.h"
#include "uninstall_fixture.h"
#include "wine_fixture.h"

namespace {

const char Distribution[] = "C:\\CD-ROM\\Sample Editor";

install::Product SmallProduct() {
    install::Product product;
    product.Entries = {{"readme.txt", "Leia-me", "read me"}, install::LogEntry()};
    return product;
}

// Which of the push buttons carries the default frame, the one Enter presses.
HWND DefaultOf(const std::vector<HWND>& buttons) {
    HWND found = nullptr;
    for (HWND button : buttons) {
        if ((GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) != BS_DEFPUSHBUTTON) continue;
        if (found != nullptr) return nullptr;  // two would be a fault too
        found = button;
    }
    return found;
}

std::string NameOf(HWND control) {
    return control == nullptr ? "nothing" : bench::ClassName(control) + " \"" + bench::GetText(control) + "\"";
}

// One key press and where the focus and the default frame must be after it.
struct Step {
    const char* Keys;
    HWND Focus;
    HWND Default;
};

void Walk(HWND window, const std::vector<HWND>& buttons, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        bench::PressKeys(window, step.Keys);
        HWND focus = bench::WaitForFocus(window, step.Focus);
        EXPECT_EQ(focus, step.Focus) << step.Keys << ": the focus is on " << NameOf(focus) << ", not on "
                                     << NameOf(step.Focus);
        EXPECT_EQ(DefaultOf(buttons), step.Default) << step.Keys << ": the default button is "
                                                    << NameOf(DefaultOf(buttons));
    }
}

// The exit question, owned by the welcome window, answered from the
// keyboard: Return takes the first button (Yes), Tab then Return the second (No).
void AnswerExitQuestion(HWND welcome, bool yes) {
    HWND box = bench::WaitForMessageBox("Sair do programa");
    bench::MessageBoxInfo info = bench::ReadMessageBox(box);
    EXPECT_EQ(info.text, "Pretende mesmo sair do programa?");
    EXPECT_EQ(info.owner, welcome);
    bench::PressKeys(box, yes ? "Return" : "Tab Return");
    EXPECT_TRUE(bench::WaitForWindowGone(box));
}

struct InstallerWindow {
    HWND Welcome, Target, Browse, Desktop, Start, Next, Cancel;
};

InstallerWindow Controls(HWND welcome) {
    return {welcome,
            bench::ControlAt(welcome, 5),
            bench::FindControl(welcome, "Button", "Navegar..."),
            bench::FindControl(welcome, "Button", "Criar um \xED" "cone de atalho no ambiente de trabalho"),
            bench::FindControl(welcome, "Button", "Iniciar o programa depois da instala\xE7\xE3o"),
            bench::FindControl(welcome, "Button", "Pr\xF3ximo >"),
            bench::FindControl(welcome, "Button", "Cancelar")};
}

// The focus starts on the destination field, its proposal selected whole so
// that typing replaces it; Tab and Shift+Tab go round the tab stops in
// reading order; the arrows move inside the two boxes and inside the two
// lower buttons, never onto a label. The default frame is on the push button
// that has the focus, else on "Próximo >".
TEST(InstallerKeyboard, TabShiftTabAndTheArrowsFollowTheReadingOrder) {
    install::MakeDistribution(Distribution, SmallProduct());
    bench::Process setup = install::StartInstaller(Distribution);
    const InstallerWindow w = Controls(install::WaitForWelcome(setup));
    const std::vector<HWND> buttons = {w.Browse, w.Next, w.Cancel};

    ASSERT_EQ(bench::WaitForFocus(w.Welcome, w.Target), w.Target) << "no first focus on the destination field";
    const std::string proposed = bench::GetText(w.Target);
    DWORD selection = static_cast<DWORD>(SendMessageA(w.Target, EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(selection), 0);
    EXPECT_EQ(HIWORD(selection), proposed.size());
    EXPECT_EQ(DefaultOf(buttons), w.Next);

    Walk(w.Welcome, buttons,
         {
             {"Tab", w.Browse, w.Browse},
             {"Tab", w.Desktop, w.Next},
             {"Tab", w.Start, w.Next},
             {"Tab", w.Next, w.Next},
             {"Tab", w.Cancel, w.Cancel},
             {"Tab", w.Target, w.Next},
             {"shift+Tab", w.Cancel, w.Cancel},
             {"shift+Tab", w.Next, w.Next},
             {"shift+Tab", w.Start, w.Next},
             {"shift+Tab", w.Desktop, w.Next},
             {"shift+Tab", w.Browse, w.Browse},
             {"shift+Tab", w.Target, w.Next},
             // The arrows: the two boxes are one group, the two lower buttons another.
             {"Tab Tab", w.Desktop, w.Next},
             {"Down", w.Start, w.Next},
             {"Down", w.Desktop, w.Next},
             {"Up", w.Start, w.Next},
             {"shift+Tab shift+Tab Down", w.Browse, w.Browse},
             {"shift+Tab Tab Tab Tab Tab", w.Next, w.Next},
             {"Right", w.Cancel, w.Cancel},
             {"Right", w.Next, w.Next},
             {"Left", w.Cancel, w.Cancel},
             {"Up", w.Next, w.Next},
         });
    // Nothing was typed or toggled on the way.
    EXPECT_EQ(bench::GetText(w.Target), proposed);
    EXPECT_EQ(bench::GetCheck(w.Desktop), BST_CHECKED);
    EXPECT_EQ(bench::GetCheck(w.Start), BST_CHECKED);
    bench::CloseAndLeave(setup, w.Welcome);
}

// Typing replaces the proposed folder, Space toggles the box that has the
// focus, and Enter on a box presses "Próximo >": the product goes where it
// was typed.
TEST(InstallerKeyboard, ADestinationTypedAndEnterInstallThere) {
    const install::Product product = SmallProduct();
    install::MakeDistribution(Distribution, product);
    bench::Process setup = install::StartInstaller(Distribution);
    const InstallerWindow w = Controls(install::WaitForWelcome(setup));
    ASSERT_EQ(bench::WaitForFocus(w.Welcome, w.Target), w.Target);

    bench::TypeText(w.Welcome, "C:\\Typed\\Editor");
    EXPECT_EQ(bench::GetText(w.Target), "C:\\Typed\\Editor");
    bench::PressKeys(w.Welcome, "Tab Tab space Tab space");
    ASSERT_EQ(bench::WaitForFocus(w.Welcome, w.Start), w.Start);
    EXPECT_EQ(bench::GetCheck(w.Desktop), BST_UNCHECKED);
    EXPECT_EQ(bench::GetCheck(w.Start), BST_UNCHECKED);

    bench::PressKeys(w.Welcome, "Return");
    install::InstallerRun run = install::WatchToEnd(setup);
    EXPECT_EQ(run.ExitCode, 0u) << install::DescribeBoxes(run);
    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.caption, install::CompletionCaption);
    EXPECT_EQ(run.Boxes[0].Info.text, install::CompletionText(false, false));
    install::ExpectInstalled("C:\\Typed\\Editor\\readme.txt", "read me");
}

// Esc, Alt+F4 and Enter on "Cancelar" each ask the exit question: No gives
// the focus back where it was, Yes ends the installer with nothing installed.
TEST(InstallerKeyboard, EscAltF4AndEnterOnCancelAskBeforeLeaving) {
    struct Way {
        const char* Name;
        const char* Keys;
        bool OnCancel;  // the keys move the focus to "Cancelar" first
    } ways[] = {
        {"Esc", "Escape", false},
        {"Alt+F4", "alt+F4", false},
        {"Enter on Cancelar", "shift+Tab Return", true},
    };
    install::MakeDistribution(Distribution, SmallProduct());
    for (const Way& way : ways) {
        SCOPED_TRACE(way.Name);
        bench::Process setup = install::StartInstaller(Distribution);
        const InstallerWindow w = Controls(install::WaitForWelcome(setup));
        ASSERT_EQ(bench::WaitForFocus(w.Welcome, w.Target), w.Target);

        bench::PressKeys(w.Welcome, way.Keys);
        AnswerExitQuestion(w.Welcome, false);
        HWND before = way.OnCancel ? w.Cancel : w.Target;
        EXPECT_EQ(bench::WaitForFocus(w.Welcome, before), before);
        EXPECT_TRUE(setup.IsRunning());
        EXPECT_TRUE(IsWindowVisible(w.Welcome));

        bench::PressKeys(w.Welcome, way.OnCancel ? "Return" : way.Keys);
        AnswerExitQuestion(w.Welcome, true);
        EXPECT_EQ(setup.WaitForExitCode(), 0u);
        EXPECT_FALSE(bench::FileExists(install::ProgramFilesFolder() + "Sample Editor"));
    }
}

const char UninstallDistribution[] = "C:\\CD-ROM\\Uninstall Sample";

uninstall::Product InstalledProduct() {
    uninstall::Product product;
    product.Entries = {{"readme.txt", "Leia-me"}, {"uninst.exe", "DEINST!"}, {"Install.log", "NEIN!"}};
    return product;
}

// The uninstaller has no field that asks anything: the focus starts on
// "Próximo >", Tab and the arrows go between the two buttons. Enter asks the
// question of "Próximo >" (No leaves everything), Esc and Alt+F4 the exit
// question; Yes to that ends it with nothing removed.
TEST(UninstallerKeyboard, TheTwoButtonsEnterEscAndAltF4) {
    const uninstall::Installed installed =
        uninstall::InstallSilently(UninstallDistribution, InstalledProduct(), uninstall::ProgramFilesFolder());
    const std::vector<std::string> before = uninstall::StateOf(installed);
    bench::Process uninst = bench::Process::Start(uninstall::UninstallStringOf(installed), "C:\\");
    HWND welcome = uninstall::WaitForWelcome(uninst);
    HWND next = bench::FindControl(welcome, "Button", uninstall::NextButton);
    HWND cancel = bench::FindControl(welcome, "Button", uninstall::CancelButton);
    const std::vector<HWND> buttons = {next, cancel};
    ASSERT_EQ(bench::WaitForFocus(welcome, next), next) << "no first focus on \"Pr\xF3ximo >\"";

    Walk(welcome, buttons,
         {
             {"Tab", cancel, cancel},
             {"Tab", next, next},
             {"shift+Tab", cancel, cancel},
             {"shift+Tab", next, next},
             {"Right", cancel, cancel},
             {"Right", next, next},
             {"Left", cancel, cancel},
             {"Left", next, next},
         });

    bench::PressKeys(welcome, "Return");
    HWND question = bench::WaitForMessageBox(uninstall::ConfirmCaption);
    EXPECT_EQ(bench::ReadMessageBox(question).text, uninstall::ConfirmText);
    bench::PressKeys(question, "Tab Return");
    EXPECT_TRUE(bench::WaitForWindowGone(question));
    EXPECT_EQ(bench::WaitForFocus(welcome, next), next);

    bench::PressKeys(welcome, "Escape");
    AnswerExitQuestion(welcome, false);
    EXPECT_EQ(bench::WaitForFocus(welcome, next), next);
    EXPECT_TRUE(uninst.IsRunning());

    bench::PressKeys(welcome, "alt+F4");
    AnswerExitQuestion(welcome, true);
    EXPECT_EQ(uninst.WaitForExitCode(), 0u);
    EXPECT_EQ(uninstall::StateOf(installed), before);
}

// The question of "Próximo >" has no owner, so the welcome window stays
// usable under it: its keys still move the focus there, while the question's
// own message loop runs. Yes then removes the product.
TEST(UninstallerKeyboard, TheWindowKeepsItsKeysUnderTheQuestionAndYesUninstalls) {
    const uninstall::Installed installed =
        uninstall::InstallSilently(UninstallDistribution, InstalledProduct(), uninstall::ProgramFilesFolder());
    bench::Process uninst = bench::Process::Start(uninstall::UninstallStringOf(installed), "C:\\");
    HWND welcome = uninstall::WaitForWelcome(uninst);
    HWND next = bench::FindControl(welcome, "Button", uninstall::NextButton);
    HWND cancel = bench::FindControl(welcome, "Button", uninstall::CancelButton);
    ASSERT_EQ(bench::WaitForFocus(welcome, next), next);

    bench::PressKeys(welcome, "Return");
    HWND question = bench::WaitForMessageBox(uninstall::ConfirmCaption);
    // A click on the window's empty face, left of the question in the middle
    // of the screen, brings it to the front, with its focus back.
    bench::ClickAt(welcome, 20, 265);
    HWND focus = bench::WaitForFocus(welcome, next);
    ASSERT_EQ(focus, next) << "the focus is on " << NameOf(focus) << ", in front is " << NameOf(GetForegroundWindow());
    bench::PressKeys(welcome, "Tab");
    EXPECT_EQ(bench::WaitForFocus(welcome, cancel), cancel) << "Tab under the question did not move the focus";
    EXPECT_EQ(DefaultOf({next, cancel}), cancel);

    bench::PressButton(question, IDYES);
    HWND done = bench::WaitForMessageBox(uninstall::DoneCaption);
    EXPECT_EQ(bench::ReadMessageBox(done).text, uninstall::DoneText);
    bench::PressKeys(done, "Return");
    EXPECT_EQ(uninst.WaitForExitCode(), 0u);
    EXPECT_FALSE(bench::FileExists(installed.TargetDir + "readme.txt"));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, installed.UninstallKey));
}

}  // namespace
