/* bare_window.exe: the least a Win32 program does to show a window (one
   class, one window, the message loop), built like the kit's programs. The
   benchmark times its start-up to a visible window next to the kit's. */
#include <windows.h>

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    WNDCLASSA windowClass = {0};
    MSG message;
    HWND window;
    (void)previous;
    (void)commandLine;
    (void)show;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = "KestrowBareWindow";
    if (!RegisterClassA(&windowClass)) return 1;
    window = CreateWindowExA(0, "KestrowBareWindow", "Bare window", WS_POPUP | WS_CAPTION | WS_SYSMENU, 256, 204, 520,
                             390, NULL, NULL, instance, NULL);
    ShowWindow(window, SW_SHOW);
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
