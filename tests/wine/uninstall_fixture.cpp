/*
 * Installs a described product silently, drives its uninstaller through its real windows and reads
 * back what remains on disk and in the registry. InstallSilently yields the paths used later:
 * UninstallStringOf reads the command under the installation's key, and
 * UninstallThroughTheSystemList starts it and hands process and welcome window to ConfirmAndWatch.
 * The resulting UninstallerRun is what ExpectQuestionAndCompletion checks, while StateOf renders
 * an installation as text lines that can be compared. Failures while driving throw bench::Error;
 * the final check uses gtest assertions.
 */
#include "uninstall_fixture.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "wine_fixture.h"

namespace uninstall {

namespace {

// An empty path stays empty, so a missing folder never turns into the root "\".
std::string WithBackslash(std::string folder) {
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder;
}

// Keeps the trailing backslash: "C:\a\b.txt" gives "C:\a\", and a bare file name gives an empty
// string.
std::string FolderPart(const std::string& path) {
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Every value and sub-key below a key, one line each, sub-keys by their path
// relative to the key.
void ListKey(HKEY root, const std::string& path, const std::string& relative, std::vector<std::string>& lines) {
    HKEY key;
    // A key that cannot be opened adds no line, while an existing empty key still adds its "key"
    // line.
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    lines.push_back("key " + relative);
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Both lengths are reset on each pass because the call overwrites them with the sizes it
        // returned.
        DWORD nameLength = sizeof name;
        BYTE data[2048];
        DWORD dataLength = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS) break;
        // The data is appended by length, so zero bytes inside it, including a string's stored
        // terminator, stay in the line.
        lines.push_back("value " + relative + ":" + std::string(name, nameLength) + " type " + std::to_string(type) +
                        " = " + std::string(reinterpret_cast<char*>(data), dataLength));
    }
    // Names are gathered first so that this key is closed before the recursion; only one key is
    // open at a time.
    std::vector<std::string> subKeys;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameLength = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subKeys.emplace_back(name, nameLength);
    }
    RegCloseKey(key);
    for (const std::string& subKey : subKeys) ListKey(root, path + "\\" + subKey, relative + "\\" + subKey, lines);
}

// Expects folder to end in a backslash and relative to be empty or end in one, since the parts are
// simply joined. A folder precedes its contents: "a\", then "a\b.txt".
void CollectTree(const std::string& folder, const std::string& relative, std::vector<std::string>& names) {
    for (const std::string& name : NamesIn(folder + relative)) {
        if (IsFolder(folder + relative + name)) {
            names.push_back(relative + name + "\\");
            CollectTree(folder, relative + name + "\\", names);
        } else {
            names.push_back(relative + name);
        }
    }
}

std::string OwnerText(HWND owner, bool title) {
    if (owner == nullptr) return {};
    return title ? bench::GetText(owner) : bench::ClassName(owner);
}

// Must run while the box is up: the owner's class and title are read from the live window and kept
// as text for checks made after it has gone.
SeenBox See(HWND box) {
    SeenBox seen;
    seen.Info = bench::ReadMessageBox(box);
    seen.OwnerClass = OwnerText(seen.Info.owner, false);
    seen.OwnerTitle = OwnerText(seen.Info.owner, true);
    return seen;
}

}  // namespace

std::string LogOf(const Product& product) {
    // Seven header lines, the last holding the entry count, then two lines per entry; two entries
    // make eleven lines. The umlauts are single ANSI bytes.
    std::vector<std::string> lines = {"QUORVEL Kestrow 2.0 - Install.log", "Nicht ver\xE4ndern, nicht l\xF6schen!",
                                      product.Name, "C:\\PROGRAMME\\" + product.Folder, product.Group, "",
                                      std::to_string(product.Entries.size())};
    for (const Entry& entry : product.Entries) {
        lines.push_back(entry.FileName);
        lines.push_back(entry.Label);
    }
    return fixture::LogText(lines);
}

std::string ContentOf(const Product& product, const Entry& entry) {
    if (entry.FileName == "Install.log") return LogOf(product);
    // Either the name or the label selects the real program, so an uninstaller listed under
    // another file name still gets runnable bytes.
    if (entry.FileName == "uninst.exe" || entry.Label == "DEINST!") {
        return fixture::ReadFileBytes(bench::BinDir() + "\\uninst.exe");
    }
    return "This is " + entry.FileName + " of " + product.Name + ".\r\n";
}

