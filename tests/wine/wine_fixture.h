// Helpers shared by the Windows-side tests: fixture files in the test's own
// prefix, and running a program until it ends or shows a message box.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "driver.h"

namespace fixture {

// An Install.log with the given lines, each ending with CR LF (texts are
// Windows-1252 bytes), and one more empty line after the last.
std::string LogText(const std::vector<std::string>& lines);
// A good log listing the given (file name, label) pairs.
std::string GoodLog(const std::vector<std::pair<std::string, std::string>>& entries,
                    const std::string& folderLine = "C:\\PROGRAMME\\Sample Editor");

void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
// Creates the folder and every missing parent.
void MakeFolder(const std::string& path);
// Copies a program of the build (setup.exe, uninst.exe, ...) into a folder.
void CopyProgram(const std::string& name, const std::string& folder);

// How a program run ended: by itself, or with a message box that the test
// read and closed with its first button.
struct Outcome {
    DWORD exitCode = 0;
    std::optional<bench::MessageBoxInfo> box;
    int otherWindows = 0;  // visible windows of the program besides the box
};
// With a screenshot name, the screen is saved while the box is up.
Outcome RunUntilExit(const std::string& commandLine, const std::string& workingDirectory = {},
                     const char* screenshot = nullptr);

}  // namespace fixture

namespace fixture {

// The visible top-level windows of a process, message boxes included.
std::vector<HWND> VisibleWindowsOf(DWORD processId);
// Every top-level window of a process, hidden ones included.
std::vector<HWND> WindowsOf(DWORD processId);

bool IsFolder(const std::string& path);
// The names in a folder that match a pattern, sorted; empty if it is missing.
std::vector<std::string> NamesIn(const std::string& folder, const char* pattern = "*");

// The progress window's frame while the completion message is up: its class,
// title, place and size on the 1024 x 768 display, and its styles.
void ExpectProgressFrame(HWND progress, const char* title);

// The number of values under a registry key; 0 if the key does not exist.
DWORD RegValueCount(HKEY root, const std::string& path);

// One control as a window's table gives it.
struct ExpectedControl {
    const char* ClassName;
    std::string Text;
    DWORD Style;  // without WS_VISIBLE, which every shown control carries
    DWORD ExStyle;
    int X, Y, Width, Height;  // client coordinates of the window
    const char* Face;         // nullptr: no font of its own
    LONG FontHeight;
    LONG FontWeight;
};

// Compares a window's child controls, in creation order, with the table:
// class, text bytes, identifier 0, style, extended style, rectangle and font.
void ExpectControls(HWND window, const std::vector<ExpectedControl>& expected);

// Chooses a folder in an open SHBrowseForFolder dialog of another process
// (BFFM_SETSELECTIONA with the path written into that process) and presses OK.
void ChooseFolderInBrowser(HWND dialog, const std::string& path);

// Makes `link` a symbolic link to the folder or file `target`, as a user or
// another program could: Wine shows a link to a folder as a reparse point,
// and a link to a file as the file itself.
void MakeLink(const std::string& link, const std::string& target);

}  // namespace fixture
