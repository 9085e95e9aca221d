// fixture_controls.h - the fixture window's layout, shared by the fixture
// program that creates it and the self-test that checks what the driver reads.
#pragma once

#include <windows.h>

#include <cstddef>

namespace fixture {

constexpr char kClass[] = "BenchFixture";
constexpr char kTitle[] = "Bench Fixture";
constexpr int kClientWidth = 420;
constexpr int kClientHeight = 260;
// A colour nothing else on the screen has, for finding the window in a screenshot.
constexpr COLORREF kBackground = RGB(0x30, 0xA0, 0x60);

constexpr char kFontFace[] = "MS Sans Serif";
constexpr int kNormalFontHeight = 8;
constexpr int kTitleFontHeight = 18;
enum class FontKind { None, Normal, Title };

struct ControlLayout {
    const char* className;
    const char* text;  // Windows-1252 bytes
    DWORD style;       // besides WS_CHILD | WS_VISIBLE
    DWORD exStyle;
    int x, y, width, height;
    FontKind font;
};

// Creation order; like the programs under test, every control has id 0.
enum Index : size_t {
    kHeading,
    kFolderLabel,
    kFolderEdit,
    kShortcutCheck,
    kAskButton,
    kWarnButton,
    kNoteButton,
    kPlainButton,
    kFailButton,
    kQuitButton,
    kCurrentDirLabel,  // shows the fixture's working folder
    kControlCount
};

constexpr ControlLayout kControls[kControlCount] = {
    {"Static", "Bench fixture", SS_LEFT, 0, 10, 8, 300, 26, FontKind::Title},
    {"Static", "Caf\xE9 \x80 folder:", SS_LEFT, 0, 10, 40, 200, 16, FontKind::Normal},
    {"Edit", "C:\\Program Files\\Fixture", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 10, 58, 300, 22,
     FontKind::Normal},
    {"Button", "Create a shortcut", WS_TABSTOP | BS_AUTOCHECKBOX, 0, 10, 88, 200, 20, FontKind::Normal},
    {"Button", "Ask", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 10, 120, 70, 24, FontKind::Normal},
    {"Button", "Warn", WS_TABSTOP | BS_PUSHBUTTON, 0, 90, 120, 70, 24, FontKind::Normal},
    {"Button", "Note", WS_TABSTOP | BS_PUSHBUTTON, 0, 170, 120, 70, 24, FontKind::Normal},
    {"Button", "Plain", WS_TABSTOP | BS_PUSHBUTTON, 0, 250, 120, 70, 24, FontKind::Normal},
    {"Button", "Fail", WS_TABSTOP | BS_PUSHBUTTON, 0, 330, 120, 70, 24, FontKind::Normal},
    {"Button", "Quit", WS_TABSTOP | BS_PUSHBUTTON, 0, 10, 156, 70, 24, FontKind::Normal},
    {"Static", "", SS_LEFT | SS_NOPREFIX, 0, 10, 190, 400, 16, FontKind::None},
};

// The message box each button opens. The Ask box shows the edit's text
// between kAskPrefix and "?", as the fixture itself reads it.
struct BoxSpec {
    Index button;
    const char* caption;  // nullptr: the system's default caption
    const char* text;
    UINT flags;
};

constexpr char kAskPrefix[] = "Install into ";

constexpr BoxSpec kBoxes[] = {
    {kAskButton, "Fixture Question", nullptr, MB_YESNO | MB_ICONQUESTION},
    {kWarnButton, "Fixture Warning", "Disk space is low.", MB_OKCANCEL | MB_ICONWARNING},
    {kNoteButton, "Fixture Note", "Nothing to do \x96 really.", MB_OK | MB_ICONINFORMATION},
    {kPlainButton, "Fixture Plain", "No icon here.", MB_OK},
    {kFailButton, nullptr, "The fixture failed.", MB_OK | MB_ICONERROR},
};

// Exit code on Quit: the id of the last button pressed in one of its message
// boxes (0 if none), plus kCheckedExitBonus if the check box is checked.
// "fixture /exit=N" ends at once with N, without a window.
constexpr DWORD kCheckedExitBonus = 10;

}  // namespace fixture