void PutFile(const std::string& path, const std::string& bytes) {
    std::string folder = FolderPart(path);
    if (!folder.empty()) fixture::MakeFolder(folder.substr(0, folder.size() - 1));
    fixture::WriteFileBytes(path, bytes);
}

Installed InstallSilently(const std::string& distribution, const Product& product, const std::string& base) {
    fixture::MakeFolder(distribution);
    fixture::CopyProgram("setup.exe", distribution);
    PutFile(distribution + "\\Install.log", LogOf(product));
    for (const Entry& entry : product.Entries) PutFile(distribution + "\\" + entry.FileName, ContentOf(product, entry));

    // The working directory is deliberately not the distribution folder, and base is not passed
    // on; it only serves to work out the expected target below.
    fixture::Outcome outcome = fixture::RunUntilExit("\"" + distribution + "\\setup.exe\" -silent", "C:\\");
    if (outcome.box) throw bench::Error("the installer showed \"" + outcome.box->caption + "\": " + outcome.box->text);
    if (outcome.exitCode != 0) throw bench::Error("the installer ended with " + std::to_string(outcome.exitCode));

    Installed installed;
    // With base "D:\Apps" and folder "Kes" this gives "D:\Apps\Kes\".
    installed.TargetDir = WithBackslash(WithBackslash(base) + product.Folder);
    installed.GroupDir = ProgramsFolder() + product.Group + "\\";
    installed.UninstallKey = std::string(UninstallKey) + "\\" + product.Folder;
    // Exit code 0 alone is not enough: the log must also be in the expected target.
    if (!bench::FileExists(installed.TargetDir + "Install.log"))
        throw bench::Error("the installer left no Install.log in " + installed.TargetDir);
    return installed;
}

std::string UninstallStringOf(const Installed& installed) {
    std::optional<std::string> command =
        bench::ReadRegString(HKEY_LOCAL_MACHINE, installed.UninstallKey, "UninstallString");
    if (!command) throw bench::Error("no UninstallString under HKLM\\" + installed.UninstallKey);
    return *command;
}

HWND WaitForWelcome(const bench::Process& uninst) {
    HWND welcome = bench::WaitForProcessWindow(uninst.Id(), "QuorClass");
    if (bench::GetText(welcome) != WelcomeTitle) throw bench::Error("the welcome window is titled " + bench::GetText(welcome));
    return welcome;
}

UninstallerRun ConfirmAndWatch(bench::Process& uninst, HWND welcome, const BoxHandler& whileUp) {
    UninstallerRun run;
    HWND next = bench::FindControl(welcome, "Button", NextButton);
    if (next == nullptr) throw bench::Error("the welcome window has no button \"Pr\xF3ximo >\"");
    bench::Click(next);
    HWND question = bench::WaitForMessageBoxOf(uninst.Id());
    run.Boxes.push_back(See(question));
    // Read before the answer is given, while the question is still open.
    run.WelcomeEnabledUnderQuestion = IsWindowEnabled(welcome) != FALSE;
    bench::PressButton(question, IDYES);

    // One deadline covers the whole rest of the run, however many boxes appear.
    ULONGLONG end = GetTickCount64() + 3 * bench::kDefaultTimeoutMs;
    while (uninst.IsRunning()) {
        if (GetTickCount64() > end) throw bench::Error("the uninstaller did not end; " + DescribeBoxes(run));
        HWND box = nullptr;
        try {
            // The short wait lets the loop notice soon that the process has ended; an error here
            // just means another round.
            box = bench::WaitForMessageBoxOf(uninst.Id(), 100);
        } catch (const bench::Error&) {
            continue;
        }
        run.Boxes.push_back(See(box));
        // Called after recording but before the button press, so the handler can inspect the state
        // while the uninstaller waits.
        if (whileUp) whileUp(run.Boxes.back());
        if (run.Boxes.back().Info.buttons.empty()) throw bench::Error("a message box without buttons");
        bench::PressButton(box, run.Boxes.back().Info.buttons.front());
    }
    run.ExitCode = uninst.ExitCode();
    return run;
}

