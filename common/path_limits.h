// The length of every path an install makes or reads, checked against
// Windows' limits before the run changes anything.
//
// The kit supports paths up to MAX_PATH on every system: a file path of at
// most 259 UTF-16 units (260 with its terminating zero), a folder path of at
// most 247 (CreateDirectory keeps room for an 8.3 name inside it). It never
// uses the NT family's "\\?\" prefix, though that family's file calls would
// take longer paths with it: a Start-menu or desktop shortcut holds its
// target and working folder in MAX_PATH buffers (IShellLink), the shell and
// the programs a user starts from such a folder mostly stop at MAX_PATH as
// well, and the Windows 95 family has no longer paths at all. A product
// installed deeper could be copied but not started from its shortcuts, and
// not reliably removed. So the installer refuses such a destination whole,
// before it makes a folder, and says which path would pass which limit and
// by how much; it never cuts a path to make it fit.
//
// The log's own limits (log_limits.h) keep every name within these limits
// under the longest default folders; what is checked here is the install at
// hand: the folder typed or proposed, the distribution's folder, the shell's
// folders of this machine and what is already there to be set aside.
#pragma once

#include <cstddef>

#include "common/install_log.h"
#include "common/install_plan.h"
#include "common/text_encoding.h"

enum class PathLimit {
    None,
    Folder,  // a folder the install makes: at most MaxFolderPath units
    File,    // a file it reads, writes, sets aside or links: at most MaxFilePath units
};

// Room for the longest path composed here: a folder field's 255 characters
// (or a longer destination from the command line), a listed name of 99, the
// aside suffix.
inline constexpr std::size_t LimitPathCapacity = Utf8BytesFor(1024) + 1;

struct PathLimitCheck {
    PathLimit Limit = PathLimit::None;
    std::size_t Length = 0;  // the path's length in UTF-16 units
    std::size_t Max = 0;     // the most its kind allows
    char Path[LimitPathCapacity] = "";
};

// Where an install reads and writes, each folder in UTF-8 with its trailing
// backslash (the product folder with or without it). An empty Programs or
// Desktop folder is not checked: the run makes no shortcut there.
struct InstallTargets {
    const char* Source = "";    // the distribution folder
    const char* Product = "";   // the destination
    const char* Windows = "";   // where a machine-wide run puts the uninstaller
    const char* Programs = "";  // the Start menu's "Programs" folder, for the group
    const char* Desktop = "";   // the desktop folder, when the run makes desktop shortcuts
    bool PerUser = false;
};

// Every path the install of `log` (its names in UTF-8) into `targets` would
// make or read: the product folder, the folders of the listed names, each
// file read from the distribution and written to its place, the name a file
// already there is set aside under (`listing` tells what is there; null: none
// is), a folder where a file goes set aside whole with what it holds below
// its aside name,
// the group folder, each shortcut and its aside name. Returns the path
// that passes its limit by the most, the first of them on a tie; Limit None
// when every path fits.
PathLimitCheck CheckInstallPaths(const InstallLog& log, const InstallTargets& targets, InstallListing* listing);

// The longest product folder (without its final backslash, in UTF-16 units)
// into which every listed name of `log` fits: the folder itself and every
// folder of a listed name at most MaxFolderPath, every file at most
// MaxFilePath, and, with `asides`, every file's aside name too (an install
// over an earlier one sets each file it replaces aside under its name and
// the run's suffix). The uninstaller is counted in the product folder, where
// a per-user install puts it.
std::size_t LongestProductFolder(const InstallLog& log, bool asides);

// The product folder proposed under the longest default base folder
// (log_limits.h), without its final backslash, in UTF-16 units: where an
// install of `log` (names in UTF-8) may have to fit on some machine. The
// log's own limits keep every new file within MAX_PATH there; the packager's
// tools warn when an install over an earlier version, which needs room for
// the aside names too (LongestProductFolder with `asides`), would not fit.
std::size_t LongestDefaultProductFolder(const InstallLog& log);

// What the installer tells a user whose install would pass a limit, in UTF-8:
// the path, its length, the limit and what to do. `proposedBase` names the
// system's folder ("ProgramFilesDir" or "APPDATA") when the destination is
// the one proposed under it, so that the message blames that folder, not the
// user; null when the destination was typed or given.
void ComposePathTooLongMessage(char* text, std::size_t capacity, const PathLimitCheck& check,
                               const char* proposedBase);

// What the installer tells when the system's base folder leaves no room for
// the product folder at all: the value's name, the folder, its length and the
// most the destination may have.
void ComposeBaseFolderTooLongMessage(char* text, std::size_t capacity, const char* valueName, const char* baseFolder,
                                     std::size_t proposedLength, std::size_t limit);
