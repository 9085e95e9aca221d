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

// The controls in creation order. The folder field can be edited, but the
// run always works on ProgramDir. The heading and the folder are UTF-8, set
// once their controls exist (SetControlText).
const ControlLayout WelcomeControls[] = {
    {"STATIC", nullptr, WS_CHILD | SS_CENTER, WS_EX_STATICEDGE, -1, -1, 1, 49, F::Title, C::WidthFromWidth, &Heading},
    {"STATIC", texts::ProgramFolderLabel, WS_CHILD, 0, 8, 64, 150, 21, F::Text, C::Fixed, nullptr},
    {"STATIC", texts::UninstallerNote, WS_CHILD, 0, 8, 224, 503, 21, F::Text, C::Fixed, nullptr},
    {"EDIT", nullptr, WS_CHILD | ES_AUTOHSCROLL, WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE, 160, 64, 347, 21, F::Text,
     C::Fixed, &FolderField},
    {"STATIC", nullptr, WS_CHILD | SS_SIMPLE, WS_EX_STATICEDGE, 0, 279, 0, 2, F::None, C::WidthFromWidth, nullptr},
    {"STATIC", nullptr, WS_CHILD | SS_SIMPLE, WS_EX_STATICEDGE, 0, 49, 0, 2, F::None, C::WidthFromWidth, nullptr},
    {"BUTTON", texts::NextButton, WS_CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, -194, 290, 89, 25, F::Text,
     C::XFromWidth, &NextButton},
    {"BUTTON", texts::CancelButton, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, -97, 290, 89, 25, F::Text,
     C::XFromWidth, &CancelButton},
};
constexpr int ControlCount = sizeof WelcomeControls / sizeof WelcomeControls[0];

// The question has no owner, so the welcome window stays enabled under it.
void ConfirmAndUninstall() {
    if (AskBox(nullptr, texts::ConfirmUninstall, texts::ConfirmUninstallCaption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        RunUninstall();
    }
}

LRESULT OnCommand(WPARAM wParam, LPARAM lParam) {
    if (wParam != 0) return 0;
    HWND control = reinterpret_cast<HWND>(lParam);
    if (control == NextButton) ConfirmAndUninstall();
    if (control == CancelButton) ConfirmExit();
    return 0;
}

}  // namespace

void CreateWelcomeWindow() {
    WelcomeWindow = CreateWelcomeFrame(texts::UninstallerTitle, 360);
    ComposeHeading(HeadingText, texts::UninstallerHeading, Log.ProductName);
    RECT client;
    GetClientRect(WelcomeWindow, &client);
    HWND created[ControlCount];
    CreateControls(WelcomeControls, created, 0, ControlCount, WelcomeWindow, client.right - client.left);
    SetControlText(Heading, HeadingText);
    SetControlText(FolderField, ProgramDir);

    CreateFonts();
    SendMessageA(WelcomeWindow, WM_SETFONT, reinterpret_cast<WPARAM>(TextFont), 0);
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
