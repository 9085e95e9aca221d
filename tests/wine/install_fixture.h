// Helpers for the end-to-end tests of the install run: a product laid out in a
// distribution folder, the installer watched to its end with every message
// box it shows recorded and answered, the programs it started (through
// marker.exe copies), and the folders and shortcuts it writes.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "driver.h"
#include "wine_fixture.h"

namespace install {

constexpr char CurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr char UninstallKeyPrefix[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char ShellFoldersKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char MarkerLog[] = "C:\\marker.log";

// One listed file: its log lines and what the distribution folder holds under
// its name.
struct Entry {
    std::string FileName;
    std::string Label;
    std::string Content;
    bool InDistribution = true;  // false: listed, but missing beside the log
};

struct Product {
    std::string Name = "Sample Editor 3";
    std::string FolderLine = "C:\\PROGRAMME\\Sample Editor";
    std::string Group = "Sample Editor";
    std::vector<Entry> Entries;
};

// The entry that lists Install.log itself; its content is the product's log.
Entry LogEntry();
// The product's Install.log, every line ending with CR LF, one empty line after the last.
std::string LogOf(const Product& product);
// What the distribution folder holds for an entry (the log for Install.log).
std::string SourceBytes(const Product& product, const Entry& entry);

// The bytes of marker.exe; an entry with them is a program whose starts are recorded.
const std::string& MarkerBytes();
// The bytes of a program of the build, such as uninst.exe.
std::string ProgramBytes(const std::string& name);
// `size` bytes that differ from block to block, so that a lost, doubled or
// misplaced block shows.
std::string PatternBytes(size_t size, unsigned seed);

// Creates the folder (and its parents) with setup.exe, Install.log and every
// entry that is in the distribution, sub-folders included.
void MakeDistribution(const std::string& folder, const Product& product);
// Writes a file, creating its folders first.
void PutFile(const std::string& path, const std::string& bytes);

// A message box the installer showed, as it was while it was up.
struct SeenBox {
    bench::MessageBoxInfo Info;
    std::vector<HWND> OtherWindows;  // the installer's other visible top-level windows
    ULONGLONG Shown = 0;             // system time (FILETIME units) when first seen
};

struct InstallerRun {
    DWORD ExitCode = 0;
    std::vector<SeenBox> Boxes;  // in the order they appeared
    bool WelcomeSeen = false;    // a visible welcome window at any time while watched
};

// Every box of the run, caption and text, for a failure message.
std::string DescribeBoxes(const InstallerRun& run);

bench::Process StartInstaller(const std::string& distribution, const std::string& arguments = {},
                              const std::string& workingDirectory = "C:\\");
// The installer's visible welcome window.
HWND WaitForWelcome(const bench::Process& setup);
// Watches the installer until it ends. Every message box it shows is read,
// handed to `whileUp` while still open, then answered with OK (or "Retry"
// where the box offers to try again).
InstallerRun WatchToEnd(bench::Process& setup, const std::function<void(const SeenBox&)>& whileUp = {});
// Starts the installer with "-silent" and watches it to its end.
InstallerRun RunSilent(const std::string& distribution);
// Starts the installer, sets the two check boxes and, unless `target` is
// null, the destination, presses "Próximo >" and watches it to its end.
InstallerRun RunInteractive(const std::string& distribution, bool desktop, bool start, const char* target = nullptr,
                            const std::function<void(const SeenBox&)>& whileUp = {});

ULONGLONG Now();

// One start of a marker.exe copy.
struct Started {
    ULONGLONG Created = 0;
    int ShowCommand = -1;  // -1: the starter asked for none
    std::string Program;
    std::string Folder;
    std::string CommandLine;
};
// Waits until no copy of marker.exe placed by MakeDistribution runs any more.
// Whatever the installer opened or started exists as a process by the time
// the installer has ended, so afterwards the log is complete.
void WaitForMarkers();
// The log of every marker start, in the order the processes were created.
std::vector<Started> ReadMarkerLog();
// The command line with the program (quoted or not) taken off and blanks trimmed.
std::string ArgumentsOf(const std::string& commandLine);

// Folders, each with a trailing backslash.
std::string WindowsFolder();
std::string ProgramFilesFolder();
std::string ProgramsFolder();  // HKCU ...\Explorer\Shell Folders "Programs"
std::string DesktopFolder();   // CSIDL_DESKTOPDIRECTORY
std::string WithoutBackslash(std::string folder);

// True when no process holds the file open: an exclusive open succeeds.
bool IsClosed(const std::string& path);
// The time a file was last written (FILETIME units).
ULONGLONG LastWritten(const std::string& path);

using fixture::NamesIn;
using fixture::IsFolder;

// Checks a shortcut as the installer makes every one of them: the target, no
// arguments, the working folder, shown with SW_SHOW, no description, no icon.
void ExpectShortcut(const std::string& lnkPath, const std::string& target, const std::string& workingDirectory);

// The installed file exists and holds exactly these bytes.
void ExpectInstalled(const std::string& target, const std::string& bytes);
// Two paths name the same folder or file: letter case and a final backslash aside.
bool SamePath(const std::string& a, const std::string& b);
// The product's entry in the list of installed programs holds exactly
// DisplayName and UninstallString, the uninstaller in the Windows folder.
void ExpectUninstallEntry(const std::string& folderName, const std::string& uninstaller, const std::string& targetDir);

using fixture::RegValueCount;

using fixture::ExpectedControl;
using fixture::ExpectControls;

// The completion message for the two check boxes.
std::string CompletionText(bool desktop, bool start);
constexpr char CompletionCaption[] = "A instala\xE7\xE3o est\xE1 conclu\xED" "da";

}  // namespace install
