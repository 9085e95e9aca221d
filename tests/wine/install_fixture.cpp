/*
 * Builds throwaway product folders, drives the installer through them, and checks what the run
 * left on disk and in the registry. A test describes a Product, MakeDistribution writes it out,
 * and RunSilent or RunInteractive starts setup.exe and hands it to WatchToEnd, which polls its
 * windows and answers message boxes until the process is gone. Programs laid out with the bytes of
 * marker.exe log their own starts. MakeDistribution notes their names in a shared set that
 * WaitForMarkers matches against running processes, so the order is lay out, run, wait, then
 * ReadMarkerLog. The Expect functions report through gtest, while the other helpers throw when
 * they cannot go on.
 */
#include "install_fixture.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <set>

#include "wine_fixture.h"

namespace install {

namespace {

// A whole installation, a few MiB copied in 2048-byte blocks included, takes
// a second or two; this only keeps a hung installer from hanging the test.
constexpr ULONGLONG RunTimeoutMs = 90000;
constexpr ULONGLONG MarkerTimeoutMs = 30000;
// Anything that appears and vanishes between two polls goes unseen, so this also limits how brief
// a window may be and still count.
constexpr DWORD PollMs = 10;

// File names (lower case, without folders) of the marker copies laid out so far.
std::set<std::string>& MarkerNames() {
    // Lives as long as the test process and is never cleared, so names from earlier distributions
    // still count in later waits.
    static std::set<std::string> names;
    return names;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // Only ASCII letters change; other bytes, such as accented letters in a single-byte code
        // page, stay as they are. Names go through here both when stored and when looked up, so
        // the two sides agree.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithBackslash(std::string folder) {
    // An empty folder stays empty, so a missing registry value does not turn into "\", the root of
    // the current drive.
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder;
}

// GetClassNameA without throwing: a window may vanish between two calls.
bool HasClass(HWND window, const char* className) {
    char name[64];
    int length = GetClassNameA(window, name, sizeof name);
    // A length of 0 means the call failed, for instance because the window is gone, and counts as
    // no match.
    return length > 0 && lstrcmpiA(name, className) == 0;
}

bool IsMessageBox(HWND window) {
    // Class #32770 is shared by ordinary dialogs, so the control with this ID must be there as
    // well.
    return HasClass(window, "#32770") && GetDlgItem(window, 0xFFFF) != nullptr;
}

}  // namespace

Entry LogEntry() {
    // The content stays empty because the log depends on the whole product; SourceBytes builds it
    // when asked.
    return {"Install.log", "NEIN!", {}};
}

std::string LogOf(const Product& product) {
    // Seven fixed lines come first, then two for each entry, so a product with 3 entries gives 7 +
    // 6 = 13 lines. The count on the seventh line includes entries that are listed but not laid
    // out.
    std::vector<std::string> lines = {"QUORVEL Kestrow 2.0 - Install.log",
                                      "Nicht ver\xE4ndern, nicht l\xF6schen!",
                                      product.Name,
                                      product.FolderLine,
                                      product.Group,
                                      "",
                                      std::to_string(product.Entries.size())};
    for (const Entry& entry : product.Entries) {
        lines.push_back(entry.FileName);
        lines.push_back(entry.Label);
    }
    return fixture::LogText(lines);
}

std::string SourceBytes(const Product& product, const Entry& entry) {
    return entry.FileName == "Install.log" ? LogOf(product) : entry.Content;
}

const std::string& MarkerBytes() {
    // Read once and kept, since MakeDistribution compares each file it lays out with these bytes.
    static const std::string bytes = ProgramBytes("marker.exe");
    return bytes;
}

std::string ProgramBytes(const std::string& name) {
    return fixture::ReadFileBytes(bench::BinDir() + "\\" + name);
}

std::string PatternBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // Unsigned arithmetic wraps by definition, so a given size and seed yield the same bytes on
    // each run and a test can rebuild the expected content.
    unsigned state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // Takes bits 23 to 30. The low bits of such a generator repeat after short periods (the
        // lowest just alternates), which would make blocks look alike.
        byte = static_cast<char>(state >> 23);
    }
    return bytes;
}

