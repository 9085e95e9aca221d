// fixture_window.cpp - a small window for the bench's self-test, built like
// the programs under test: ANSI, every control with id 0, WM_COMMAND acted on
// only when wParam is 0, controls told apart by handle, message boxes owned by
// the main window. Its layout is fixture_controls.h.
#include "fixture_controls.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct FixtureState {
    HWND controls[fixture::kControlCount] = {};
    HFONT normalFont = nullptr;
    HFONT titleFont = nullptr;
    int lastAnswer = 0;
};

FixtureState Fixture;

HFONT MakeFont(int height, int weight) {
    return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, fixture::kFontFace);
}

std::string CurrentDirectory() {
    char folder[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof folder, folder);
    return folder;
}

LRESULT OnCreate(HWND window) {
    Fixture.normalFont = MakeFont(fixture::kNormalFontHeight, FW_NORMAL);
    Fixture.titleFont = MakeFont(fixture::kTitleFontHeight, FW_BOLD);
    for (size_t i = 0; i < fixture::kControlCount; ++i) {
        const fixture::ControlLayout& row = fixture::kControls[i];
        std::string text = i == fixture::kCurrentDirLabel ? CurrentDirectory() : row.text;
        HWND control = CreateWindowExA(row.exStyle, row.className, text.c_str(), WS_CHILD | WS_VISIBLE | row.style,
                                       row.x, row.y, row.width, row.height, window, nullptr,
                                       GetModuleHandleA(nullptr), nullptr);
        if (!control) return -1;
        Fixture.controls[i] = control;
        if (row.font == fixture::FontKind::Normal)
            SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(Fixture.normalFont), FALSE);
        else if (row.font == fixture::FontKind::Title)
            SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(Fixture.titleFont), FALSE);
    }
    return 0;
}

void ShowBox(HWND window, const fixture::BoxSpec& box) {
    std::string text;
    if (box.text) {
        text = box.text;
    } else {
        char folder[MAX_PATH] = "";
        GetWindowTextA(Fixture.controls[fixture::kFolderEdit], folder, sizeof folder);
        text = std::string(fixture::kAskPrefix) + folder + "?";
    }
    Fixture.lastAnswer = MessageBoxA(window, text.c_str(), box.caption, box.flags);
}

LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    if (wParam != 0) return 0;
    auto control = reinterpret_cast<HWND>(lParam);
    if (control == Fixture.controls[fixture::kQuitButton]) {
        DestroyWindow(window);
        return 0;
    }
    for (const fixture::BoxSpec& box : fixture::kBoxes) {
        if (control == Fixture.controls[box.button]) ShowBox(window, box);
    }
    return 0;
}

LRESULT OnDestroy() {
    bool checked = SendMessageA(Fixture.controls[fixture::kShortcutCheck], BM_GETCHECK, 0, 0) == BST_CHECKED;
    PostQuitMessage(Fixture.lastAnswer + (checked ? fixture::kCheckedExitBonus : 0));
    return 0;
}

LRESULT CALLBACK FixtureWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: return OnCreate(window);
    case WM_COMMAND: return OnCommand(window, wParam, lParam);
    case WM_DESTROY: return OnDestroy();
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
    if (std::strncmp(commandLine, "/exit=", 6) == 0) return std::atoi(commandLine + 6);

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = FixtureWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = CreateSolidBrush(fixture::kBackground);
    windowClass.lpszClassName = fixture::kClass;
    if (!RegisterClassA(&windowClass)) return 99;

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, fixture::kClientWidth, fixture::kClientHeight};
    AdjustWindowRect(&frame, style, FALSE);
    HWND window = CreateWindowExA(0, fixture::kClass, fixture::kTitle, style, 40, 40, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (!window) return 98;
    ShowWindow(window, show);
    UpdateWindow(window);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageA(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
