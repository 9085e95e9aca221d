// Writes shell links (.lnk files) through the shell's link object, in the
// single-byte and the UTF-16 form. Texts that are empty (and an icon index
// without an icon file, a hotkey of 0) leave their setter uncalled; the
// arguments are always set. A missing link object or interface is fatal.
// Returns whether the file was saved.
#pragma once

#include <windows.h>

// The single-threaded apartment the shell link object needs. StartCom starts
// it once (later calls do nothing); a failure is fatal, with the COM error's
// box and exit code 1. A run that shows windows starts it before anything
// else, as the folder browser needs it too; a run that shows nothing starts
// it only when its log makes shortcuts, so that a product without any never
// pays for the apartment (its hidden window loads the display driver).
// EndCom ends it at the end of the program, only when it was started.
void StartCom();
void EndCom();

// The texts in the ANSI code page (the Windows 95 family's link object).
bool SaveShortcutA(const wchar_t* linkFile, const char* description, const char* target, const char* arguments,
                   const char* workingDirectory, const char* iconFile, int iconIndex, int showCommand, WORD hotkey);

bool SaveShortcutW(const wchar_t* linkFile, const wchar_t* description, const wchar_t* target,
                   const wchar_t* arguments, const wchar_t* workingDirectory, const wchar_t* iconFile, int iconIndex,
                   int showCommand, WORD hotkey);

// A shortcut to a product file, shown normally, with the product folder as
// its working folder (both UTF-8): through the UTF-16 shell link on the NT
// family, the ANSI one on the Windows 95 family, where a path the code page
// cannot spell exactly is refused (false, ERROR_NO_UNICODE_TRANSLATION).
bool SaveProgramShortcut(const wchar_t* linkFile, const char* target, const char* workingDirectory);