void PutFile(const std::string& path, const std::string& bytes) {
    size_t slash = path.find_last_of('\\');
    // Only a backslash separates folders here; a bare file name makes no folder.
    if (slash != std::string::npos) fixture::MakeFolder(path.substr(0, slash));
    fixture::WriteFileBytes(path, bytes);
}

void MakeDistribution(const std::string& folder, const Product& product) {
    fixture::MakeFolder(folder);
    fixture::CopyProgram("setup.exe", folder);
    fixture::WriteFileBytes(folder + "\\Install.log", LogOf(product));
    for (const Entry& entry : product.Entries) {
        // Install.log was already written from the whole product; writing its entry too would
        // replace it with the entry's empty content. The name is compared with exact case.
        if (!entry.InDistribution || entry.FileName == "Install.log") continue;
        PutFile(folder + "\\" + entry.FileName, entry.Content);
        // A marker is known by its content, not its name. "bin\viewer.EXE" is stored as
        // "viewer.exe", the form WaitForMarkers looks up.
        if (entry.Content == MarkerBytes()) MarkerNames().insert(Lower(BaseName(entry.FileName)));
    }
}

std::string DescribeBoxes(const InstallerRun& run) {
    std::string text;
    for (const SeenBox& box : run.Boxes) text += "\n[" + box.Info.caption + "] " + box.Info.text;
    return run.Boxes.empty() ? "no message box" : "message boxes:" + text;
}

bench::Process StartInstaller(const std::string& distribution, const std::string& arguments,
                              const std::string& workingDirectory) {
    // The quotes keep a path with blanks, such as "C:\CD-ROM\Sample Editor\setup.exe", in one
    // piece.
    return bench::Process::Start("\"" + distribution + "\\setup.exe\" " + arguments, workingDirectory);
}

HWND WaitForWelcome(const bench::Process& setup) {
    return bench::WaitForProcessWindow(setup.Id(), "QuorClass");
}

InstallerRun WatchToEnd(bench::Process& setup, const std::function<void(const SeenBox&)>& whileUp) {
    InstallerRun run;
    // Set once for the whole run; answering a box does not extend it.
    const ULONGLONG deadline = GetTickCount64() + RunTimeoutMs;
    while (setup.IsRunning()) {
        HWND box = nullptr;
        // One list serves the whole pass, so OtherWindows holds what was visible together with the
        // box.
        std::vector<HWND> windows = fixture::VisibleWindowsOf(setup.Id());
        for (HWND window : windows) {
            // If several boxes are up, the last one listed is taken and the others count as other
            // windows until a later pass.
            if (IsMessageBox(window)) box = window;
            if (HasClass(window, "QuorClass")) run.WelcomeSeen = true;
        }
        if (box != nullptr) {
            SeenBox seen;
            // Taken before the box is read, so it lies as close as possible to the moment of
            // discovery. It can be compared with LastWritten, which uses the same units.
            seen.Shown = Now();
            seen.Info = bench::ReadMessageBox(box);
            for (HWND window : windows) {
                if (window != box) seen.OtherWindows.push_back(window);
            }
            // Must come before the button press, while the box and the windows behind it still
            // exist. An empty function is skipped.
            if (whileUp) whileUp(seen);
            // OK, or "Retry" on a box that offers to try again.
            bench::PressButton(box, GetDlgItem(box, IDOK) != nullptr ? IDOK : IDRETRY);
            run.Boxes.push_back(seen);
            // Looks again at once, without the pause, as the next box may already be up.
            continue;
        }
        if (GetTickCount64() > deadline) {
            // Ended before the throw, so that a hung installer does not outlive the failed test.
            setup.Kill();
            throw bench::Error("the installer neither ended nor showed a message box in time");
        }
        Sleep(PollMs);
    }
    run.ExitCode = setup.ExitCode();
    return run;
}

InstallerRun RunSilent(const std::string& distribution) {
    bench::Process setup = StartInstaller(distribution, "-silent");
    return WatchToEnd(setup);
}

