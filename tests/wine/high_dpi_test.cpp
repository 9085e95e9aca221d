// Both welcome windows on a screen of 144 DPI (150 %) beside the same
// windows at 96: every rectangle and font height 1.5 times as large, within
// rounding, and the labels whole in the fonts actually used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "driver.h"
#include "install_fixture.h"
#include "uninstall_fixture.h"
#include "wine_fixture.h"

namespace {

const char Distribution[] = "C:\\CD-ROM\\Sample Editor";

// A number of the 96-DPI window 1.5 times as large, as the program rounds it
// (or one pixel off, where the system's frame at 144 DPI rounds otherwise).
void ExpectOneAndAHalf(LONG at96, LONG at144, const std::string& what) {
    EXPECT_LE(std::abs(2 * at144 - 3 * at96), 2) << what << ": " << at96 << " at 96 DPI, " << at144 << " at 144";
}

// An x or a width counts either from the left or from the client width W.
void ExpectEdgeScaled(LONG at96, LONG w96, LONG at144, LONG w144, const std::string& what) {
    bool fromLeft = std::abs(2 * at144 - 3 * at96) <= 2;
    bool fromWidth = std::abs(2 * (w144 - at144) - 3 * (w96 - at96)) <= 2;
    EXPECT_TRUE(fromLeft || fromWidth) << what << ": " << at96 << " of " << w96 << " at 96 DPI, " << at144 << " of "
                                       << w144 << " at 144";
}

int ClientWidth(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    return client.right - client.left;
}

// What a welcome window looks like: its frame, and its controls with fonts.
struct Look {
    RECT Frame{};
    int W = 0;
    std::vector<bench::Control> Controls;
};

Look LookAt(HWND window) {
    Look look;
    GetWindowRect(window, &look.Frame);
    look.W = ClientWidth(window);
    look.Controls = bench::ListControlsWithFonts(window);
    return look;
}

void ExpectScaled(const Look& at96, const Look& at144) {
    ExpectOneAndAHalf(at96.Frame.right - at96.Frame.left, at144.Frame.right - at144.Frame.left, "window width");
    ExpectOneAndAHalf(at96.Frame.bottom - at96.Frame.top, at144.Frame.bottom - at144.Frame.top, "window height");
    ASSERT_EQ(at96.Controls.size(), at144.Controls.size());
    for (size_t i = 0; i < at96.Controls.size(); ++i) {
        const bench::Control& a = at96.Controls[i];
        const bench::Control& b = at144.Controls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + ": " + bench::DescribeControl(b));
        EXPECT_EQ(b.text, a.text);
        EXPECT_EQ(b.style, a.style);
        ExpectEdgeScaled(a.rect.left, at96.W, b.rect.left, at144.W, "x");
        ExpectOneAndAHalf(a.rect.top, b.rect.top, "y");
        ExpectEdgeScaled(a.rect.right - a.rect.left, at96.W, b.rect.right - b.rect.left, at144.W, "width");
        ExpectOneAndAHalf(a.rect.bottom - a.rect.top, b.rect.bottom - b.rect.top, "height");
        ASSERT_EQ(a.font.has_value(), b.font.has_value());
        if (!a.font) continue;
        EXPECT_EQ(b.font->face, a.font->face);
        EXPECT_EQ(b.font->weight, a.font->weight);
        EXPECT_EQ(2 * b.font->height, 3 * a.font->height) << "font height";
    }
}

// Every label, heading and check box shows its text whole: one line of it
// fits its rectangle in the font the control has, measured inside the
// program, beside the check box's square for a check box. The note is the
// one text laid out on several lines (its two paragraphs), so it is left out.
void ExpectTextsFit(const Look& look, unsigned dpi) {
    for (const bench::Control& control : look.Controls) {
        if (!control.font || control.text.empty() || bench::SameClass(control.hwnd, "Edit")) continue;
        if (control.text.find('\r') != std::string::npos) continue;
        LONG room = control.rect.right - control.rect.left;
        if ((control.style & BS_TYPEMASK) == BS_AUTOCHECKBOX && bench::SameClass(control.hwnd, "Button")) {
            room -= static_cast<LONG>(16 * dpi / 96);  // the square and the gap before the text
        }
        EXPECT_LE(control.font->textExtent.cx, room) << "cut: " << bench::DescribeControl(control);
        EXPECT_LE(control.font->textExtent.cy, control.rect.bottom - control.rect.top)
            << "cut: " << bench::DescribeControl(control);
    }
}

