// The product's entry in the system's list of installed programs:
// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<FolderName>
// with DisplayName = FolderName and UninstallString = the uninstaller's path
// and the product folder, each in double quotes:
//   "C:\WINDOWS\uninst.exe" "C:\Tools\Viewer\"
// Both paths are quoted: an unquoted path with a blank could start another
// program ("C:\Program.exe"). The uninstaller reads its own path from the
// system and takes the quoted folder, trailing backslash included, as its
// first argument.
#pragma once

#include <cstddef>

#include "common/paths.h"

#include "common/texts.h"

// Every value the installer may write into its entry: an uninstall takes
// these and no other, and the key only when nothing of another program is
// left below it.
inline constexpr const char* EntryValueNames[] = {
    texts::DisplayNameValue,   texts::UninstallStringValue, texts::QuietUninstallStringValue,
    texts::InstallLocationValue, texts::DisplayIconValue,  texts::EstimatedSizeValue,
    texts::NoModifyValue,      texts::NoRepairValue,        texts::DisplayVersionValue,
    texts::PublisherValue,     texts::UrlInfoAboutValue,    texts::FoldersMadeValue,
    texts::GroupMadeValue,     texts::InstallDateValue,     texts::VersionMajorValue,
    texts::VersionMinorValue,  texts::ShortcutScopeValue,
};

// The numbers an inventory reads from the version (VersionMajor and
// VersionMinor): the leading decimal number, and the one after its first
// dot. "2.10.3" gives 2 and 10, "7" gives 7 alone, "v2" or "2a" nothing
// beyond what stands as a whole number ("2a" gives no major: the text is no
// version of numbers), and a number above 32 bits nothing.
struct VersionNumbers {
    bool HasMajor = false;
    bool HasMinor = false;
    unsigned long Major = 0;
    unsigned long Minor = 0;
};
VersionNumbers ReadVersionNumbers(const char* version);

// InstallDate: "YYYYMMDD"; false (and empty) for a date out of range.
bool FormatInstallDate(unsigned year, unsigned month, unsigned day, char (&text)[9]);

inline constexpr std::size_t UninstallKeyCapacity = 64 + PathCapacity;
inline constexpr std::size_t UninstallStringCapacity = 2 * PathCapacity + 128;

bool ComposeUninstallKey(char (&key)[UninstallKeyCapacity], const char* folderName);

bool ComposeUninstallString(char (&value)[UninstallStringCapacity], const char* windowsDir,
                            const char* uninstallerFileName, const char* targetDir);

// The command for unattended removal, "-silent" after the folder:
//   "C:\WINDOWS\uninst.exe" "C:\Tools\Viewer" -silent
// The folder is quoted without its final backslash, so that both the
// uninstaller's own split (no escape character) and the usual Windows rules
// (CommandLineToArgvW, where a backslash escapes the quote after it) read the
// folder and "-silent" as two arguments; the uninstaller appends the
// backslash again. False when the value does not fit, or the folder is only
// backslashes.
bool ComposeQuietUninstallString(char (&value)[UninstallStringCapacity], const char* windowsDir,
                                 const char* uninstallerFileName, const char* targetDir);