InstallerRun RunInteractive(const std::string& distribution, bool desktop, bool start, const char* target,
                            const std::function<void(const SeenBox&)>& whileUp) {
    bench::Process setup = StartInstaller(distribution);
    HWND welcome = WaitForWelcome(setup);
    std::vector<bench::Control> controls = bench::ListControls(welcome);
    // The fields below are taken by position (5, 7 and 8), so a changed layout has to stop here
    // rather than set the wrong control.
    if (controls.size() != 13) throw bench::Error("the welcome window has not its 13 controls");
    HWND desktopBox = controls[7].hwnd;
    HWND startBox = controls[8].hwnd;
    // Toggles only when the present state differs from the wanted one, so the result does not
    // depend on how the box starts out.
    if ((bench::GetCheck(desktopBox) == BST_CHECKED) != desktop) bench::ToggleCheck(desktopBox);
    if ((bench::GetCheck(startBox) == BST_CHECKED) != start) bench::ToggleCheck(startBox);
    // Null keeps the destination the installer proposes; an empty string clears the field.
    if (target != nullptr) bench::SetText(controls[5].hwnd, target);
    HWND next = bench::FindControl(welcome, "Button", "Pr\xF3ximo >");
    if (next == nullptr) throw bench::Error("the welcome window has no \"Pr\xF3ximo >\" button");
    bench::Click(next);
    return WatchToEnd(setup, whileUp);
}

ULONGLONG Now() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return static_cast<ULONGLONG>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

void WaitForMarkers() {
    const ULONGLONG deadline = GetTickCount64() + MarkerTimeoutMs;
    for (;;) {
        bool running = false;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) throw bench::Error("CreateToolhelp32Snapshot failed");
        PROCESSENTRY32 process{};
        // Process32First fails unless the size is filled in beforehand.
        process.dwSize = sizeof process;
        for (BOOL more = Process32First(snapshot, &process); more; more = Process32Next(snapshot, &process)) {
            // Matching is by file name alone, so an unrelated process with the same name would
            // also be waited for.
            if (MarkerNames().count(Lower(BaseName(process.szExeFile))) != 0) running = true;
        }
        CloseHandle(snapshot);
        if (!running) return;
        if (GetTickCount64() > deadline) throw bench::Error("a started marker program does not end");
        Sleep(25);
    }
}

std::vector<Started> ReadMarkerLog() {
    std::vector<Started> starts;
    // No log means no marker has started, which is a valid result and not an error.
    if (!bench::FileExists(MarkerLog)) return starts;
    std::string text = fixture::ReadFileBytes(MarkerLog);
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find("\r\n", begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        // If the last line lacks its CR LF, this lands past the end of the text and the loop
        // stops.
        begin = end + 2;
        std::vector<std::string> fields;
        size_t from = 0;
        // Only the first four fields end at a tab. The rest of the line is the command line, which
        // may therefore contain tabs itself.
        for (int i = 0; i < 4; ++i) {
            size_t tab = line.find('\t', from);
            if (tab == std::string::npos) throw bench::Error("a damaged marker line: " + line);
            fields.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        Started start;
        // The creation time is written in hexadecimal: "1D" reads as 29.
        start.Created = std::stoull(fields[0], nullptr, 16);
        start.ShowCommand = std::stoi(fields[1]);
        start.Program = fields[2];
        start.Folder = fields[3];
        start.CommandLine = line.substr(from);
        starts.push_back(start);
    }
    // Lines need not stand in creation order; starts with equal times keep their order in the log.
    std::stable_sort(starts.begin(), starts.end(),
                     [](const Started& a, const Started& b) { return a.Created < b.Created; });
    return starts;
}

std::string ArgumentsOf(const std::string& commandLine) {
    size_t at = 0;
    if (!commandLine.empty() && commandLine[0] == '"') {
        size_t close = commandLine.find('"', 1);
        // An opening quote that is never closed makes the whole line the program, leaving no
        // arguments.
        at = close == std::string::npos ? commandLine.size() : close + 1;
    } else {
        at = commandLine.find(' ');
        if (at == std::string::npos) at = commandLine.size();
    }
    std::string rest = commandLine.substr(at);
    size_t first = rest.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // For "C:\a b.exe" in quotes followed by "  -x ", the rest is "  -x " and the result "-x".
    // Blanks inside the arguments stay.
    return rest.substr(first, rest.find_last_not_of(' ') - first + 1);
}

std::string WindowsFolder() {
    char folder[MAX_PATH];
    UINT length = GetWindowsDirectoryA(folder, sizeof folder);
    return WithBackslash(std::string(folder, length));
}

std::string ProgramFilesFolder() {
    return WithBackslash(bench::ReadRegString(HKEY_LOCAL_MACHINE, CurrentVersionKey, "ProgramFilesDir").value_or(""));
}

std::string ProgramsFolder() {
    return WithBackslash(bench::ReadRegString(HKEY_CURRENT_USER, ShellFoldersKey, "Programs").value_or(""));
}

std::string DesktopFolder() {
    char folder[MAX_PATH] = "";
    // FALSE asks for the path without creating the folder.
    if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_DESKTOPDIRECTORY, FALSE))
        throw bench::Error("the desktop folder has no path");
    return WithBackslash(folder);
}

