// driver.h - the Windows-side test driver, whole.
//
// The end-to-end tests, the demo and the benchmark run as Windows programs in
// the same Wine prefix and on the same X display as the program under test,
// and drive it from outside through the Windows API only: start it, find its
// windows, read and operate its controls, answer its message boxes, then check
// what it left behind in the registry, in shortcuts and on the screen.
//
// Texts are raw ANSI bytes (the programs are ANSI programs; the Wine code page
// here is 1252), never converted. Every failure throws bench::Error with what
// was attempted and the Windows error code.
//
// One header per part, each with its own source file:
//   paths.h          Linux paths seen from Wine, the build's folders, quoting
//   processes.h      starting programs, waiting for them, exit codes
//   window_search.h  top-level windows by class, title or process
//   controls.h       a window's controls: listed, found, clicked, typed into
//   keyboard.h       real key presses (xdotool) and the keyboard focus
//   message_boxes.h  message boxes read and answered
//   registry.h       values read back and set up
//   shortcuts.h      .lnk files read back
//   resources.h      resources of a running program
//   screenshots.h    the screen saved and sampled
// The portable ones (paths, shortcuts, resource_directory) keep their pure
// helpers free of <windows.h>; the native build tests those.
#pragma once

#include "controls.h"
#include "error.h"
#include "keyboard.h"
#include "message_boxes.h"
#include "paths.h"
#include "processes.h"
#include "registry.h"
#include "resources.h"
#include "screenshots.h"
#include "shortcuts.h"
#include "window_search.h"