UninstallerRun UninstallThroughTheSystemList(const Installed& installed, const BoxHandler& whileUp,
                                             const std::string& workingDirectory) {
    bench::Process uninst = bench::Process::Start(UninstallStringOf(installed), workingDirectory);
    return ConfirmAndWatch(uninst, WaitForWelcome(uninst), whileUp);
}

std::string DescribeBoxes(const UninstallerRun& run) {
    std::string text = std::to_string(run.Boxes.size()) + " boxes:";
    for (const SeenBox& box : run.Boxes) text += " [" + box.Info.caption + ": " + box.Info.text + "]";
    return text;
}

void ExpectQuestionAndCompletion(const UninstallerRun& run) {
    // Has to be fatal, because the boxes are indexed below; it leaves only this function, not the
    // calling test.
    ASSERT_EQ(run.Boxes.size(), 2u) << DescribeBoxes(run);
    const SeenBox& question = run.Boxes[0];
    EXPECT_EQ(question.Info.caption, ConfirmCaption);
    EXPECT_EQ(question.Info.text, ConfirmText);
    EXPECT_EQ(question.Info.owner, nullptr);
    EXPECT_EQ(question.Info.icon, bench::IconKind::Question);
    EXPECT_EQ(question.Info.buttons, (std::vector<int>{IDYES, IDNO}));
    // Without an owner the question leaves the welcome window enabled.
    EXPECT_TRUE(run.WelcomeEnabledUnderQuestion);

    const SeenBox& done = run.Boxes[1];
    EXPECT_EQ(done.Info.caption, DoneCaption);
    EXPECT_EQ(done.Info.text, DoneText);
    // The owner shares the welcome title but not the class "QuorClass" that WaitForWelcome looks
    // for, so both are checked.
    EXPECT_EQ(done.OwnerClass, "KestrowWndclass");
    EXPECT_EQ(done.OwnerTitle, WelcomeTitle);
    EXPECT_EQ(done.Info.icon, bench::IconKind::Information);
    EXPECT_EQ(done.Info.buttons, std::vector<int>{IDOK});
    EXPECT_EQ(run.ExitCode, 0u);
}

std::string WindowsFolder() {
    char folder[MAX_PATH];
    UINT length = GetWindowsDirectoryA(folder, sizeof folder);
    return WithBackslash(std::string(folder, length));
}

std::string ProgramFilesFolder() {
    // A missing value throws std::bad_optional_access here, not bench::Error; the next two
    // functions behave alike.
    return WithBackslash(bench::ReadRegString(HKEY_LOCAL_MACHINE, CurrentVersionKey, "ProgramFilesDir").value());
}

std::string AppDataFolder() {
    return WithBackslash(bench::ReadRegString(HKEY_CURRENT_USER, "Volatile Environment", "APPDATA").value());
}

std::string ProgramsFolder() {
    return WithBackslash(bench::ReadRegString(HKEY_CURRENT_USER, ShellFoldersKey, "Programs").value());
}

std::string DesktopFolder() {
    char folder[MAX_PATH];
    // FALSE asks for the path without creating the folder.
    if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_DESKTOPDIRECTORY, FALSE))
        throw bench::Error("no desktop folder");
    return WithBackslash(folder);
}

std::vector<std::string> TreeOf(const std::string& folder) {
    std::vector<std::string> names;
    CollectTree(WithBackslash(folder), "", names);
    return names;
}

std::vector<std::string> RegistryTreeOf(HKEY root, const std::string& path) {
    std::vector<std::string> lines;
    ListKey(root, path, "", lines);
    return lines;
}

// The order is fixed: product files, group, registry. Product files are listed recursively, the
// group only one level deep. The folder markers tell an empty folder from a removed one.
std::vector<std::string> StateOf(const Installed& installed) {
    std::vector<std::string> lines;
    if (IsFolder(installed.TargetDir)) lines.push_back("product folder");
    for (const std::string& name : TreeOf(installed.TargetDir)) lines.push_back("file " + name);
    if (IsFolder(installed.GroupDir)) lines.push_back("group folder");
    for (const std::string& name : NamesIn(installed.GroupDir)) lines.push_back("group " + name);
    for (const std::string& line : RegistryTreeOf(HKEY_LOCAL_MACHINE, installed.UninstallKey)) lines.push_back(line);
    return lines;
}

}  // namespace uninstall
