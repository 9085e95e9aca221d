// message_boxes.cpp - see message_boxes.h.
#include "message_boxes.h"

#include "failure.h"
#include "hook_client.h"
#include "waiting.h"
#include "window_search.h"

namespace bench {
namespace {

constexpr char kMessageBoxClass[] = "#32770";
constexpr int kMessageBoxTextId = 0xFFFF;

}  // namespace

const char* IconKindName(IconKind kind) {
    switch (kind) {
    case IconKind::None: return "none";
    case IconKind::Error: return "error";
    case IconKind::Question: return "question";
    case IconKind::Warning: return "warning";
    case IconKind::Information: return "information";
    case IconKind::Unknown: break;
    }
    return "unknown";
}

HWND WaitForMessageBox(const char* caption, DWORD timeoutMs) {
    return WaitForWindow(kMessageBoxClass, caption, timeoutMs);
}

HWND WaitForMessageBoxOf(DWORD processId, DWORD timeoutMs) {
    // Other dialogs are "#32770" too; only a message box has the text static.
    HWND box = PollForWindow(timeoutMs, [&] {
        return FindTopLevel([&](HWND w) {
            return OwnerProcessId(w) == processId && SameClass(w, kMessageBoxClass) &&
                   GetDlgItem(w, kMessageBoxTextId) != nullptr;
        });
    });
    if (!box)
        throw Error("no message box of process " + std::to_string(processId) + " within " +
                    std::to_string(timeoutMs) + " ms");
    return box;
}

MessageBoxInfo ReadMessageBox(HWND box) {
    RequireWindow(box, "ReadMessageBox");
    MessageBoxInfo info;
    info.hwnd = box;
    info.processId = OwnerProcessId(box);
    info.caption = GetText(box);
    HWND text = GetDlgItem(box, kMessageBoxTextId);
    if (!text) throw Error("window " + HexHandle(box) + " is not a message box: it has no text static");
    info.text = GetText(text);
    info.owner = GetWindow(box, GW_OWNER);
    for (HWND child : ChildWindows(box)) {
        if (SameClass(child, "Button") && IsWindowVisible(child)) info.buttons.push_back(GetDlgCtrlID(child));
    }
    info.icon = ReadMessageBoxIcon(box);
    return info;
}

IconKind ReadMessageBoxIcon(HWND box) {
    switch (AskInsideProcess(box, hook::Request::Icon)->icon) {
    case hook::Icon::None: return IconKind::None;
    case hook::Icon::Error: return IconKind::Error;
    case hook::Icon::Question: return IconKind::Question;
    case hook::Icon::Warning: return IconKind::Warning;
    case hook::Icon::Information: return IconKind::Information;
    case hook::Icon::Other: break;
    }
    return IconKind::Unknown;
}

void PressButton(HWND box, int buttonId, DWORD timeoutMs) {
    RequireWindow(box, "PressButton");
    // A message box ends on any button id it is sent, present or not: insist
    // on the button, or a test would pass against the wrong kind of box.
    HWND button = GetDlgItem(box, buttonId);
    if (!button || !IsWindowVisible(button))
        throw Error("the message box \"" + GetText(box) + "\" has no button " + std::to_string(buttonId));
    if (!PostMessageA(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button))) {
        DWORD error = GetLastError();
        Fail("PostMessage WM_COMMAND to the message box", error);
    }
    if (!WaitForWindowGone(box, timeoutMs))
        throw Error("the message box is still open " + std::to_string(timeoutMs) + " ms after pressing " +
                    std::to_string(buttonId));
}

std::string AnswerMessageBox(const char* caption, int buttonId, DWORD timeoutMs) {
    HWND box = WaitForMessageBox(caption, timeoutMs);
    HWND text = GetDlgItem(box, kMessageBoxTextId);
    std::string shown = text ? GetText(text) : std::string();
    PressButton(box, buttonId, timeoutMs);
    return shown;
}

void CloseAndLeave(const Process& process, HWND window, DWORD timeoutMs) {
    if (!PostMessageA(window, WM_CLOSE, 0, 0)) {
        DWORD error = GetLastError();
        Fail("PostMessage WM_CLOSE to the program's window", error);
    }
    Deadline deadline(timeoutMs);
    while (!process.WaitForExit(kPollMs)) {
        HWND question = FindTopLevel([&](HWND w) {
            return OwnerProcessId(w) == process.Id() && SameClass(w, kMessageBoxClass) &&
                   GetText(w) == "Sair do programa";
        });
        if (question != nullptr) PressButton(question, IDYES, timeoutMs);
        if (deadline.Passed())
            throw Error("the program still runs " + std::to_string(timeoutMs) + " ms after its window was closed");
    }
}

}  // namespace bench
