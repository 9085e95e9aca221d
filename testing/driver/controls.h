// controls.h - the controls of a window: listed with their class, text,
// style, place and font, found by class and text, clicked, typed into and
// toggled from outside the program.
#pragma once

#include "error.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Font {
    std::string face;  // lfFaceName
    LONG height = 0;   // lfHeight
    LONG weight = 0;   // lfWeight
    SIZE textExtent{};  // the control's text on one line in this font, measured in the program
};

struct Control {
    HWND hwnd = nullptr;
    int id = 0;  // GetDlgCtrlID
    std::string className;
    std::string text;  // raw ANSI bytes
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};  // in the client coordinates of the window that was listed
    bool fontRead = false;     // only ListControlsWithFonts reads fonts
    std::optional<Font> font;  // empty when WM_GETFONT gives 0 (the system font)
};

// Every descendant in EnumChildWindows order, which is creation order.
std::vector<Control> ListControls(HWND parent);
// As ListControls, with each control's font read inside the owning process
// through bench_fonthook.dll.
std::vector<Control> ListControlsWithFonts(HWND parent);
// "MS Sans Serif, 8, 700", "no font", or "font not read".
std::string DescribeFont(const Control& control);
// One line: class, quoted text, style, exstyle, rectangle, font.
std::string DescribeControl(const Control& control);

// A control by class (case-insensitive, as Windows compares class names) and
// exact text; nullptr if there is none.
HWND FindControl(HWND parent, const char* className, const std::string& text);
// The control at an index in ListControls order; nullptr past the end.
HWND ControlAt(HWND parent, size_t index);

// Our programs give every control id 0 and act on WM_COMMAND only when wParam
// is exactly 0, so a click is posted to the parent as WM_COMMAND(0, BN_CLICKED)
// with the button's handle. Posted, so a click that opens a modal box does not
// block the driver.
void Click(HWND button);
void SetText(HWND control, const std::string& text);
// BM_CLICK, sent: the check box toggles and notifies its parent.
void ToggleCheck(HWND checkBox);
// BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
int GetCheck(HWND checkBox);

}  // namespace bench
