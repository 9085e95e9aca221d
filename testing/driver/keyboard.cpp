// keyboard.cpp - see keyboard.h.
#include "keyboard.h"

#include "failure.h"
#include "waiting.h"

#include <cstdio>
#include <vector>

namespace bench {
namespace {

// The X window Wine draws a top-level window in, which it keeps as a
// property of the window.
unsigned long XWindowOf(HWND window) {
    HWND top = GetAncestor(window, GA_ROOT);
    auto id = reinterpret_cast<ULONG_PTR>(GetPropA(top, "__wine_x11_whole_window"));
    if (id == 0) throw Error("window " + HexHandle(top) + " has no X window");
    return static_cast<unsigned long>(id);
}

// Wine starts a program of the machine it runs on as it starts a Windows
// one (the machine's root is drive Z: in every prefix), but gives no handle
// to wait on: the shell that runs xdotool writes its exit code into a file
// when it is done, and the driver waits for the file.
void RunXdotool(HWND window, const std::string& action) {
    static unsigned calls = 0;
    char done[64];
    std::snprintf(done, sizeof done, "/tmp/kestrow-keys-%lu-%u", GetCurrentProcessId(), ++calls);
    char focus[48];
    std::snprintf(focus, sizeof focus, "windowfocus --sync %lu ", XWindowOf(window));
    std::string script = std::string("/usr/bin/xdotool ") + focus + action + "; echo $? > " + done;
    std::string doneFile = std::string("Z:") + done;
    for (char& c : doneFile) c = c == '/' ? '\\' : c;
    std::string command = "Z:\\bin\\sh -c \"" + script + "\"";
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        DWORD error = GetLastError();
        Fail("CreateProcess \"" + command + "\"", error);
    }
    if (started.hThread != nullptr) CloseHandle(started.hThread);
    if (started.hProcess != nullptr) CloseHandle(started.hProcess);
    Deadline deadline(kDefaultTimeoutMs);
    for (;;) {
        HANDLE file = CreateFileA(doneFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char code[16] = "";
            DWORD read = 0;
            ReadFile(file, code, sizeof code - 1, &read, nullptr);
            CloseHandle(file);
            if (read > 0 && code[read - 1] == '\n') {
                DeleteFileA(doneFile.c_str());
                if (code[0] != '0') throw Error("xdotool " + action + " ended with " + std::string(code, read - 1));
                return;
            }
        }
        if (deadline.Passed()) throw Error("xdotool " + action + " did not end");
        Sleep(kPollMs);
    }
}

// xdotool's name of the key that types a character: letters and digits are
// their own names.
std::string KeyName(char c) {
    switch (c) {
    case '\\': return "backslash";
    case ':': return "colon";
    case ' ': return "space";
    case '.': return "period";
    case '-': return "minus";
    case '_': return "underscore";
    default: return std::string(1, c);
    }
}

}  // namespace

void PressKeys(HWND window, const std::string& keys) {
    RequireWindow(window, "PressKeys");
    RunXdotool(window, "key --delay 40 " + keys);
}

void TypeText(HWND window, const std::string& text) {
    RequireWindow(window, "TypeText");
    std::string keys;
    for (char c : text) keys += (keys.empty() ? "" : " ") + KeyName(c);
    RunXdotool(window, "key --delay 20 " + keys);
}

void ClickAt(HWND window, int x, int y) {
    RequireWindow(window, "ClickAt");
    POINT point{x, y};
    ClientToScreen(window, &point);
    RunXdotool(window, "mousemove " + std::to_string(point.x) + " " + std::to_string(point.y) + " click 1");
}

HWND FocusOn(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

HWND WaitForFocus(HWND window, HWND expected, DWORD timeoutMs) {
    Deadline deadline(timeoutMs);
    for (;;) {
        HWND focus = FocusOn(window);
        if (focus == expected || deadline.Passed()) return focus;
        Sleep(kPollMs);
    }
}

}  // namespace bench
