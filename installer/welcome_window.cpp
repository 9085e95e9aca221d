#include "installer/welcome_window.h"

#include <shlobj.h>

#include "common/paths.h"
#include "common/texts.h"
#include "common/window_layout.h"
#include "common/win/toolkit.h"
#include "installer/folder_browser.h"
#include "installer/install_run.h"
#include "installer/installer_state.h"

namespace {

HWND SourceField;
HWND TargetField;
HWND DesktopIconBox;
HWND StartProgramBox;
HWND Heading;
HWND BrowseButton;
HWND NextButton;
HWND CancelButton;
char HeadingText[HeadingCapacity];

using C = ControlLayout;
using F = ControlFont;

// The controls in creation order. The two boxes are checked right after the
// second of them exists, before the two lower buttons. The heading and the
// two folders are UTF-8, set once their controls exist (SetControlText).
const ControlLayout WelcomeControls[] = {
    {"STATIC", nullptr, WS_CHILD | SS_CENTER, WS_EX_STATICEDGE, -1, -1, 1, 49, F::Title, C::WidthFromWidth, &Heading},
    {"STATIC", texts::SourceLabel, WS_CHILD | SS_LEFT, 0, 8, 64, 150, 21, F::Text, C::Fixed, nullptr},
    {"STATIC", texts::TargetLabel, WS_CHILD | SS_LEFT, 0, 8, 88, 150, 21, F::Text, C::Fixed, nullptr},
    {"STATIC", texts::InstallerNote, WS_CHILD | SS_LEFT, 0, 8, 224, 503, 83, F::Text, C::Fixed, nullptr},
    {"EDIT", nullptr, WS_CHILD | ES_READONLY | ES_AUTOHSCROLL, WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE, 160, 64, 347,
     21, F::Text, C::Fixed, &SourceField},
    {"EDIT", nullptr, WS_CHILD | ES_AUTOHSCROLL, WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE, 160, 88, 347, 21,
     F::Text, C::Fixed, &TargetField},
    {"BUTTON", texts::BrowseButton, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 160, 115, 89, 25, F::Text, C::Fixed,
     &BrowseButton},
    {"STATIC", nullptr, WS_CHILD | SS_SIMPLE, WS_EX_STATICEDGE, 0, 309, 0, 2, F::None, C::WidthFromWidth, nullptr},
    {"STATIC", nullptr, WS_CHILD | SS_SIMPLE, WS_EX_STATICEDGE, 0, 49, 0, 2, F::None, C::WidthFromWidth, nullptr},
    {"BUTTON", texts::DesktopIconText, WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 8, 150, 300, 21, F::Text, C::Fixed,
     &DesktopIconBox},
    {"BUTTON", texts::StartProgramText, WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 8, 171, 300, 21, F::Text,
     C::Fixed, &StartProgramBox},
    {"BUTTON", texts::NextButton, WS_CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, -194, 320, 89, 25, F::Text,
     C::XFromWidth, &NextButton},
    {"BUTTON", texts::CancelButton, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, -97, 320, 89, 25, F::Text,
     C::XFromWidth, &CancelButton},
};
constexpr int ControlCount = sizeof WelcomeControls / sizeof WelcomeControls[0];
constexpr int ControlsBeforeChecking = 11;

// The chosen folder, a backslash, then the product's folder name: the
// product always gets a folder of its own.
void BrowseForTarget() {
    char chosen[PathCapacity];
    if (BrowseForFolder(WelcomeWindow, texts::BrowseTitle, chosen)) {
        char target[2 * PathCapacity];
        CopyText(target, chosen);
        AppendBackslash(target);
        AppendText(target, Log.FolderName);
        SetControlText(TargetField, target);
    }
}

// What "Próximo >" hands to the run: the two folder fields, each at most
// 255 characters (a 256-unit WM_GETTEXT), and the two boxes. A run started
// from the window is never silent: it has none of the silent switches.
void StartInstall() {
    InstallChoices choices = {};
    ReadControlText(SourceField, choices.Source, ChoiceTextUnits);
    ReadControlText(TargetField, choices.Destination, ChoiceTextUnits);
    choices.DesktopShortcuts = SendMessageA(DesktopIconBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
    choices.StartProgram = SendMessageA(StartProgramBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
    RunInstall(choices);
}

LRESULT OnCommand(WPARAM wParam, LPARAM lParam) {
    if (wParam != 0) return 0;
    HWND control = reinterpret_cast<HWND>(lParam);
    if (control == BrowseButton) BrowseForTarget();
    if (control == NextButton) StartInstall();
    if (control == CancelButton) ConfirmExit();
    return 0;
}

}  // namespace

void CreateWelcomeWindow() {
    WelcomeWindow = CreateWelcomeFrame(texts::InstallerTitle, 390);

    ComposeHeading(HeadingText, texts::InstallerHeading, Log.ProductName);
    RECT client;
    GetClientRect(WelcomeWindow, &client);
    int width = client.right - client.left;

    HWND created[ControlCount];
    CreateControls(WelcomeControls, created, 0, ControlsBeforeChecking, WelcomeWindow, width);
    SetControlText(Heading, HeadingText);
    SetControlText(SourceField, SourceDir);
    SetControlText(TargetField, Log.DefaultTargetDir);
    SendMessageA(DesktopIconBox, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(StartProgramBox, BM_SETCHECK, BST_CHECKED, 0);
    CreateControls(WelcomeControls, created, ControlsBeforeChecking, ControlCount - ControlsBeforeChecking,
                   WelcomeWindow, width);

    CreateFonts();
    AssignFonts(WelcomeControls, created, ControlCount);
}

LRESULT CALLBACK WelcomeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_CTLCOLORSTATIC:
        return StaticBackground(wParam, reinterpret_cast<HWND>(lParam) == Heading);
    default:
        return DefaultWindowProc(window, message, wParam, lParam);
    }
}
