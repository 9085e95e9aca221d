// keyboard.h - the keyboard as a user's: key presses sent by xdotool into the
// X display Wine draws on, so that they reach the program through the X
// server and Wine's keyboard driver as a user's do (the key state, Shift and
// Alt included), and the keyboard focus read back.
#pragma once

#include "error.h"

#include <windows.h>

#include <string>

namespace bench {

// Gives the X window of the window's top-level window the input focus, then
// presses the keys, in xdotool's names separated by blanks ("Tab",
// "shift+Tab", "Return", "Escape", "alt+F4", "space", "Down"). Throws when
// xdotool fails.
void PressKeys(HWND window, const std::string& keys);
// As PressKeys, typing the text (ASCII) instead.
void TypeText(HWND window, const std::string& text);
// A click of the left mouse button at a point of the window's client area,
// as a user makes it to bring a window to the front.
void ClickAt(HWND window, int x, int y);

// The window that has the keyboard focus on the thread of `window`
// (GetGUIThreadInfo), or nullptr.
HWND FocusOn(HWND window);
// Polls until the focus on that thread is `expected`; gives the focus last seen.
HWND WaitForFocus(HWND window, HWND expected, DWORD timeoutMs = kDefaultTimeoutMs);

}  // namespace bench
