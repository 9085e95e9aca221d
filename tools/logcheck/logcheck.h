// The packager's check of an Install.log: loads it with the programs' own
// loader and says what it read, or for a refused file where and why, so that
// the person who packages a product knows what to mend. It also warns about
// what would hurt at install time without making the log unloadable.
#pragma once

#include <functional>
#include <string>

struct LogCheck {
    bool Loadable = false;
    std::string Report;  // lines of text, each ending with "\n"
    int Warnings = 0;
};

// `data` is the whole file; `fileExists` tells whether a file listed in the
// log (a path relative to the log's folder, with backslashes) is there.
LogCheck CheckInstallLog(const std::string& data, const std::function<bool(const std::string&)>& fileExists);

// Whether the file a log lists as `name` (Windows-1252, backslashes between
// folders, relative to the log) lies in `folder` (ending with the system's
// separator, or empty for the current folder). Linux names files in UTF-8,
// so there the name is converted first: "Caf\xE9.txt" is "Café.txt".
bool ListedFileBeside(const std::string& folder, const std::string& name);

// The log's Windows-1252 texts for the terminal: UTF-8 on Linux, as they are on Windows.
std::string ForTerminal(const std::string& text);