// The screen DPI Wine gives the programs started after this: the value it
// reads when a program starts.
void SetScreenDpi(DWORD dpi) {
    bench::WriteRegDword(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels", dpi);
    bench::WriteRegDword(HKEY_CURRENT_CONFIG, "Software\\Fonts", "LogPixels", dpi);
}

struct Program {
    const char* Name;
    std::function<bench::Process()> Start;
    std::function<HWND(const bench::Process&)> WaitForWelcome;
};

std::vector<Program> BothPrograms() {
    install::Product product;
    product.Entries = {{"readme.txt", "Leia-me", "read me"}, install::LogEntry()};
    install::MakeDistribution(Distribution, product);
    uninstall::Product installed;
    installed.Entries = {{"readme.txt", "Leia-me"}, {"uninst.exe", "DEINST!"}, {"Install.log", "NEIN!"}};
    std::string uninstallString = uninstall::UninstallStringOf(
        uninstall::InstallSilently("C:\\CD-ROM\\Installed", installed, uninstall::ProgramFilesFolder()));
    return {
        {"installer", [] { return install::StartInstaller(Distribution); }, install::WaitForWelcome},
        {"uninstaller", [=] { return bench::Process::Start(uninstallString, "C:\\"); }, uninstall::WaitForWelcome},
    };
}

TEST(HighDpi, At144DpiTheWelcomeWindowsAreOneAndAHalfTimesAsLarge) {
    const std::vector<Program> programs = BothPrograms();
    for (const Program& program : programs) {
        SCOPED_TRACE(program.Name);
        SetScreenDpi(96);
        bench::Process first = program.Start();
        HWND window = program.WaitForWelcome(first);
        const Look at96 = LookAt(window);
        ExpectTextsFit(at96, 96);
        bench::SaveScreenshotAs(std::string(program.Name) + "-welcome-96dpi");
        bench::CloseAndLeave(first, window);

        SetScreenDpi(144);
        bench::Process second = program.Start();
        window = program.WaitForWelcome(second);
        const Look at144 = LookAt(window);
        ExpectScaled(at96, at144);
        ExpectTextsFit(at144, 144);
        // Still centred on the screen as at 96 DPI: on 768 x 540 of the 1024 x 768 display.
        EXPECT_EQ(at144.Frame.left, (1024 - 768) / 2);
        EXPECT_EQ(at144.Frame.top, (768 - 540) / 2);
        bench::SaveScreenshotAs(std::string(program.Name) + "-welcome-144dpi");
        bench::CloseAndLeave(second, window);
    }
    SetScreenDpi(96);
}

// WM_DPICHANGED, as Windows sends it when the window moves to a monitor of
// another scale: the rectangle it suggests is written into the program, the
// message sent. The window takes the rectangle, its controls and fonts
// follow the new DPI, and back at 96 everything is as it was, to the pixel.
void SendDpiChanged(HWND window, unsigned dpi, const RECT& suggested) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
    ASSERT_NE(process, nullptr);
    void* remote = VirtualAllocEx(process, nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(remote, nullptr);
    SIZE_T written = 0;
    ASSERT_TRUE(WriteProcessMemory(process, remote, &suggested, sizeof suggested, &written));
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutA(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote),
                                  SMTO_ABORTIFHUNG, 5000, &result),
              0);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
}

TEST(HighDpi, AChangeOfDpiLaysTheWelcomeWindowsOutAgain) {
    const std::vector<Program> programs = BothPrograms();
    for (const Program& program : programs) {
        SCOPED_TRACE(program.Name);
        bench::Process running = program.Start();
        HWND window = program.WaitForWelcome(running);
        const Look at96 = LookAt(window);
        const RECT& frame = at96.Frame;

        const RECT larger = {frame.left - 100, frame.top - 50,
                             frame.left - 100 + (frame.right - frame.left) * 3 / 2,
                             frame.top - 50 + (frame.bottom - frame.top) * 3 / 2};
        SendDpiChanged(window, 144, larger);
        const Look at144 = LookAt(window);
        EXPECT_EQ(at144.Frame.left, larger.left);
        EXPECT_EQ(at144.Frame.top, larger.top);
        EXPECT_EQ(at144.Frame.right, larger.right);
        EXPECT_EQ(at144.Frame.bottom, larger.bottom);
        ExpectScaled(at96, at144);

        SendDpiChanged(window, 96, frame);
        const Look back = LookAt(window);
        EXPECT_EQ(back.Frame.left, frame.left);
        EXPECT_EQ(back.Frame.right, frame.right);
        ASSERT_EQ(back.Controls.size(), at96.Controls.size());
        for (size_t i = 0; i < back.Controls.size(); ++i) {
            SCOPED_TRACE("control " + std::to_string(i + 1));
            EXPECT_EQ(bench::DescribeControl(back.Controls[i]), bench::DescribeControl(at96.Controls[i]));
        }
        bench::CloseAndLeave(running, window);
    }
}

}  // namespace
