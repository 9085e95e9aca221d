// Helpers for the end-to-end tests of the uninstaller: a product laid out in a
// distribution folder and installed by the real installer, the uninstaller
// started as the system starts it, its run watched to the end with every
// message box recorded, and the files, shortcuts and registry keys read back.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "driver.h"
#include "wine_fixture.h"

namespace uninstall {

constexpr char CurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr char UninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char ShellFoldersKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char UserShellFoldersKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// The uninstaller's texts, Windows-1252 bytes.
constexpr char WelcomeTitle[] = "QUORVEL Uninstall";
constexpr char NextButton[] = "Pr\xF3ximo >";
constexpr char CancelButton[] = "Cancelar";
constexpr char ConfirmCaption[] = "Iniciar a desinstala\xE7\xE3o?";
constexpr char ConfirmText[] = "Pretende mesmo desinstalar o programa?";
constexpr char DoneCaption[] = "A desinstala\xE7\xE3o est\xE1 conclu\xED" "d";
constexpr char DoneText[] = "A desinstala\xE7\xE3o est\xE1 conclu\xED" "da!";
constexpr char ExitCaption[] = "Sair do programa";
constexpr char ExitText[] = "Pretende mesmo sair do programa?";

// One listed file. Its content in the distribution is the uninstaller's own
// bytes for "uninst.exe" and any file tagged "DEINST!", the product's log for "Install.log", and a line
// naming it for any other file.
struct Entry {
    std::string FileName;
    std::string Label;
};

struct Product {
    std::string Name = "Sample Editor 3";
    std::string Folder = "Sample Editor";  // line 4 is "C:\PROGRAMME\" + Folder
    std::string Group = "Sample Editor";
    std::vector<Entry> Entries;
};

// The product's Install.log: every line ends with CR LF, and one empty line
// follows the last label.
std::string LogOf(const Product& product);
std::string ContentOf(const Product& product, const Entry& entry);

// Writes a file, creating its folders first.
void PutFile(const std::string& path, const std::string& bytes);

// Where a product went, each folder with its trailing backslash.
struct Installed {
    std::string TargetDir;
    std::string GroupDir;
    std::string UninstallKey;  // under HKEY_LOCAL_MACHINE
};

// Lays the product out in the distribution folder with setup.exe and runs
// "setup.exe -silent" from there. `base` is the folder the installer is
// expected to choose (Program Files, or the user's application data). Throws
// unless the installer ended with exit code 0 without a message box and left
// the product's log in its folder.
Installed InstallSilently(const std::string& distribution, const Product& product, const std::string& base);

// The command line that the system's list of installed programs runs.
std::string UninstallStringOf(const Installed& installed);

// The uninstaller's visible welcome window.
HWND WaitForWelcome(const bench::Process& uninst);

// A message box as it was while it was up, with the window that owned it.
struct SeenBox {
    bench::MessageBoxInfo Info;
    std::string OwnerClass;  // empty without an owner
    std::string OwnerTitle;
};

struct UninstallerRun {
    DWORD ExitCode = 0;
    std::vector<SeenBox> Boxes;  // in the order they appeared
    bool WelcomeEnabledUnderQuestion = false;
};

using BoxHandler = std::function<void(const SeenBox&)>;

// Presses "Próximo >", answers the question with Yes, then answers every
// further box with its first button until the uninstaller ends; `whileUp`
// sees each further box while it is still open.
UninstallerRun ConfirmAndWatch(bench::Process& uninst, HWND welcome, const BoxHandler& whileUp = {});
// Starts the UninstallString and does all of the above.
UninstallerRun UninstallThroughTheSystemList(const Installed& installed, const BoxHandler& whileUp = {},
                                             const std::string& workingDirectory = "C:\\");

// Every box of a run, for a failure message.
std::string DescribeBoxes(const UninstallerRun& run);
// The run showed exactly the question and the completion message, each as
// it must be, and ended with exit code 0.
void ExpectQuestionAndCompletion(const UninstallerRun& run);

// Folders, each with a trailing backslash.
std::string WindowsFolder();
std::string ProgramFilesFolder();
std::string AppDataFolder();   // HKCU "Volatile Environment" APPDATA
std::string ProgramsFolder();  // HKCU ...\Explorer\Shell Folders "Programs"
std::string DesktopFolder();   // CSIDL_DESKTOPDIRECTORY

using fixture::IsFolder;
using fixture::NamesIn;
// Every file and folder below a folder, as paths relative to it (folders
// with a trailing backslash), sorted.
std::vector<std::string> TreeOf(const std::string& folder);

// Every value and sub-key below a registry key, one line each; empty if the
// key does not exist.
std::vector<std::string> RegistryTreeOf(HKEY root, const std::string& path);
// What the uninstaller could change of an installed product apart from the
// desktop: its files, its group and its Uninstall entry, one line each.
std::vector<std::string> StateOf(const Installed& installed);

using fixture::ExpectedControl;
using fixture::ExpectControls;

using bench::ClientPixel;

}  // namespace uninstall
