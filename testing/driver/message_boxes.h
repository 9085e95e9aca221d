// message_boxes.h - message boxes of the programs under test: found by caption
// or by process, read (caption, text, owner, buttons, icon) and answered.
#pragma once

#include "error.h"
#include "processes.h"

#include <windows.h>

#include <string>
#include <vector>

namespace bench {

enum class IconKind { None, Error, Question, Warning, Information, Unknown };
const char* IconKindName(IconKind kind);

struct MessageBoxInfo {
    HWND hwnd = nullptr;
    DWORD processId = 0;
    std::string caption;
    std::string text;      // the static with id 0xFFFF
    HWND owner = nullptr;  // GetWindow(GW_OWNER)
    std::vector<int> buttons;  // ids of the visible buttons (IDOK, IDYES, ...) in creation order
    IconKind icon = IconKind::Unknown;
};

// A message box (top-level "#32770") by exact caption.
HWND WaitForMessageBox(const char* caption, DWORD timeoutMs = kDefaultTimeoutMs);
// The first message box of a process, whatever its caption.
HWND WaitForMessageBoxOf(DWORD processId, DWORD timeoutMs = kDefaultTimeoutMs);
MessageBoxInfo ReadMessageBox(HWND box);
// The icon handle is compared with the system icons inside the owning
// process, where both handles mean something.
IconKind ReadMessageBoxIcon(HWND box);
// Presses the button with this id (IDYES, IDNO, IDOK, ...) and waits until the
// box is gone. Throws if the box has no such button or does not close.
void PressButton(HWND box, int buttonId, DWORD timeoutMs = kDefaultTimeoutMs);
// Waits for the box by caption, presses the button and gives the box's text.
std::string AnswerMessageBox(const char* caption, int buttonId, DWORD timeoutMs = kDefaultTimeoutMs);

// Closes a program's main window as its close box does (WM_CLOSE) and
// answers Yes to the exit question ("Sair do programa") when the program asks
// it; returns once the process has ended. A build that ends at once is closed
// the same way. Throws if it is still running after the timeout.
void CloseAndLeave(const Process& process, HWND window, DWORD timeoutMs = kDefaultTimeoutMs);

}  // namespace bench
