#include "uninstaller/welcome_window.h"

#include "common/texts.h"
#include "common/window_layout.h"
#include "common/win/toolkit.h"
#include "uninstaller/uninstall_run.h"
#include "uninstaller/uninstaller_state.h"

namespace {

HWND Heading;
HWND NextButton;
HWND CancelButton;
char HeadingText[HeadingCapacity];

using C = ControlSpec;
using F = ControlFont;

// The controls in creation order. The folder field can be edited, but the
// run always works on ProgramDir.
const ControlSpec WelcomeControls[] = {
    {"STATIC", HeadingText, WS_CHILD | SS_CENTER, WS_EX_STATICEDGE, -1, -1, 1, 49, F::Title, C::WidthFromWidth, &Heading},
    {"STATIC", texts::ProgramFolderLabel, WS_CHILD, 0, 8, 64, 150, 21, F::Text, C::Fixed, nullptr},
    {"STATIC", texts::UninstallerNote, WS_CHILD, 0, 8, 224, 503, 21, F::Text, C::Fixed, nullptr},
    {"EDIT", ProgramDir, WS_CHILD | ES_AUTOHSCROLL, WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE, 160, 64, 347, 21, F::Text,
     C::Fixed, nullptr},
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
    if (MessageBoxA(nullptr, texts::ConfirmUninstall, texts::ConfirmUninstallCaption, MB_YESNO | MB_ICONQUESTION) ==
        IDYES) {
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

LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam) {
    SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    bool heading = reinterpret_cast<HWND>(lParam) == Heading;
    return reinterpret_cast<LRESULT>(heading ? GetStockObject(WHITE_BRUSH) : FaceBrush);
}

}  // namespace

void CreateWelcomeWindow() {
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    Point position = WelcomeWindowPosition(desktop.left, desktop.top, desktop.right, desktop.bottom);
    WelcomeWindow = CreateWindowExA(WS_EX_CONTROLPARENT | WS_EX_APPWINDOW, texts::WelcomeClass,
                                    texts::UninstallerTitle, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX,
                                    position.X, position.Y, 520, 360, nullptr, nullptr, GetModuleHandleA(nullptr),
                                    nullptr);
    ComposeHeading(HeadingText, texts::UninstallerHeading, Log.ProductName);
    RECT client;
    GetClientRect(WelcomeWindow, &client);
    HWND created[ControlCount];
    CreateControls(WelcomeControls, created, 0, ControlCount, WelcomeWindow, client.right - client.left);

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
        return OnCtlColorStatic(wParam, lParam);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
