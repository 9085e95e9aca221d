// What the uninstaller's temporary copy may remove. Once the product is
// removed, the uninstaller copies itself to "<temp>kestrow-<16 hex digits>\
// uninst.exe" and starts the copy with "-cleanup", the original file and the
// folders to remove after it (see uninstaller/self_removal.h). Anyone can
// start any uninst.exe with such a command line, so the copy's run is a
// request to judge, never an order: it acts only as the copy the uninstaller
// made, and only on what that uninstaller could have asked for.
#pragma once

#include <cstddef>

// The kit's temporary folder for the copy: "kestrow-" and 16 hexadecimal
// digits, below the temporary folder, and the copy's file name in it.
inline constexpr char CleanupFolderPrefix[] = "kestrow-";
inline constexpr std::size_t CleanupFolderDigits = 16;
inline constexpr char CleanupCopyName[] = "uninst.exe";

// The most folders the copy removes after the file: the product folder and
// the levels above it that a product folder name can have.
inline constexpr unsigned MaxCleanupFolders = 50;

struct CleanupRequest {
    const char* OwnFile;     // the running program's file
    const char* TempFolder;  // the temporary folder, with its final backslash
    const char* WindowsDir;  // the Windows folder, with its final backslash
    const char* File;        // the uninstaller's file asked to go
    const char* const* Folders;  // the folders asked to go after it, innermost first
    unsigned FolderCount;
};

enum class CleanupVerdict {
    Act,
    NotTheCopy,      // the program is not a copy in a folder of the kit's under the temporary folder
    NotAnUninstaller,  // the file is no program directly in the Windows folder or in the first folder named
    NotItsFolders,   // a folder is not the file's own folder or the folder right above the last one,
                     // or names a drive's root
};

// The rule, in order:
// 1. The running program is the copy: its file is CleanupCopyName in a
//    folder CleanupFolderPrefix + CleanupFolderDigits hexadecimal digits
//    directly below the temporary folder (letter case aside).
// 2. The file is a program's (".exe") that lies directly in the Windows
//    folder (a machine-wide uninstaller) or in the first folder named (a
//    per-user uninstaller in its product folder); a per-user request names
//    that folder, a machine-wide one may name none.
// 3. The folders are the file's own folder, then each the one right above
//    the folder before it, at most MaxCleanupFolders, none a drive's root nor
//    the Windows folder.
// The Windows side checks besides that the file holds the very bytes of the
// copy (the copy was made from it) and removes a folder only when it is
// empty.
CleanupVerdict CheckCleanupRequest(const CleanupRequest& request);
