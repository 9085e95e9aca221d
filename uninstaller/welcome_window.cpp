#include "uninstaller/welcome_window.h"

#include "common/texts.h"
#include "common/window_layout.h"
#include "common/win/toolkit.h"
#include "uninstaller/uninstall_run.h"
#include "uninstaller/uninstaller_state.h"

namespace {

HWND Heading;
HWND FolderField;
HWND NextButton;
HWND CancelButton;
char HeadingText[HeadingCapacity];

using C = ControlLayout;
using F = ControlFont;

// The controls in creation order, which is reading order, the label created
// right before the field it names, so that a screen reader names the field
// by it. The folder field can be edited, but the run always works on
// ProgramDir: it is no tab stop, and the two buttons are the window's only
// ones. WS_GROUP keeps the arrow keys on those two, off the labels; the
// heading's ends their group, which the arrows go round from its end to its
// start. The heading and the folder are UTF-8, set once their controls
// exist (SetControlText).
const ControlLayout WelcomeControls[] = {
    {"STATIC", nullptr, WS_CHILD | WS_GROUP | SS_CENTER, WS_EX_STATICEDGE, -1, -1, 1, 49, F::Title,
     C::WidthFromWidth, &Heading},
    {"STATIC", nullptr, WS_CHILD | SS_SIMPLE, WS_EX_STATICEDGE, 0, 49, 0, 2, F::None, C::WidthFromWidth, nullptr},
    {"STATIC", texts::ProgramFolderLabel, WS_CHILD, 0, 8, 64, 150, 21, F::Text, C::Fixed, nullptr},
    {"EDIT", nullptr, WS_CHILD | ES_AUTOHSCROLL, WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE, 160, 64, 347, 21, F::Text,
     C::Fixed, &FolderField},
    {"STATIC", texts::UninstallerNote, WS_CHILD, 0, 8, 224, 503, 21, F::Text, C::Fixed, nullptr},
    {"STATIC", nullptr, WS_CHILD | SS_SIMPLE, WS_EX_STATICEDGE, 0, 279, 0, 2, F::None, C::WidthFromWidth, nullptr},
    {"BUTTON", texts::NextButton, WS_CHILD | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, -194, 290, 89, 25, F::Text,
     C::XFromWidth, &NextButton},
    {"BUTTON", texts::CancelButton, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, -97, 290, 89, 25, F::Text,
     C::XFromWidth, &CancelButton},
};
constexpr int ControlCount = sizeof WelcomeControls / sizeof WelcomeControls[0];
HWND Created[ControlCount];

// The question has no owner, so the welcome window stays enabled under it,
// and keeps its keys.
void ConfirmAndUninstall() {
    int answer;
    {
        WelcomeKeysUnderBox keys;
        answer = AskBox(nullptr, texts::ConfirmUninstall, texts::ConfirmUninstallCaption, MB_YESNO | MB_ICONQUESTION);
    }
    if (answer == IDYES) RunUninstall();
}

// A click on a button (identifier 0, BN_CLICKED: wParam 0), or Enter and Esc
// from the dialog manager, which stand for "Próximo >" and "Cancelar".
LRESULT OnCommand(WPARAM wParam, LPARAM lParam) {
    HWND control = reinterpret_cast<HWND>(lParam);
    if (wParam == IDOK) control = NextButton;
    else if (wParam == IDCANCEL) control = CancelButton;
    else if (wParam != 0) return 0;
    if (control == NextButton) ConfirmAndUninstall();
    if (control == CancelButton) ConfirmExit();
    return 0;
}

LRESULT OnWelcomeDpiChanged(HWND window, WPARAM wParam, LPARAM lParam) {
    OnDpiChanged(window, WelcomeControls, Created, ControlCount, wParam, lParam);
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(TextFont), 0);
    return 0;
}

}  // namespace

void CreateWelcomeWindow() {
    unsigned dpi;
    WelcomeWindow = CreateWelcomeFrame(texts::UninstallerTitle, 360, dpi);
    ComposeHeading(HeadingText, texts::UninstallerHeading, Log.ProductName);
    RECT client;
    GetClientRect(WelcomeWindow, &client);
    CreateControls(WelcomeControls, Created, 0, ControlCount, WelcomeWindow, client.right - client.left, dpi);
    SetControlText(Heading, HeadingText);
    SetControlText(FolderField, ProgramDir);

    CreateFonts(dpi);
    SendMessageA(WelcomeWindow, WM_SETFONT, reinterpret_cast<WPARAM>(TextFont), 0);
    AssignFonts(WelcomeControls, Created, ControlCount);
    // No field here asks anything: the focus starts on the step forward,
    // which only asks its question.
    WelcomeFirstFocus = NextButton;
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
        return OnWelcomeDpiChanged(window, wParam, lParam);
    default:
        return DefaultWindowProc(window, message, wParam, lParam);
    }
}
