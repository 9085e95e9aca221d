// controls.cpp - see controls.h.
#include "controls.h"

#include "failure.h"
#include "hook_client.h"
#include "waiting.h"
#include "window_search.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace bench {
namespace {

Control ReadControl(HWND parent, HWND child) {
    Control control;
    control.hwnd = child;
    control.id = GetDlgCtrlID(child);
    control.className = ClassName(child);
    control.text = GetText(child);
    control.style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
    control.exStyle = static_cast<DWORD>(GetWindowLongA(child, GWL_EXSTYLE));
    GetWindowRect(child, &control.rect);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&control.rect), 2);
    return control;
}

}  // namespace

std::vector<Control> ListControls(HWND parent) {
    RequireWindow(parent, "ListControls");
    std::vector<Control> controls;
    for (HWND child : ChildWindows(parent)) controls.push_back(ReadControl(parent, child));
    return controls;
}

std::vector<Control> ListControlsWithFonts(HWND parent) {
    std::vector<Control> controls = ListControls(parent);
    std::unique_ptr<hook::Section> answer = AskInsideProcess(parent, hook::Request::Fonts);
    if (answer->fontTotal > answer->fontCount)
        throw Error("the window has more than " + std::to_string(hook::kMaxFontRecords) + " controls");
    for (Control& control : controls) {
        for (uint32_t i = 0; i < answer->fontCount; ++i) {
            const hook::FontRecord& record = answer->fonts[i];
            if (record.hwnd != reinterpret_cast<uintptr_t>(control.hwnd)) continue;
            control.fontRead = true;
            if (record.hasFont) {
                size_t faceLength = strnlen(record.face, sizeof record.face);
                control.font = Font{std::string(record.face, faceLength), record.height, record.weight,
                                    SIZE{record.textWidth, record.textHeight}};
            }
        }
        if (!control.fontRead)
            throw Error("the hook did not report control " + HexHandle(control.hwnd) + " (created meanwhile?)");
    }
    return controls;
}

std::string DescribeFont(const Control& control) {
    if (!control.fontRead) return "font not read";
    if (!control.font) return "no font";
    return control.font->face + ", " + std::to_string(control.font->height) + ", " +
           std::to_string(control.font->weight);
}

std::string DescribeControl(const Control& control) {
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "id=%d style=0x%08lX exstyle=0x%08lX rect=(%ld,%ld,%ld,%ld)", control.id,
                  static_cast<unsigned long>(control.style), static_cast<unsigned long>(control.exStyle),
                  control.rect.left, control.rect.top, control.rect.right, control.rect.bottom);
    return control.className + " \"" + control.text + "\" " + numbers + " font=" + DescribeFont(control);
}

HWND FindControl(HWND parent, const char* className, const std::string& text) {
    RequireWindow(parent, "FindControl");
    for (HWND child : ChildWindows(parent)) {
        if (SameClass(child, className) && GetText(child) == text) return child;
    }
    return nullptr;
}

HWND ControlAt(HWND parent, size_t index) {
    RequireWindow(parent, "ControlAt");
    std::vector<HWND> children = ChildWindows(parent);
    return index < children.size() ? children[index] : nullptr;
}

void Click(HWND button) {
    RequireWindow(button, "Click");
    HWND parent = GetParent(button);
    if (!PostMessageA(parent, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(button))) {
        DWORD error = GetLastError();
        Fail("PostMessage WM_COMMAND to " + HexHandle(parent), error);
    }
}

void SetText(HWND control, const std::string& text) {
    RequireWindow(control, "SetText");
    if (!Send(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), "WM_SETTEXT"))
        throw Error("the control " + HexHandle(control) + " refused WM_SETTEXT");
}

void ToggleCheck(HWND checkBox) {
    RequireWindow(checkBox, "ToggleCheck");
    Send(checkBox, BM_CLICK, 0, 0, "BM_CLICK");
}

int GetCheck(HWND checkBox) {
    RequireWindow(checkBox, "GetCheck");
    return static_cast<int>(Send(checkBox, BM_GETCHECK, 0, 0, "BM_GETCHECK"));
}

}  // namespace bench
