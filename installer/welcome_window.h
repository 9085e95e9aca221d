// The installer's welcome window: where the product comes from, where it
// goes, the two choices and the buttons that start or leave the install.
#pragma once

#include <windows.h>

extern HWND SourceField;
extern HWND TargetField;
extern HWND DesktopIconBox;
extern HWND StartProgramBox;

// Creates the hidden window and its thirteen controls, both boxes checked,
// and gives them their fonts. The class "QuorClass" must be registered.
void CreateWelcomeWindow();

// What the install run reads from the window when it starts: a folder
// field's text, at most 255 characters (a 256-byte WM_GETTEXT), and whether a
// box is checked. A run that shows nothing builds no window: a field not
// created gives the text the table would have filled it with (SourceDir,
// DefaultTargetDir), a box not created counts as checked, as each is right
// after it is made.
inline constexpr int FieldTextCapacity = 256;
void ReadFieldText(HWND* field, char (&text)[FieldTextCapacity]);
bool IsBoxChecked(HWND box);

LRESULT CALLBACK WelcomeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
