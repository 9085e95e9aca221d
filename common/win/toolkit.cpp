#include "common/win/toolkit.h"

#include "common/exit_codes.h"
#include "common/texts.h"
#include "common/win/transcript.h"
#include "common/window_layout.h"
#include "common/win/fatal.h"
#include "common/win/file_ops.h"
#include "common/win/run_time_call.h"
#include "common/win/wide_text.h"

HWND WelcomeWindow;
HWND ProgressWindow;
HWND ProgressHeading;
HWND ProgressText;
HBRUSH FaceBrush;
HFONT TitleFont;
HFONT TextFont;
unsigned FontDpi;
HWND WelcomeFirstFocus;
HWND WelcomeDefaultButton;
std::uint16_t ScreenWidth;
std::uint16_t ScreenHeight;

namespace {

using RegisterClassFunction = ATOM(WINAPI*)(const WNDCLASSW*);
using CreateWindowFunction = HWND(WINAPI*)(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE,
                                           LPVOID);
using WindowProcFunction = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
using GetMessageFunction = BOOL(WINAPI*)(LPMSG, HWND, UINT, UINT);
using PeekMessageFunction = BOOL(WINAPI*)(LPMSG, HWND, UINT, UINT, UINT);
using DispatchFunction = LRESULT(WINAPI*)(const MSG*);
using SendFunction = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
using MessageBoxFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
using DialogMessageFunction = BOOL(WINAPI*)(HWND, LPMSG);

// The window calls' UTF-16 forms, found on the NT family only: there the
// programs' windows are UTF-16 windows, so that every text they show or
// give back is whole whatever the system's code page. The Windows 95 family
// keeps the ANSI forms.
struct UnicodeWindows {
    RegisterClassFunction Register = nullptr;
    CreateWindowFunction Create = nullptr;
    WindowProcFunction DefaultProc = nullptr;
    GetMessageFunction Get = nullptr;
    PeekMessageFunction Peek = nullptr;
    DispatchFunction Dispatch = nullptr;
    SendFunction Send = nullptr;
    MessageBoxFunction Box = nullptr;
    DialogMessageFunction IsDialog = nullptr;
};

const UnicodeWindows* Unicode() {
    static UnicodeWindows calls;
    static bool looked = false;
    static bool complete = false;
    if (!looked && HasUnicodeFiles()) {
        const char* dll = "user32.dll";
        calls.Register = FindLoadedCall<RegisterClassFunction>(dll, "RegisterClassW");
        calls.Create = FindLoadedCall<CreateWindowFunction>(dll, "CreateWindowExW");
        calls.DefaultProc = FindLoadedCall<WindowProcFunction>(dll, "DefWindowProcW");
        calls.Get = FindLoadedCall<GetMessageFunction>(dll, "GetMessageW");
        calls.Peek = FindLoadedCall<PeekMessageFunction>(dll, "PeekMessageW");
        calls.Dispatch = FindLoadedCall<DispatchFunction>(dll, "DispatchMessageW");
        calls.Send = FindLoadedCall<SendFunction>(dll, "SendMessageW");
        calls.Box = FindLoadedCall<MessageBoxFunction>(dll, "MessageBoxW");
        calls.IsDialog = FindLoadedCall<DialogMessageFunction>(dll, "IsDialogMessageW");
        complete = calls.Register != nullptr && calls.Create != nullptr &&
                   calls.DefaultProc != nullptr && calls.Get != nullptr && calls.Peek != nullptr &&
                   calls.Dispatch != nullptr && calls.Send != nullptr && calls.Box != nullptr &&
                   calls.IsDialog != nullptr;
    }
    looked = true;
    return complete ? &calls : nullptr;
}

// A fixed text (Windows-1252) in the ANSI code page, for the Windows 95
// family's windows.
void FixedTextToAnsi(const char* text, char* ansi, std::size_t capacity) {
    wchar_t wide[1024];
    Windows1252ToWide(text, wide, 1024);
    ToAnsiForShowing(wide, ansi, capacity);
}

HWND CreateWindowOfFixedText(DWORD exStyle, const char* className, const char* text, DWORD style, int x, int y,
                             int width, int height, HWND parent) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (const UnicodeWindows* wide = Unicode()) {
        wchar_t wideClass[64];
        wchar_t wideText[1024];
        Windows1252ToWide(className, wideClass, 64);
        if (text != nullptr) Windows1252ToWide(text, wideText, 1024);
        return wide->Create(exStyle, wideClass, text != nullptr ? wideText : nullptr, style, x, y, width,
                                    height, parent, nullptr, instance, nullptr);
    }
    char ansi[2048] = "";
    if (text != nullptr) FixedTextToAnsi(text, ansi, sizeof ansi);
    return CreateWindowExA(exStyle, className, text != nullptr ? ansi : nullptr, style, x, y, width, height, parent,
                           nullptr, instance, nullptr);
}

}  // namespace

