// A winget manifest for the distribution's zip archive, in the multi-file
// form (manifest schema 1.6.0): a version file, an installer file and the
// default locale's file. winget downloads the zip, checks its SHA-256,
// unpacks it and runs setup.exe from it (InstallerType zip, nested exe);
// Scope machine. The switches are the installer's unattended options. For a
// single-file distribution winget downloads setup.exe itself and runs it
// with the same switches (InstallerType exe).
#pragma once

#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "tools/pack/pack.h"

inline constexpr char WingetManifestVersion[] = "1.6.0";
inline constexpr char WingetLocale[] = "en-US";
// The language of the installer's own windows and messages.
inline constexpr char InstallerLocale[] = "pt-PT";

// The installer's exit codes other than 0 (success) as winget reads them:
// one of winget's ReturnResponse values.
struct ExpectedReturnCode {
    unsigned Code;
    const char* Response;
};
inline constexpr ExpectedReturnCode ExpectedReturnCodes[] = {
    // Nothing installed: a damaged or missing Install.log, an empty
    // destination, an install that failed and was put back, a fatal
    // registry or COM error. The package is at fault.
    {ExitNothingDone, "contactSupport"},
    // Done with failures.
    {ExitDoneWithFailures, "custom"},
    // Nothing installed: a file to replace is held by a running program.
    {ExitFileInUse, "fileInUse"},
    // Nothing installed: no room on the destination's drive.
    {ExitDiskFull, "diskFull"},
    // Nothing installed: the entry or the uninstaller's file belongs to
    // another program.
    {ExitOtherProduct, "blockedByPolicy"},
    // Nothing installed: the journal of an earlier, interrupted run in the
    // folder was refused and is left for an administrator to look at.
    {ExitJournalRefused, "contactSupport"},
    // Installed; a file in use is replaced at the next restart, which
    // finishes the install (ERROR_SUCCESS_REBOOT_REQUIRED, Windows' own code).
    {3010, "rebootRequiredToFinish"},
};

// What the description must add for a manifest, each with the line to add;
// empty when nothing is missing.
std::vector<Problem> WingetProblems(const Plan& plan, const std::string& descriptionName);

// Why `url` cannot be where winget downloads the zip from; empty when it can.
std::string InstallerUrlProblem(const std::string& url);

// Publisher.Package from the publisher and the product folder: each part
// without white space (the no-break space too), dots and the characters
// winget refuses, at most 32 characters.
std::string WingetIdentifier(const Plan& plan);

// Where the manifests go below the folder given, as in winget's community
// repository: manifests/<first letter, lower case>/<publisher>/<package>/<version>.
std::string WingetManifestFolder(const Plan& plan);

struct ManifestFile {
    // <folder>/<identifier>.yaml, <folder>/<identifier>.installer.yaml and
    // <folder>/<identifier>.locale.en-US.yaml, the folder WingetManifestFolder's.
    std::string Name;
    std::string Text;  // UTF-8 YAML
};

enum class WingetInstaller { Zip, Exe };

// `installerSha256` is the SHA-256 of what winget downloads: the zip, or the
// single setup.exe.
std::vector<ManifestFile> ComposeWingetManifests(const Plan& plan, const std::string& installerUrl,
                                                 const std::string& installerSha256,
                                                 WingetInstaller kind = WingetInstaller::Zip);