std::string WithoutBackslash(std::string folder) {
    // The length test spares a drive root: "C:\" stays as it is, because "C:" would mean the
    // current folder on that drive, while "C:\Apps\" becomes "C:\Apps".
    if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    return folder;
}

bool IsClosed(const std::string& path) {
    // Share mode 0 makes the open fail while another handle has the file open for reading or
    // writing. A missing file also gives false.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

ULONGLONG LastWritten(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) throw bench::Error("no file " + path);
    return static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

void ExpectShortcut(const std::string& lnkPath, const std::string& target, const std::string& workingDirectory) {
    SCOPED_TRACE("shortcut " + lnkPath);
    if (!bench::FileExists(lnkPath)) {
        ADD_FAILURE() << "missing shortcut " << lnkPath;
        return;
    }
    bench::Shortcut shortcut = bench::ReadShortcut(lnkPath);
    EXPECT_EQ(shortcut.ansi.path, target);
    EXPECT_EQ(shortcut.ansi.arguments, "");
    EXPECT_EQ(shortcut.ansi.workingDirectory, workingDirectory);
    EXPECT_EQ(shortcut.showCommand, SW_SHOW);
    EXPECT_EQ(shortcut.ansi.description, "");
    EXPECT_EQ(shortcut.ansi.iconPath, "");
    EXPECT_EQ(shortcut.ansi.iconIndex, 0);

    // The header's link flags tell which parts the file carries: the empty
    // arguments are given all the same, an empty description or icon is not,
    // and there is no hotkey.
    const std::string bytes = fixture::ReadFileBytes(lnkPath);
    // The header is 0x4C bytes long and the highest offset read below is 0x41, so this check has
    // to come first.
    ASSERT_GE(bytes.size(), 0x4Cu);
    // Without the step through unsigned char, a byte of 0x80 or more could be sign-extended and
    // set all the higher bits of the result.
    auto byte = [&](size_t offset) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[offset])); };
    // The flags are stored with the low byte first: 30 00 00 00 gives 0x30, which is the working
    // folder bit 0x10 and the arguments bit 0x20.
    const unsigned flags = byte(0x14) | byte(0x15) << 8 | byte(0x16) << 16 | byte(0x17) << 24;
    EXPECT_TRUE(flags & SLDF_HAS_ARGS) << std::hex << flags;
    EXPECT_TRUE(flags & SLDF_HAS_WORKINGDIR) << std::hex << flags;
    EXPECT_FALSE(flags & SLDF_HAS_NAME) << std::hex << flags;
    EXPECT_FALSE(flags & SLDF_HAS_ICONLOCATION) << std::hex << flags;
    EXPECT_EQ(byte(0x40) | byte(0x41) << 8, 0u) << "hotkey";
}