LRESULT CALLBACK DefaultWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (const UnicodeWindows* wide = Unicode()) return wide->DefaultProc(window, message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

void SetControlText(HWND control, const char* text) {
    if (const UnicodeWindows* wide = Unicode()) {
        static wchar_t wideText[4096];
        ToWide(text, wideText);
        wide->Send(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wideText));
        return;
    }
    static char ansi[4096];
    ToAnsiForShowing(text, ansi, sizeof ansi);
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ansi));
}

void ReadControlText(HWND control, char* text, std::size_t units) {
    text[0] = '\0';
    wchar_t wide[1024];
    if (units + 1 > 1024) units = 1023;
    if (const UnicodeWindows* wideCalls = Unicode()) {
        wideCalls->Send(control, WM_GETTEXT, units + 1, reinterpret_cast<LPARAM>(wide));
        wide[units] = L'\0';
        Utf16ToUtf8(wide, text, Utf8BytesFor(units) + 1);
        return;
    }
    char ansi[2048];
    SendMessageA(control, WM_GETTEXT, units + 1, reinterpret_cast<LPARAM>(ansi));
    ansi[units] = '\0';
    AnsiToUtf8(ansi, text, Utf8BytesFor(units) + 1);
}

bool DispatchWaitingMessage() {
    MSG message;
    const UnicodeWindows* wide = Unicode();
    bool waiting = wide != nullptr ? wide->Peek(&message, nullptr, 0, 0, PM_REMOVE) != FALSE
                                   : PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != FALSE;
    if (!waiting) return false;
    TranslateMessage(&message);
    if (wide != nullptr) wide->Dispatch(&message);
    else DispatchMessageA(&message);
    return true;
}

int AskBox(HWND owner, const char* text, const char* caption, UINT flags) {
    if (const UnicodeWindows* wide = Unicode()) {
        wchar_t wideText[1024];
        wchar_t wideCaption[256];
        Windows1252ToWide(text, wideText, 1024);
        Windows1252ToWide(caption, wideCaption, 256);
        return wide->Box(owner, wideText, wideCaption, flags);
    }
    char ansiText[2048];
    char ansiCaption[512];
    FixedTextToAnsi(text, ansiText, sizeof ansiText);
    FixedTextToAnsi(caption, ansiCaption, sizeof ansiCaption);
    return MessageBoxA(owner, ansiText, ansiCaption, flags);
}

void RegisterWindowClass(WNDPROC procedure, const char* className, const char* menuName, HBRUSH background) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    ATOM registered = 0;
    if (const UnicodeWindows* wide = Unicode()) {
        wchar_t wideClass[64];
        wchar_t wideMenu[64];
        Windows1252ToWide(className, wideClass, 64);
        if (menuName != nullptr) Windows1252ToWide(menuName, wideMenu, 64);
        WNDCLASSW windowClass = {};
        windowClass.style = CS_VREDRAW | CS_HREDRAW;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconA(instance, "MAINICON");
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = background;
        windowClass.lpszMenuName = menuName != nullptr ? wideMenu : nullptr;
        windowClass.lpszClassName = wideClass;
        registered = wide->Register(&windowClass);
    } else {
        WNDCLASSA windowClass = {};
        windowClass.style = CS_VREDRAW | CS_HREDRAW;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconA(instance, "MAINICON");
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = background;
        windowClass.lpszMenuName = menuName;
        windowClass.lpszClassName = className;
        registered = RegisterClassA(&windowClass);
    }
    if (registered == 0) {
        ShowBox(nullptr, texts::CannotRegisterClass, nullptr, MB_TASKMODAL | MB_ICONERROR);
        EndProgram(SilentRun ? ExitNothingDone : ExitSuccess);
    }
}

