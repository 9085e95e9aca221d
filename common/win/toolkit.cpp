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
        complete = calls.Register != nullptr && calls.Create != nullptr &&
                   calls.DefaultProc != nullptr && calls.Get != nullptr && calls.Peek != nullptr &&
                   calls.Dispatch != nullptr && calls.Send != nullptr && calls.Box != nullptr;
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

void RunMessageLoop() {
    MSG message;
    const UnicodeWindows* wide = Unicode();
    if (wide != nullptr) {
        while (wide->Get(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            wide->Dispatch(&message);
        }
        return;
    }
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void ConfirmExit() {
    if (AskBox(WelcomeWindow, texts::ConfirmExitText, texts::ConfirmExitCaption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        PostQuitMessage(0);
    }
}

LRESULT CALLBACK ProgressWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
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

HWND CreateWelcomeFrame(const char* title, int height) {
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    Point position = WelcomeWindowPosition(desktop.left, desktop.top, desktop.right, desktop.bottom);
    return CreateWindowOfFixedText(WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, texts::WelcomeClass, title,
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX, position.X, position.Y, 520,
                                   height, nullptr);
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

void CreateFonts() {
    TitleFont = CreateProgramFont(18, FW_BOLD);
    TextFont = CreateProgramFont(8, FW_NORMAL);
}

void DeleteBrushAndFonts() {
    DeleteObject(FaceBrush);
    DeleteObject(TitleFont);
    DeleteObject(TextFont);
}

void CreateControls(const ControlLayout* layouts, HWND* created, int first, int count, HWND parent, int clientWidth) {
    for (int i = first; i < first + count; ++i) {
        const ControlLayout& control = layouts[i];
        int x = (control.Anchors & ControlLayout::XFromWidth) ? clientWidth + control.X : control.X;
        int width = (control.Anchors & ControlLayout::WidthFromWidth) ? clientWidth + control.Width : control.Width;
        created[i] = CreateControl(control.ClassName, control.Text, control.Style, control.ExStyle, x, control.Y, width,
                                   control.Height, parent);
        if (control.Handle != nullptr) *control.Handle = created[i];
    }
}

void AssignFonts(const ControlLayout* layouts, const HWND* created, int count) {
    for (int i = 0; i < count; ++i) {
        HFONT font = layouts[i].Font == ControlFont::Title ? TitleFont
                     : layouts[i].Font == ControlFont::Text ? TextFont
                                                          : nullptr;
        if (font != nullptr) SendMessageA(created[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    }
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

}  // namespace

void CreateProgressWindow(const char* title, const char* heading, const char* text) {
    ProgressControls[0].Text = heading;
    ProgressControls[1].Text = text;
    Point position = ProgressWindowPosition(ScreenWidth, ScreenHeight, 520, 360);
    ProgressWindow = CreateWindowOfFixedText(0, texts::ProgressClass, title, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                             position.X, position.Y, 520, 360, WelcomeWindow);
    RECT client;
    GetClientRect(ProgressWindow, &client);
    HWND created[ProgressControlCount];
    CreateControls(ProgressControls, created, 0, ProgressControlCount, ProgressWindow, client.right - client.left);
    AssignFonts(ProgressControls, created, ProgressControlCount);
}
