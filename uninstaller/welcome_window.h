// The uninstaller's welcome window: which product, from which folder, and
// the buttons that start or leave the uninstall.
#pragma once

#include <windows.h>

// Creates the hidden window and its eight controls and gives them their fonts.
// The class "QuorClass" must be registered.
void CreateWelcomeWindow();

LRESULT CALLBACK WelcomeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
