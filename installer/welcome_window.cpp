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

// The controls in creation order, which is reading order: the order in
// which Tab visits the tab stops, and each label created right before the
// field it names, so that a screen reader names the field by it. The
// destination field is a tab stop, and no control parent: the dialog manager
// looks for tab stops among a control parent's children, never at the
// control parent itself. WS_GROUP keeps the arrow keys inside the two boxes
// and inside the two lower buttons, off the labels; the heading's ends the
// last group, which the arrows go round from its end to its start. The two boxes are
// checked right after the second of them exists, before the two lower
// buttons. The heading and the two folders are UTF-8, set once their
// controls exist (SetControlText).
const ControlLayout WelcomeControls[] = {
    {"STATIC", nullptr, WS_CHILD | WS_GROUP | SS_CENTER, WS_EX_STATICEDGE, -1, -1, 1, 49, F::Title,
     C::WidthFromWidth, &Heading},
    {"STATIC", nullptr, WS_CHILD | SS_SIMPLE, WS_EX_STATICEDGE, 0, 49, 0, 2, F::None, C::WidthFromWidth, nullptr},
    {"STATIC", texts::SourceLabel, WS_CHILD | SS_LEFT, 0, 8, 64, 150, 21, F::Text, C::Fixed, nullptr},
    {"EDIT", nullptr, WS_CHILD | ES_READONLY | ES_AUTOHSCROLL, WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE, 160, 64, 347,
     21, F::Text, C::Fixed, &SourceField},
    {"STATIC", texts::TargetLabel, WS_CHILD | SS_LEFT, 0, 8, 88, 150, 21, F::Text, C::Fixed, nullptr},
    {"EDIT", nullptr, WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 160, 88, 347, 21, F::Text,
     C::Fixed, &TargetField},
    {"BUTTON", texts::BrowseButton, WS_CHILD | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0, 160, 115, 89, 25, F::Text,
     C::Fixed, &BrowseButton},
    {"BUTTON", texts::DesktopIconText, WS_CHILD | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 0, 8, 150, 300, 21, F::Text,
     C::Fixed, &DesktopIconBox},
    {"BUTTON", texts::StartProgramText, WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 8, 171, 300, 21, F::Text,
     C::Fixed, &StartProgramBox},
    {"STATIC", texts::InstallerNote, WS_CHILD | WS_GROUP | SS_LEFT, 0, 8, 224, 503, 83, F::Text, C::Fixed, nullptr},
    {"STATIC", nullptr, WS_CHILD | SS_SIMPLE, WS_EX_STATICEDGE, 0, 309, 0, 2, F::None, C::WidthFromWidth, nullptr},
    {"BUTTON", texts::NextButton, WS_CHILD | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, -194, 320, 89, 25, F::Text,
     C::XFromWidth, &NextButton},
    {"BUTTON", texts::CancelButton, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, -97, 320, 89, 25, F::Text,
     C::XFromWidth, &CancelButton},
};
constexpr int ControlCount = sizeof WelcomeControls / sizeof WelcomeControls[0];
constexpr int ControlsBeforeChecking = 9;
HWND Created[ControlCount];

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

// What "Próximo >" hands to the run: the two folder fields and the two
// boxes. The destination is read whole, far past what a path may hold, so
// that one too long is refused as typed, never cut to what fits; the source
// field shows the distribution folder, at most 255 characters. A run started
// from the window is never silent: it has none of the silent switches.
void StartInstall() {
    static InstallChoices choices;
    choices = InstallChoices{};
    ReadControlText(SourceField, choices.Source, ChoiceTextUnits);
    ReadControlText(TargetField, choices.Destination, DestinationUnits);
    choices.DesktopShortcuts = SendMessageA(DesktopIconBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
    choices.StartProgram = SendMessageA(StartProgramBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
    RunInstall(choices);
}

// A click on a button (identifier 0, BN_CLICKED: wParam 0), or Enter and Esc
// from the dialog manager, which stand for "Próximo >" and "Cancelar".
LRESULT OnCommand(WPARAM wParam, LPARAM lParam) {
    HWND control = reinterpret_cast<HWND>(lParam);
    if (wParam == IDOK) control = NextButton;
    else if (wParam == IDCANCEL) control = CancelButton;
    else if (wParam != 0) return 0;
    if (control == BrowseButton) BrowseForTarget();
    if (control == NextButton) StartInstall();
    if (control == CancelButton) ConfirmExit();
    return 0;
}

}  // namespace

void CreateWelcomeWindow() {
    unsigned dpi;
    WelcomeWindow = CreateWelcomeFrame(texts::InstallerTitle, 390, dpi);

    ComposeHeading(HeadingText, texts::InstallerHeading, Log.ProductName);
    RECT client;
    GetClientRect(WelcomeWindow, &client);
    int width = client.right - client.left;

    CreateControls(WelcomeControls, Created, 0, ControlsBeforeChecking, WelcomeWindow, width, dpi);
    SetControlText(Heading, HeadingText);
    SetControlText(SourceField, SourceDir);
    SetControlText(TargetField, Log.DefaultTargetDir);
    SendMessageA(DesktopIconBox, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(StartProgramBox, BM_SETCHECK, BST_CHECKED, 0);
    CreateControls(WelcomeControls, Created, ControlsBeforeChecking, ControlCount - ControlsBeforeChecking,
                   WelcomeWindow, width, dpi);

    CreateFonts(dpi);
    AssignFonts(WelcomeControls, Created, ControlCount);
    // The destination is what the user is asked for.
    WelcomeFirstFocus = TargetField;
    WelcomeDefaultButton = NextButton;
}

LRESULT CALLBACK WelcomeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_CLOSE:  // the close box, Alt+F4: asked as "Cancelar" asks
        ConfirmExit();
        return 0;
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_CTLCOLORSTATIC:
        return StaticBackground(wParam, reinterpret_cast<HWND>(lParam) == Heading);
    case WM_ACTIVATE:
        return OnWelcomeActivate(window, wParam, lParam);
    case DM_GETDEFID:
        return WelcomeDefaultId;
    case WM_NEXTDLGCTL:
        return OnNextDialogControl(window, wParam, lParam);
    case WM_DPICHANGED:
        return OnDpiChanged(window, WelcomeControls, Created, ControlCount, wParam, lParam);
    default:
        return DefaultWindowProc(window, message, wParam, lParam);
    }
}
