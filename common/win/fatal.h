// Failures that nothing in either program catches: a registry value of the
// wrong type, a failed registry write, a missing shell link object. They end
// the program with one message box and exit code 1.
#pragma once

// Shows the box (no owner, caption "Application Error", stop icon,
// task-modal; its text names the error and gives its message) and ends the
// program through EndProgram(1).
// `errorName` is a fixed text (texts.h, Windows-1252), `message` UTF-8.
[[noreturn]] void FatalError(const char* errorName, const char* message);

// Each program supplies its ordinary end-of-program steps here; they run after
// a fatal error too, and end the process with the given exit code.
[[noreturn]] void EndProgram(unsigned exitCode);