void ExpectInstalled(const std::string& target, const std::string& bytes) {
    SCOPED_TRACE("installed file " + target);
    ASSERT_TRUE(bench::FileExists(target));
    std::string installed = fixture::ReadFileBytes(target);
    EXPECT_EQ(installed.size(), bytes.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print whole binaries; the size check
    // above gives the first hint.
    EXPECT_TRUE(installed == bytes) << "the content differs";
}

bool SamePath(const std::string& a, const std::string& b) {
    // Compares text only and never asks the disk, so a short 8.3 name does not match its long
    // form.
    return lstrcmpiA(WithoutBackslash(a).c_str(), WithoutBackslash(b).c_str()) == 0;
}

void ExpectUninstallEntry(const std::string& folderName, const std::string& uninstaller, const std::string& targetDir) {
    const std::string key = UninstallKeyPrefix + folderName;
    SCOPED_TRACE("Uninstall entry " + key);
    // DisplayName and UninstallString, then what the system's list shows
    // besides: QuietUninstallString, InstallLocation, DisplayIcon,
    // EstimatedSize, NoModify, NoRepair and InstallDate; then the record of
    // the folders the install made: FoldersMade and GroupMade.
    EXPECT_EQ(RegValueCount(HKEY_LOCAL_MACHINE, key), 11u);
    auto displayName = bench::ReadRegValue(HKEY_LOCAL_MACHINE, key, "DisplayName");
    // Has to be fatal, since the value is dereferenced next. It leaves only this function; the
    // calling test goes on.
    ASSERT_TRUE(displayName.has_value());
    EXPECT_EQ(displayName->type, static_cast<DWORD>(REG_SZ));
    // The raw data is compared, so the stored size must include exactly one terminating NUL.
    EXPECT_EQ(std::string(displayName->data.begin(), displayName->data.end()), folderName + '\0');
    auto uninstallString = bench::ReadRegValue(HKEY_LOCAL_MACHINE, key, "UninstallString");
    ASSERT_TRUE(uninstallString.has_value());
    EXPECT_EQ(uninstallString->type, static_cast<DWORD>(REG_SZ));
    // The uninstaller's own path is quoted too, so that a Windows folder with
    // blanks still names one program.
    EXPECT_EQ(std::string(uninstallString->data.begin(), uninstallString->data.end()),
              "\"" + WindowsFolder() + uninstaller + "\" \"" + targetDir + "\"" + '\0');
    // The folder without its final backslash: the system's usual argument
    // split would read the quote after it as an escaped one.
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, key, "QuietUninstallString"),
              "\"" + WindowsFolder() + uninstaller + "\" \"" + WithoutBackslash(targetDir) + "\" -silent -noboxes");
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, key, "InstallLocation"), targetDir);
    EXPECT_TRUE(bench::ReadRegString(HKEY_LOCAL_MACHINE, key, "DisplayIcon").has_value());
    EXPECT_TRUE(bench::ReadRegDword(HKEY_LOCAL_MACHINE, key, "EstimatedSize").has_value());
    EXPECT_EQ(bench::ReadRegDword(HKEY_LOCAL_MACHINE, key, "NoModify"), 1u);
    EXPECT_EQ(bench::ReadRegDword(HKEY_LOCAL_MACHINE, key, "NoRepair"), 1u);
    EXPECT_TRUE(bench::ReadRegDword(HKEY_LOCAL_MACHINE, key, "FoldersMade").has_value());
    EXPECT_TRUE(bench::ReadRegString(HKEY_LOCAL_MACHINE, key, "GroupMade").has_value());
}

std::string CompletionText(bool desktop, bool start) {
    // The literal is split because "d" and "a" are hex digits and would otherwise be read as part
    // of the \xED escape.
    std::string text = "A instala\xE7\xE3o est\xE1 conclu\xED" "da.";
    text += desktop ? " Foram criados uma entrada no menu Iniciar e um atalho no ambiente de trabalho."
                    : " Foi criada uma entrada no menu Iniciar.";
    if (start) text += " O programa ir\xE1 agora ser iniciado pela primeira vez.";
    return text;
}

}  // namespace install
