// The lengths a log's names may have, so that the installer can do what the
// log asks on a machine whose folders are where Windows puts them by default.
// The loader refuses a log past any of them, so both programs, the packager's
// logcheck and the packaging tool judge every log by these same numbers; a log
// that passes never meets a path or registry key too long for Windows.
//
// Where the product, its group and its desktop shortcuts go is only known at
// install time, so each limit keeps room for the longest default folder of its
// kind (see DefaultFolders in log_limits.cpp): Program Files in English,
// German and Portuguese, and the per-user application-data, Start-menu
// "Programs" and desktop folders of Windows 2000 to 11, including those of
// German and Portuguese Windows XP. A user's profile folder is taken to have at
// most MaxProfileFolderName characters.
#pragma once

#include <cstddef>

// A user name has at most 20 characters (the limit Windows sets); when its
// profile folder name is taken already, Windows appends "." and the domain or
// computer name, at most 15 more.
inline constexpr std::size_t MaxProfileFolderName = 36;

// A file path the "A" and "W" file functions accept without a long-path
// prefix: MAX_PATH (260) with its terminating zero.
inline constexpr std::size_t MaxFilePath = 259;
// A folder CreateDirectoryA creates: MAX_PATH - 12 with its terminating zero,
// so that any 8.3 name still fits inside it.
inline constexpr std::size_t MaxFolderPath = 247;
// The proposed destination lives in a 256-byte buffer, and the installer
// reads the destination field into one.
inline constexpr std::size_t MaxTargetDir = 255;
// A registry key's path below its root key; the Uninstall entry's key is
// "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\" + the product folder.
inline constexpr std::size_t MaxKeyPath = 255;

enum class DefaultFolder {
    Base,      // receives the product folder: Program Files, or the user's application data
    Programs,  // the Start menu's "Programs" folder, which receives the group
    Desktop,   // receives the desktop shortcuts
};

// The length of the longest default folder of a kind, with its final
// backslash, the profile folder name at its bound.
std::size_t LongestDefaultFolder(DefaultFolder kind);

enum class LimitProblem {
    None,
    ProductName,        // the welcome headings: fixed text, the name and "!" in 255 characters
    TargetFolder,       // base folder + product folder: the destination, a folder Windows creates
    UninstallKey,       // the Uninstall entry's key path
    GroupFolder,        // "Programs" folder + group: a folder Windows creates
    InstalledFolder,    // base + product folder + "\" + a file's folder part: a folder Windows creates
    InstalledFile,      // base + product folder + "\" + file name
    StartMenuShortcut,  // "Programs" + group + "\" + caption + ".lnk" (or "Uninstall.lnk")
    DesktopShortcut,    // desktop + caption + ".lnk", for a program file's caption
};

struct LimitCheck {
    LimitProblem Problem;
    std::size_t Length;  // the length the longest default folder makes, or the name's own
    std::size_t Limit;   // the most that is allowed
};

// Each limit on its own. Each returns the length the longest default folder
// makes (or the name's own length) and the most that is allowed.

// The product name's length; the longer of the two headings decides.
LimitCheck CheckProductNameLimit(std::size_t length);

// The product folder under the base folder: the proposed destination, and a
// folder Windows can create. An empty product folder is the base folder itself.
LimitCheck CheckTargetFolderLimit(const char* folderName);

// The key of the product's Uninstall entry.
LimitCheck CheckUninstallKeyLimit(const char* folderName);

// The group folder under the Start menu's "Programs" folder.
LimitCheck CheckGroupFolderLimit(const char* groupName);

// Where an entry's file is installed: the folder it lies in (when the name
// has a folder part), then the file itself.
LimitCheck CheckInstalledFileLimits(const char* folderName, const char* fileName);

// A shortcut file of `linkNameLength` characters in the group folder.
LimitCheck CheckStartMenuShortcutLimit(const char* groupName, std::size_t linkNameLength);

// A shortcut file of `linkNameLength` characters on the desktop.
LimitCheck CheckDesktopShortcutLimit(std::size_t linkNameLength);

// What the loader checks, line by line: the first limit a name exceeds.

// Line 4: the destination, then the Uninstall key (none for an empty folder).
LimitCheck CheckFolderNameLimits(const char* folderName);

// The shortcuts an entry's label makes: a caption's in the group and, for a
// program file, on the desktop; the "Uninstall.lnk" a per-user install makes
// for the "DEINST!" entry. The other tags make none.
LimitCheck CheckShortcutLimits(const char* groupName, const char* fileName, const char* label);

// One entry: the file's limits first, then the label's.
LimitCheck CheckEntryLimits(const char* folderName, const char* groupName, const char* fileName, const char* label);