HWND CreateControl(const char* className, const char* text, DWORD style, DWORD exStyle, int x, int y, int width,
                   int height, HWND parent) {
    HWND control = CreateWindowOfFixedText(exStyle, className, text, style, x, y, width, height, parent);
    ShowWindow(control, SW_SHOWNORMAL);
    UpdateWindow(control);
    return control;
}

namespace {

HWND FocusToGiveBack;  // the welcome window's control that had the focus when the window was left
HWND FocusFitted;      // the focus the default button was last chosen for

bool IsPushButton(HWND control) {
    return (SendMessageA(control, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// As in a dialog box: the push button that has the focus is the default one,
// the one Enter presses and the one drawn with the heavy frame; with the
// focus on any other control, the window's default button is. So Enter on
// "Cancelar" asks to leave and never starts the run.
void FitDefaultButton(HWND window) {
    HWND focus = GetFocus();
    if (focus == FocusFitted) return;
    FocusFitted = focus;
    if (focus == nullptr || !IsChild(window, focus)) return;
    HWND chosen = IsPushButton(focus) ? focus : WelcomeDefaultButton;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsPushButton(child)) SendMessageA(child, BM_SETSTYLE, child == chosen ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

// An edit field reached from the keyboard shows its whole text selected, so
// that typing replaces it, as in a dialog box.
void FocusControl(HWND control) {
    if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(control, EM_SETSEL, 0, -1);
    SetFocus(control);
}

}  // namespace

void RunMessageLoop() {
    MSG message;
    const UnicodeWindows* wide = Unicode();
    if (wide != nullptr) {
        while (wide->Get(&message, nullptr, 0, 0) > 0) {
            if (!wide->IsDialog(WelcomeWindow, &message)) {
                TranslateMessage(&message);
                wide->Dispatch(&message);
            }
            FitDefaultButton(WelcomeWindow);
        }
        return;
    }
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageA(WelcomeWindow, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        FitDefaultButton(WelcomeWindow);
    }
}

LRESULT OnWelcomeActivate(HWND window, WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window, focus)) FocusToGiveBack = focus;
        return 0;
    }
    // A minimised window takes no focus.
    if (HIWORD(wParam) != 0) return DefaultWindowProc(window, WM_ACTIVATE, wParam, lParam);
    if (FocusToGiveBack != nullptr) {
        SetFocus(FocusToGiveBack);
    } else if (WelcomeFirstFocus != nullptr) {
        FocusControl(WelcomeFirstFocus);
    }
    return 0;
}

LRESULT OnNextDialogControl(HWND window, WPARAM wParam, LPARAM lParam) {
    HWND next = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(window, GetFocus(), wParam != 0);
    if (next != nullptr) FocusControl(next);
    return 0;
}

namespace {

// Reached only while a WelcomeKeysUnderBox exists. IsDialogMessage calls
// the filter itself, so the call from here must not come back here.
LRESULT CALLBACK PassWelcomeKeys(int code, WPARAM wParam, LPARAM lParam) {
    static bool passing;
    MSG* message = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && !passing && message->hwnd != nullptr &&
        (message->hwnd == WelcomeWindow || IsChild(WelcomeWindow, message->hwnd))) {
        passing = true;
        const UnicodeWindows* wide = Unicode();
        BOOL handled = wide != nullptr ? wide->IsDialog(WelcomeWindow, message) : IsDialogMessageA(WelcomeWindow, message);
        passing = false;
        if (handled) {
            FitDefaultButton(WelcomeWindow);
            return TRUE;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

WelcomeKeysUnderBox::WelcomeKeysUnderBox()
    : hook_(SetWindowsHookExA(WH_MSGFILTER, PassWelcomeKeys, nullptr, GetCurrentThreadId())) {}

WelcomeKeysUnderBox::~WelcomeKeysUnderBox() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
}

void ConfirmExit() {
    if (AskBox(WelcomeWindow, texts::ConfirmExitText, texts::ConfirmExitCaption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        PostQuitMessage(0);
    }
}

namespace {
LRESULT OnProgressDpiChanged(HWND window, WPARAM wParam, LPARAM lParam);
}  // namespace

LRESULT CALLBACK ProgressWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DPICHANGED:
        return OnProgressDpiChanged(window, wParam, lParam);
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_CTLCOLORSTATIC: {
        HWND control = reinterpret_cast<HWND>(lParam);
        return StaticBackground(wParam, control == ProgressHeading || control == ProgressText);
    }
    default:
        return DefaultWindowProc(window, message, wParam, lParam);
    }
}

LRESULT StaticBackground(WPARAM deviceContext, bool white) {
    SetBkMode(reinterpret_cast<HDC>(deviceContext), TRANSPARENT);
    return reinterpret_cast<LRESULT>(white ? GetStockObject(WHITE_BRUSH) : FaceBrush);
}

unsigned SystemDpi() {
    using DpiForSystem = UINT(WINAPI*)();
    if (auto dpiForSystem = FindCall<DpiForSystem>("user32.dll", "GetDpiForSystem")) return dpiForSystem();
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : DesignDpi;
}

unsigned WindowDpi(HWND window) {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    auto dpiForWindow = FindCall<DpiForWindow>("user32.dll", "GetDpiForWindow");
    UINT dpi = dpiForWindow != nullptr ? dpiForWindow(window) : 0;
    return dpi != 0 ? dpi : SystemDpi();
}

HWND CreateWelcomeFrame(const char* title, int height, unsigned& dpi) {
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    dpi = SystemDpi();
    Point position = WelcomeWindowPosition(desktop.left, desktop.top, desktop.right, desktop.bottom, dpi);
    HWND window = CreateWindowOfFixedText(WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, texts::WelcomeClass, title,
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX, position.X, position.Y,
                                          ScaleToDpi(520, dpi), ScaleToDpi(height, dpi), nullptr);
    unsigned own = WindowDpi(window);
    if (own != dpi) {
        dpi = own;
        position = WelcomeWindowPosition(desktop.left, desktop.top, desktop.right, desktop.bottom, dpi);
        SetWindowPos(window, nullptr, position.X, position.Y, ScaleToDpi(520, dpi), ScaleToDpi(height, dpi),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return window;
}

void ReadScreenSize() {
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    ScreenWidth = Low16(desktop.right);
    ScreenHeight = Low16(desktop.bottom);
}

void CreateFaceBrush() {
    FaceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
}

namespace {

HFONT CreateProgramFont(int height, int weight) {
    return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, texts::FontFace);
}

}  // namespace

void CreateFonts(unsigned dpi) {
    TitleFont = CreateProgramFont(ScaleToDpi(18, dpi), FW_BOLD);
    TextFont = CreateProgramFont(ScaleToDpi(8, dpi), FW_NORMAL);
    FontDpi = dpi;
}

void DeleteBrushAndFonts() {
    DeleteObject(FaceBrush);
    DeleteObject(TitleFont);
    DeleteObject(TextFont);
}

namespace {

ControlRect Place(const ControlLayout& control, int clientWidth, unsigned dpi) {
    return PlaceControl({control.X, control.Y, control.Width, control.Height},
                        (control.Anchors & ControlLayout::XFromWidth) != 0,
                        (control.Anchors & ControlLayout::WidthFromWidth) != 0, clientWidth, dpi);
}

}  // namespace

void CreateControls(const ControlLayout* layouts, HWND* created, int first, int count, HWND parent, int clientWidth,
                    unsigned dpi) {
    for (int i = first; i < first + count; ++i) {
        const ControlLayout& control = layouts[i];
        ControlRect place = Place(control, clientWidth, dpi);
        created[i] = CreateControl(control.ClassName, control.Text, control.Style, control.ExStyle, place.X, place.Y,
                                   place.Width, place.Height, parent);
        if (control.Handle != nullptr) *control.Handle = created[i];
    }
}

void AssignFonts(const ControlLayout* layouts, const HWND* created, int count, bool redraw) {
    for (int i = 0; i < count; ++i) {
        HFONT font = layouts[i].Font == ControlFont::Title ? TitleFont
                     : layouts[i].Font == ControlFont::Text ? TextFont
                                                          : nullptr;
        if (font != nullptr) SendMessageA(created[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
    }
}

namespace {

// Fonts made for `dpi` on a window's controls. The fonts they replace were
// made for another DPI: the windows that used them are laid out for this
// one now, or are hidden for good (the welcome window once a run started).
void FitFonts(const ControlLayout* layouts, const HWND* created, int count, unsigned dpi, bool redraw) {
    if (FontDpi != dpi) {
        HFONT title = TitleFont;
        HFONT text = TextFont;
        CreateFonts(dpi);
        AssignFonts(layouts, created, count, redraw);
        DeleteObject(title);
        DeleteObject(text);
        return;
    }
    AssignFonts(layouts, created, count, redraw);
}

}  // namespace

LRESULT OnDpiChanged(HWND window, const ControlLayout* layouts, const HWND* created, int count, WPARAM wParam,
                     LPARAM lParam) {
    unsigned dpi = HIWORD(wParam);
    const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
    SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client;
    GetClientRect(window, &client);
    for (int i = 0; i < count; ++i) {
        ControlRect place = Place(layouts[i], client.right - client.left, dpi);
        MoveWindow(created[i], place.X, place.Y, place.Width, place.Height, TRUE);
    }
    FitFonts(layouts, created, count, dpi, true);
    return 0;
}

namespace {

using C = ControlLayout;
using F = ControlFont;

// The heading and the text are filled in by CreateProgressWindow.
ControlLayout ProgressControls[] = {
    {"STATIC", nullptr, WS_CHILD | SS_CENTER, 0, -1, -1, 1, 49, F::Title, C::WidthFromWidth, &ProgressHeading},
    {"STATIC", nullptr, WS_CHILD | SS_CENTER, WS_EX_CLIENTEDGE, 10, 70, -20, 200, F::Text, C::WidthFromWidth,
     &ProgressText},
    {"STATIC", nullptr, WS_CHILD | SS_SIMPLE, WS_EX_STATICEDGE, 0, 279, 0, 2, F::None, C::WidthFromWidth, nullptr},
    {"STATIC", nullptr, WS_CHILD | SS_SIMPLE, WS_EX_STATICEDGE, 0, 49, 0, 2, F::None, C::WidthFromWidth, nullptr},
    {"BUTTON", texts::NextButton, WS_CHILD | WS_DISABLED, 0, -194, 290, 89, 25, F::Text, C::XFromWidth, nullptr},
    {"BUTTON", texts::CancelButton, WS_CHILD | WS_DISABLED, 0, -97, 290, 89, 25, F::Text, C::XFromWidth, nullptr},
};
constexpr int ProgressControlCount = sizeof ProgressControls / sizeof ProgressControls[0];
HWND ProgressCreated[ProgressControlCount];

LRESULT OnProgressDpiChanged(HWND window, WPARAM wParam, LPARAM lParam) {
    return OnDpiChanged(window, ProgressControls, ProgressCreated, ProgressControlCount, wParam, lParam);
}

}  // namespace

void CreateProgressWindow(const char* title, const char* heading, const char* text) {
    ProgressControls[0].Text = heading;
    ProgressControls[1].Text = text;
    unsigned dpi = SystemDpi();
    Point position = ProgressWindowPosition(ScreenWidth, ScreenHeight, ScaleToDpi(520, dpi), ScaleToDpi(360, dpi));
    ProgressWindow = CreateWindowOfFixedText(0, texts::ProgressClass, title, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                             position.X, position.Y, ScaleToDpi(520, dpi), ScaleToDpi(360, dpi),
                                             WelcomeWindow);
    unsigned own = WindowDpi(ProgressWindow);
    if (own != dpi) {
        dpi = own;
        position = ProgressWindowPosition(ScreenWidth, ScreenHeight, ScaleToDpi(520, dpi), ScaleToDpi(360, dpi));
        SetWindowPos(ProgressWindow, nullptr, position.X, position.Y, ScaleToDpi(520, dpi), ScaleToDpi(360, dpi),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT client;
    GetClientRect(ProgressWindow, &client);
    CreateControls(ProgressControls, ProgressCreated, 0, ProgressControlCount, ProgressWindow,
                   client.right - client.left, dpi);
    FitFonts(ProgressControls, ProgressCreated, ProgressControlCount, dpi, false);
}
