// Unattended deployment, driven the way a deployment tool drives the kit:
// start a command line, wait for it, read its exit code and its transcript,
// read the entry in the list of installed programs and start its quiet
// uninstall command verbatim. Not a single window may be seen.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <map>
#include <regex>
#include <cctype>
#include <string>
#include <vector>

#include "driver.h"
#include "install_fixture.h"
#include "wine_fixture.h"

namespace {

const char Distribution[] = "C:\\Deploy\\Sample Editor";
const char Folder[] = "Sample Editor";
const char Transcript[] = "C:\\Logs\\kestrow log.txt";
const char EntryKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sample Editor";
const char CopyError[] = "Erro ao copiar o ficheiro ";

std::string TargetDir() {
    return install::ProgramFilesFolder() + Folder + "\\";
}

install::Product Product(bool complete) {
    install::Product product;
    product.Entries = {
        {"editor.exe", "Sample Editor", install::MarkerBytes()},
        {"docs\\manual.txt", "Manual", install::PatternBytes(5000, 3)},
        {"missing.dat", "NEIN!", "", complete},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    if (complete) product.Entries.erase(product.Entries.begin() + 2);
    return product;
}

// The command line as the system's usual rules split it (CommandLineToArgvW).
std::vector<std::string> SplitByTheSystem(const std::string& commandLine) {
    std::wstring wide(commandLine.begin(), commandLine.end());
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; argv != nullptr && i < count; ++i) {
        char text[1024];
        WideCharToMultiByte(CP_ACP, 0, argv[i], -1, text, sizeof text, nullptr, nullptr);
        arguments.push_back(text);
    }
    LocalFree(argv);
    return arguments;
}

struct Unattended {
    DWORD ExitCode = 0;
    size_t MostWindowsSeen = 0;  // visible top-level windows of the process, boxes included
    size_t MostWindowsMade = 0;  // top-level windows of the process, hidden ones included
    std::vector<std::string> Boxes;  // captions and texts of the boxes answered
};

// Starts the command line and watches it to its end without touching it,
// except that a message box, should one appear, is recorded and answered so
// that the run can end.
Unattended RunUnattended(const std::string& commandLine) {
    bench::Process process = bench::Process::Start(commandLine, "C:\\");
    Unattended run;
    ULONGLONG deadline = GetTickCount64() + 90000;
    while (process.IsRunning()) {
        std::vector<HWND> windows = fixture::VisibleWindowsOf(process.Id());
        run.MostWindowsSeen = std::max(run.MostWindowsSeen, windows.size());
        run.MostWindowsMade = std::max(run.MostWindowsMade, fixture::WindowsOf(process.Id()).size());
        for (HWND window : windows) {
            // A window may be gone between the listing and this look at it.
            char className[16] = "";
            GetClassNameA(window, className, sizeof className);
            if (lstrcmpA(className, "#32770") != 0 || GetDlgItem(window, 0xFFFF) == nullptr) continue;
            bench::MessageBoxInfo box = bench::ReadMessageBox(window);
            run.Boxes.push_back(box.caption + ": " + box.text);
            bench::PressButton(window, box.buttons.front());
        }
        if (GetTickCount64() > deadline) throw bench::Error("no end: " + commandLine);
        Sleep(5);
    }
    run.ExitCode = process.WaitForExitCode();
    return run;
}

std::string ReadTranscript() {
    return bench::FileExists(Transcript) ? fixture::ReadFileBytes(Transcript) : std::string();
}

void ExpectLines(const std::string& transcript, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        EXPECT_NE(transcript.find(part), std::string::npos) << "no \"" << part << "\" in:\n" << transcript;
    }
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string SetupCommand(const std::string& options) {
    return Quoted(std::string(Distribution) + "\\setup.exe") + " -silent " + options;
}

TEST(Deployment, SilentInstallWithAFailedCopyEndsWith1AndPutsEverythingBack) {
    fixture::MakeFolder("C:\\Logs");
    install::MakeDistribution(Distribution, Product(false));

    Unattended unattended = RunUnattended(SetupCommand("-noboxes -log " + Quoted(Transcript)));
    EXPECT_EQ(unattended.ExitCode, 1u) << "nothing installed";
    EXPECT_EQ(unattended.MostWindowsSeen, 0u) << "an unattended run shows no window and no box";
    std::string transcript = ReadTranscript();
    ExpectLines(transcript, {
        "installer started: ",
        "Install.log loaded from C:\\Deploy\\Sample Editor\\",
        "machine-wide install into " + TargetDir(),
        "checked: no file in use, room for the product",
        "copied: C:\\Deploy\\Sample Editor\\docs\\manual.txt -> " + TargetDir() + "docs\\manual.txt",
        "not copied: " + TargetDir() + "missing.dat: ",
        "message (not shown): Error: " + std::string(CopyError),
        "the install failed: everything it changed is put back",
        "rolled back: removed " + TargetDir() + "docs\\manual.txt",
        "exit code 1\r\n",
    });
    // Every line ends with CR LF, and the copy error's own line ends do not split it.
    EXPECT_EQ(transcript.find("\r\n para"), std::string::npos);
    EXPECT_FALSE(install::IsFolder(TargetDir()));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey));

    // Without -noboxes the same silent run stops on the copy error's box, as it always did.
    Unattended withBoxes = RunUnattended(SetupCommand(""));
    EXPECT_EQ(withBoxes.ExitCode, 1u);
    ASSERT_EQ(withBoxes.Boxes.size(), 1u);
    EXPECT_EQ(withBoxes.Boxes[0].find("Error: " + std::string(CopyError)), 0u) << withBoxes.Boxes[0];
}

TEST(Deployment, InstallThenQuietUninstallWithoutASingleWindow) {
    fixture::MakeFolder("C:\\Logs");
    install::Product product = Product(true);
    install::MakeDistribution(Distribution, product);

    Unattended setup = RunUnattended(SetupCommand("-noboxes -log " + Quoted(Transcript)));
    EXPECT_EQ(setup.ExitCode, 0u) << ReadTranscript();
    EXPECT_EQ(setup.MostWindowsSeen, 0u);
    // The run takes what the welcome window would have held (the proposed
    // folder, both boxes checked) without building it or the progress window.
    EXPECT_EQ(setup.MostWindowsMade, 0u) << "no window, hidden ones neither";
    install::ExpectInstalled(TargetDir() + "editor.exe", install::MarkerBytes());

    // The entry in the list of installed programs, as a package manager reads it.
    std::string windows = install::WindowsFolder();
    std::string uninstall = "\"" + windows + "uninst.exe\" \"" + TargetDir() + "\"";
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "UninstallString"), uninstall);
    // The quiet command quotes the folder without its final backslash, so that
    // the system's usual split reads the folder and "-silent" apart.
    std::string folderArgument = TargetDir().substr(0, TargetDir().size() - 1);
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "QuietUninstallString"),
              "\"" + windows + "uninst.exe\" \"" + folderArgument + "\" -silent -noboxes");
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "DisplayName"), Folder);
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "InstallLocation"), TargetDir());
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "DisplayIcon"), TargetDir() + "editor.exe");
    size_t bytes = 0;
    for (const install::Entry& entry : product.Entries) bytes += install::SourceBytes(product, entry).size();
    EXPECT_EQ(bench::ReadRegDword(HKEY_LOCAL_MACHINE, EntryKey, "EstimatedSize"), (bytes + 1023) / 1024);
    EXPECT_EQ(bench::ReadRegDword(HKEY_LOCAL_MACHINE, EntryKey, "NoModify"), 1u);
    EXPECT_EQ(bench::ReadRegDword(HKEY_LOCAL_MACHINE, EntryKey, "NoRepair"), 1u);
    // What the install made: the product folder, one level, and the group.
    EXPECT_EQ(bench::ReadRegDword(HKEY_LOCAL_MACHINE, EntryKey, "FoldersMade"), 1u);
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "GroupMade"), "Sample Editor");
    // The day of the install, on the machine's calendar.
    SYSTEMTIME today;
    GetLocalTime(&today);
    char date[9];
    wsprintfA(date, "%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "InstallDate"), date);
    EXPECT_EQ(fixture::RegValueCount(HKEY_LOCAL_MACHINE, EntryKey), 11u);
    ASSERT_FALSE(install::NamesIn(install::ProgramsFolder() + Folder).empty());
    ASSERT_FALSE(install::NamesIn(install::DesktopFolder(), "Sample Editor.lnk").empty());

    // The quiet uninstall command, started verbatim with the options appended.
    std::string quiet = *bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "QuietUninstallString");
    EXPECT_EQ(SplitByTheSystem(quiet + " -log x"),
              (std::vector<std::string>{windows + "uninst.exe", folderArgument, "-silent", "-noboxes", "-log", "x"}));
    Unattended uninst = RunUnattended(quiet + " -noboxes -log " + Quoted(Transcript));
    EXPECT_EQ(uninst.ExitCode, 0u) << ReadTranscript();
    EXPECT_EQ(uninst.MostWindowsSeen, 0u);
    EXPECT_EQ(uninst.MostWindowsMade, 0u);
    // Every listed file is gone, the sub-folder that held some of them and
    // the product folder with them.
    EXPECT_FALSE(install::IsFolder(TargetDir()));
    EXPECT_FALSE(install::IsFolder(install::ProgramsFolder() + Folder)) << "the group is left";
    EXPECT_TRUE(install::NamesIn(install::DesktopFolder(), "Sample Editor.lnk").empty());
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey));
    ExpectLines(ReadTranscript(), {
        "exit code 0\r\n",  // the install's
        "uninstaller started: " + quiet,
        "deleted: " + TargetDir() + "editor.exe",
        "shortcut deleted: " + install::DesktopFolder() + "Sample Editor.lnk",
        "deleted: " + TargetDir() + "docs\\manual.txt",
        "folder removed: " + install::ProgramsFolder() + Folder,
        "entry deleted: HKEY_LOCAL_MACHINE\\" + std::string(EntryKey),
    });

    // Split by the system's rules and joined again, each argument quoted, as
    // a deployment tool may do: still the folder and "-silent".
    RunUnattended(SetupCommand(""));
    std::string joined;
    for (const std::string& argument : SplitByTheSystem(quiet)) joined += (joined.empty() ? "\"" : " \"") + argument + "\"";
    Unattended rejoined = RunUnattended(joined + " -noboxes");
    EXPECT_EQ(rejoined.ExitCode, 0u);
    EXPECT_EQ(rejoined.MostWindowsSeen, 0u);
    EXPECT_FALSE(bench::FileExists(TargetDir() + "editor.exe"));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey));

    // The quiet command alone, without -noboxes, is just as silent when all goes well.
    RunUnattended(SetupCommand(""));
    Unattended plain = RunUnattended(quiet);
    EXPECT_EQ(plain.ExitCode, 0u);
    EXPECT_EQ(plain.MostWindowsSeen, 0u);
    EXPECT_FALSE(bench::FileExists(TargetDir() + "editor.exe"));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey));
}

// The libraries each process of a command line loads (the program's own
// imports included), as a debugger sees them: one list per process, in the
// order the processes were made (the first is the command line's own; with
// `children`, the ones it starts follow), each name in lower case without
// its folder.
std::vector<std::vector<std::string>> LibrariesLoadedBy(const std::string& commandLine, bool children = false) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, children ? DEBUG_PROCESS : DEBUG_ONLY_THIS_PROCESS,
                        nullptr, "C:\\", &startup, &process)) {
        throw bench::Error("not started: " + commandLine);
    }
    std::vector<std::vector<std::string>> loads;
    std::map<DWORD, size_t> processes;  // process id -> its list
    auto note = [&](DWORD id, HANDLE file) {
        if (file == nullptr) return;
        char path[MAX_PATH] = "";
        if (GetFinalPathNameByHandleA(file, path, sizeof path, 0) > 0) {
            std::string name = path;
            name = name.substr(name.find_last_of('\\') + 1);
            std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(tolower(c)); });
            loads[processes[id]].push_back(name);
        }
        CloseHandle(file);
    };
    ULONGLONG deadline = GetTickCount64() + 90000;
    for (size_t running = 1; running > 0;) {
        DEBUG_EVENT event = {};
        if (!WaitForDebugEvent(&event, 1000)) {
            if (GetTickCount64() > deadline) throw bench::Error("no end: " + commandLine);
            continue;
        }
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (processes.count(event.dwProcessId) == 0) {
                if (!loads.empty()) ++running;
                processes[event.dwProcessId] = loads.size();
                loads.emplace_back();
            }
            note(event.dwProcessId, event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT: note(event.dwProcessId, event.u.LoadDll.hFile); break;
        case EXIT_PROCESS_DEBUG_EVENT: --running; break;
        case EXCEPTION_DEBUG_EVENT:
            // The loader's breakpoint is the debugger's; any other exception is the program's own.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        default: break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return loads;
}

// The libraries of windows, drawing, the shell and COM.
const char* const WindowLibraries[] = {"user32.dll", "gdi32.dll", "comctl32.dll", "ole32.dll", "shell32.dll"};

bool Loads(const std::vector<std::string>& names, const char* library) {
    return std::find(names.begin(), names.end(), library) != names.end();
}

// A run that shows nothing loads nothing for windows: neither the window and
// drawing libraries nor COM, unless its log makes a shortcut (then COM, for
// the shell link object). Loaded at start, each would cost every unattended
// run its start-up time.
TEST(Deployment, ARunThatShowsNothingLoadsNoWindowLibrary) {
    install::Product plain;
    plain.Entries = {
        {"data.bin", "NEIN!", install::PatternBytes(3000, 5)},
        {"docs\\readme.txt", "NEIN!", install::PatternBytes(100, 7)},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    install::MakeDistribution(Distribution, plain);
    // The install, then the same again over it: the upgrade reads the old
    // entry and sets every file aside.
    for (const char* run : {"install", "upgrade"}) {
        std::vector<std::string> names = LibrariesLoadedBy(SetupCommand("-noboxes")).front();
        ASSERT_TRUE(Loads(names, "setup.exe") && Loads(names, "kernel32.dll") && Loads(names, "advapi32.dll"))
            << "the debugger saw the program's own imports";
        EXPECT_TRUE(bench::FileExists(TargetDir() + "docs\\readme.txt")) << run;
        for (const char* library : WindowLibraries) {
            EXPECT_FALSE(Loads(names, library)) << library << " loaded by an " << run << " that shows nothing";
        }
    }

    // The quiet uninstall as a deployment tool starts it. It tells the shell
    // that the group is gone, which takes shell32 and what comes with it; the
    // copy it leaves behind to delete its own file needs none of them.
    std::string quiet = *bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "QuietUninstallString");
    std::vector<std::vector<std::string>> loads = LibrariesLoadedBy(quiet + " -noboxes", true);
    EXPECT_FALSE(install::IsFolder(TargetDir())) << "uninstalled";
    ASSERT_EQ(loads.size(), 2u) << "the uninstaller and its copy";
    ASSERT_TRUE(Loads(loads[1], "uninst.exe") && Loads(loads[1], "kernel32.dll"));
    for (const char* library : WindowLibraries) {
        EXPECT_FALSE(Loads(loads[1], library)) << library << " loaded by the uninstaller's copy";
    }

    // A log with shortcuts needs COM: ole32 comes with the first shortcut.
    install::MakeDistribution(Distribution, Product(true));
    EXPECT_TRUE(Loads(LibrariesLoadedBy(SetupCommand("-noboxes")).front(), "ole32.dll"));
    EXPECT_TRUE(bench::FileExists(TargetDir() + "editor.exe"));
}

// A run that shows nothing starts COM late, for its shortcuts; a failure of
// the shell link object stays fatal there: with the object unregistered, the
// first shortcut ends the run with the fatal error, noted, and exit code 1.
TEST(Deployment, AShellLinkObjectThatCannotBeMadeEndsTheUnattendedRunWith1) {
    fixture::MakeFolder("C:\\Logs");
    install::MakeDistribution(Distribution, Product(true));
    ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{00021401-0000-0000-C000-000000000046}"),
              ERROR_SUCCESS);

    Unattended setup = RunUnattended(SetupCommand("-noboxes -log " + Quoted(Transcript)));
    EXPECT_EQ(setup.ExitCode, 1u);
    EXPECT_EQ(setup.MostWindowsSeen, 0u);
    ExpectLines(ReadTranscript(), {
        "message (not shown): Application Error: Shell link error: CoCreateInstance(CLSID_ShellLink) failed (0x",
        "exit code 1\r\n",
    });
    EXPECT_TRUE(install::NamesIn(install::DesktopFolder(), "*.lnk").empty());
}

// Without an administrator's rights the uninstaller of a machine-wide install
// starts itself again with "runas" and ends with that run's exit code. Wine
// has no UAC: with full access to the machine's key denied, both runs lack
// the rights, and the marker keeps the second from starting a third.
TEST(Deployment, AMachineWideUninstallWithoutRightsStartsItselfAgainElevated) {
    fixture::MakeFolder("C:\\Logs");
    install::MakeDistribution(Distribution, Product(true));
    ASSERT_EQ(RunUnattended(SetupCommand("-noboxes")).ExitCode, 0u);
    std::string quiet = *bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "QuietUninstallString");
    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, install::CurrentVersionKey);

    Unattended uninst = RunUnattended(quiet + " -log " + Quoted(Transcript));
    EXPECT_EQ(uninst.ExitCode, 0u) << ReadTranscript();
    EXPECT_EQ(uninst.MostWindowsSeen, 0u);
    EXPECT_EQ(uninst.MostWindowsMade, 0u);
    EXPECT_FALSE(bench::FileExists(TargetDir() + "editor.exe"));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey));
    // The run started again writes its transcript to a new file in the kit's
    // own folder, never to the path its caller chose; the caller names it.
    std::string caller = ReadTranscript();
    const std::string named = "the run started again writes its transcript to " + install::WindowsFolder() + "Kestrow\\";
    size_t at = caller.find(named);
    ASSERT_NE(at, std::string::npos) << caller;
    std::string name = caller.substr(at + named.size(), caller.find("\r\n", at) - at - named.size());
    ASSERT_EQ(name.substr(0, 10), "uninstall-");
    ASSERT_EQ(name.substr(name.size() - 4), ".log");
    std::string folder = TargetDir().substr(0, TargetDir().size() - 1);
    std::string again = "\"" + folder + "\" \"-silent\" \"-noboxes\" \"-log\" \"" + name + "\" -elevated";
    std::string elevated = fixture::ReadFileBytes(install::WindowsFolder() + "Kestrow\\" + name);
    ExpectLines(caller, {
        "uninstaller started: " + quiet + " -log",
        "starting again with an administrator's rights: " + again + "\r\n",
    });
    // The caller's transcript ends with the outcome it passes on.
    EXPECT_EQ(caller.substr(caller.size() - 19), "result: 0 success\r\n") << caller;
    ExpectLines(elevated, {"uninstaller started: ", "deleted: " + TargetDir() + "editor.exe"});
    std::string transcript = caller + elevated;
    auto count = [&](const std::string& part) {
        size_t n = 0;
        for (size_t at = transcript.find(part); at != std::string::npos; at = transcript.find(part, at + 1)) ++n;
        return n;
    };
    // Exactly one run was started again, and both ended.
    EXPECT_EQ(count("starting again"), 1u) << transcript;
    EXPECT_EQ(count("uninstaller started: "), 2u) << transcript;
    EXPECT_EQ(count(" -elevated\r\n"), 2u) << transcript;
    EXPECT_EQ(count("exit code 0\r\n"), 2u) << transcript;
}

// A listed file held by a running program: the quiet uninstall removes
// nothing and ends with 3, so that it can simply be run again later.
TEST(Deployment, AFileHeldOpenDuringTheQuietUninstallEndsWith3AndRemovesNothing) {
    fixture::MakeFolder("C:\\Logs");
    install::MakeDistribution(Distribution, Product(true));
    ASSERT_EQ(RunUnattended(SetupCommand("-noboxes")).ExitCode, 0u);
    std::string held = TargetDir() + "docs\\manual.txt";
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    std::string quiet = *bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "QuietUninstallString");
    Unattended uninst = RunUnattended(quiet + " -log " + Quoted(Transcript));
    EXPECT_EQ(uninst.ExitCode, 3u);
    EXPECT_EQ(uninst.MostWindowsSeen, 0u);
    EXPECT_TRUE(bench::FileExists(held));
    EXPECT_TRUE(bench::FileExists(TargetDir() + "editor.exe"));
    EXPECT_TRUE(bench::FileExists(TargetDir() + "Install.log"));
    EXPECT_TRUE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey));
    EXPECT_TRUE(bench::FileExists(install::WindowsFolder() + "uninst.exe"));
    ExpectLines(ReadTranscript(), {"in use by a running program: " + held, "result: 3 "});

    // Let go, the same command takes everything.
    CloseHandle(file);
    EXPECT_EQ(RunUnattended(quiet).ExitCode, 0u);
    EXPECT_FALSE(install::IsFolder(TargetDir()));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey));
}

// A listed file that cannot be deleted though nobody holds it (a folder
// with a file in it has taken its name here): the uninstall takes the rest
// and ends with 2, but keeps what runs it again, the entry, the product's
// log and the uninstaller.
TEST(Deployment, AFileLeftBehindKeepsWhatRunsTheUninstallAgain) {
    fixture::MakeFolder("C:\\Logs");
    install::MakeDistribution(Distribution, Product(true));
    ASSERT_EQ(RunUnattended(SetupCommand("-noboxes")).ExitCode, 0u);
    std::string stuck = TargetDir() + "docs\\manual.txt";
    ASSERT_TRUE(DeleteFileA(stuck.c_str()));
    fixture::MakeFolder(stuck);
    fixture::WriteFileBytes(stuck + "\\note.txt", "the user's");

    std::string quiet = *bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "QuietUninstallString");
    Unattended uninst = RunUnattended(quiet + " -log " + Quoted(Transcript));
    ASSERT_TRUE(bench::FileExists(stuck + "\\note.txt"));
    EXPECT_EQ(uninst.ExitCode, 2u) << ReadTranscript();
    EXPECT_FALSE(bench::FileExists(TargetDir() + "editor.exe"));
    EXPECT_TRUE(bench::FileExists(TargetDir() + "Install.log"));
    EXPECT_TRUE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey));
    Sleep(1000);  // the cleanup copy would have deleted the uninstaller by now
    EXPECT_TRUE(bench::FileExists(install::WindowsFolder() + "uninst.exe"));

    ExpectLines(ReadTranscript(), {"the entry, Install.log and the uninstaller stay", "result: 2 "});

    // Once the folder has gone, the same command takes everything.
    ASSERT_TRUE(DeleteFileA((stuck + "\\note.txt").c_str()));
    ASSERT_TRUE(RemoveDirectoryA(stuck.c_str()));
    EXPECT_EQ(RunUnattended(quiet).ExitCode, 0u) << ReadTranscript();
    EXPECT_FALSE(install::IsFolder(TargetDir()));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey));
}

// An install over itself sets aside every file and shortcut it replaces,
// and the transcript tells each outcome: a shortcut held open without leave
// to rename it stays where it is, and says why.
TEST(Deployment, EverythingSetAsideIsNotedWithItsOutcome) {
    fixture::MakeFolder("C:\\Logs");
    install::MakeDistribution(Distribution, Product(true));
    ASSERT_EQ(RunUnattended(SetupCommand("-noboxes")).ExitCode, 0u);
    const std::string group = install::ProgramsFolder() + Folder + "\\";
    const std::string held = install::DesktopFolder() + "Sample Editor.lnk";
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Two files changed since: they are replaced; the others hold the very
    // bytes of their copies and are left in place.
    for (const char* changed : {"editor.exe", "docs\\manual.txt"}) {
        const std::string path = TargetDir() + changed;
        fixture::WriteFileBytes(path, fixture::ReadFileBytes(path) + "changed");
    }

    Unattended again = RunUnattended(SetupCommand("-noboxes -log " + Quoted(Transcript)));
    CloseHandle(file);
    EXPECT_EQ(again.ExitCode, 0u) << ReadTranscript();
    std::string transcript = ReadTranscript();
    ExpectLines(transcript, {
        "set aside: " + TargetDir() + "editor.exe\r\n",
        "set aside: " + TargetDir() + "docs\\manual.txt\r\n",
        "unchanged, already in place: " + install::WindowsFolder() + "uninst.exe\r\n",
        "unchanged, already in place: " + TargetDir() + "Install.log\r\n",
        "set aside: " + group + "Sample Editor.lnk\r\n",
        "set aside: " + group + "Manual.lnk\r\n",
        "not set aside: " + held + ": ",
    });
    EXPECT_EQ(transcript.find("set aside: " + held + "\r\n"), std::string::npos) << transcript;
    EXPECT_EQ(install::NamesIn(group, "*.~kw*"), std::vector<std::string>{}) << "what was set aside is gone";
    EXPECT_EQ(install::NamesIn(install::DesktopFolder(), "*.~kw*"), std::vector<std::string>{});
    EXPECT_EQ(install::NamesIn(TargetDir(), "*.~kw*"), std::vector<std::string>{});
    install::ExpectShortcut(group + "Sample Editor.lnk", TargetDir() + "editor.exe", TargetDir());
    install::ExpectShortcut(held, TargetDir() + "editor.exe", TargetDir());
}

TEST(Deployment, ADamagedLogEndsWith1WithoutABox) {
    fixture::MakeFolder("C:\\Logs");
    fixture::MakeFolder(Distribution);
    fixture::CopyProgram("setup.exe", Distribution);
    fixture::CopyProgram("uninst.exe", Distribution);
    fixture::WriteFileBytes(std::string(Distribution) + "\\Install.log", "not a log\r\n");

    Unattended setup = RunUnattended(SetupCommand("-noboxes -log " + Quoted(Transcript)));
    EXPECT_EQ(setup.ExitCode, 1u);
    EXPECT_EQ(setup.MostWindowsSeen, 0u);

    std::string uninstCommand = Quoted(std::string(Distribution) + "\\uninst.exe") + " " +
                                Quoted(std::string(Distribution) + "\\") + " -silent -noboxes -log " + Quoted(Transcript);
    Unattended uninst = RunUnattended(uninstCommand);
    EXPECT_EQ(uninst.ExitCode, 1u);
    EXPECT_EQ(uninst.MostWindowsSeen, 0u);
    ExpectLines(ReadTranscript(), {
        "message (not shown): A instala\xC3\xA7\xC3\xA3o n\xC3\xA3o pode ser efectuada!: O ficheiro Install.log",
        "message (not shown): A deinstala\xC3\xA7\xC3\xA3o n\xC3\xA3o pode ser efectuada!",
        "exit code 1\r\n",
    });

    // Without -noboxes the silent uninstaller shows the damaged-log box, and still ends with 1.
    Unattended withBox = RunUnattended(Quoted(std::string(Distribution) + "\\uninst.exe") + " " +
                                       Quoted(std::string(Distribution) + "\\") + " -silent");
    EXPECT_EQ(withBox.ExitCode, 1u);
    EXPECT_EQ(withBox.Boxes.size(), 1u);

    // Commands as deployment tools and scripts mangle them: switches
    // reordered, re-cased, a quoted transcript name split by a lost quote.
    // Each is a silent run that shows nothing, waits for nobody and, having
    // done nothing, does not end with 0.
    const std::string setupExe = Quoted(std::string(Distribution) + "\\setup.exe");
    const std::string uninstExe = Quoted(std::string(Distribution) + "\\uninst.exe") + " " +
                               Quoted(std::string(Distribution) + "\\");
    const std::string mangled[] = {
        setupExe + " -SILENT",
        setupExe + " -noboxes -silent",
        setupExe + " -log C:\\Logs\\kestrow log.txt -silent",
        setupExe + " -Silent -NoBoxes",
        setupExe + " -log -silent",
        uninstExe + " -SILENT",
        uninstExe + " -noboxes -Silent",
        uninstExe + " -log C:\\Logs\\kestrow log.txt -silent",
    };
    for (const std::string& command : mangled) {
        Unattended run = RunUnattended(command);
        EXPECT_EQ(run.ExitCode, 1u) << command;
        EXPECT_EQ(run.MostWindowsSeen, 0u) << command;
    }
}

// A transcript a collecting tool can parse: UTF-8 with its byte-order mark,
// each run opened by a line naming the run, the time at the head of every
// line, and the outcome as the last line, written by whichever process of
// the run writes last (the uninstaller's cleanup copy, after its own lines).
TEST(Deployment, TheTranscriptNamesTheRunTimesEveryLineAndEndsWithTheResult) {
    fixture::MakeFolder("C:\\Logs");
    install::Product product = Product(true);
    install::MakeDistribution(Distribution, product);
    Unattended setup = RunUnattended(SetupCommand("-noboxes -log " + Quoted(Transcript)));
    ASSERT_EQ(setup.ExitCode, 0u);
    std::string quiet = *bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "QuietUninstallString");
    Unattended uninst = RunUnattended(quiet + " -log " + Quoted(Transcript));
    ASSERT_EQ(uninst.ExitCode, 0u);
    // The cleanup copy appends its lines once the uninstaller has ended.
    std::string transcript;
    for (int i = 0; i < 200; ++i) {
        transcript = ReadTranscript();
        if (transcript.size() > 2 && transcript.rfind("result: 0 success\r\n") == transcript.size() - 19 &&
            transcript.find("the uninstaller's own file deleted") != std::string::npos) {
            break;
        }
        Sleep(50);
    }
    ASSERT_EQ(transcript.substr(0, 3), "\xEF\xBB\xBF");
    std::vector<std::string> lines;
    for (size_t at = 3; at < transcript.size();) {
        size_t end = transcript.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a line without its end";
        lines.push_back(transcript.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_GE(lines.size(), 4u);
    const std::regex time("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z .+");
    const std::regex header("^\\S+ kestrow \\d+\\.\\d+ program=\"(setup|uninst)\\.exe\" computer=\"[^\"]+\" "
                            "user=\"[^\"]+\" product=\"Sample Editor 3\" version=\"[^\"]*\"$");
    std::vector<std::string> headers;
    std::vector<std::string> results;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], time)) << lines[i];
        if (lines[i].find(" kestrow ") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(lines[i], header)) << lines[i];
            headers.push_back(lines[i]);
        }
        if (lines[i].find(" result: ") != std::string::npos) results.push_back(lines[i].substr(lines[i].find("result: ")));
    }
    // Two runs: each begins with its header and ends with its result.
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(lines.front(), headers[0]);
    EXPECT_NE(headers[0].find("program=\"setup.exe\""), std::string::npos);
    EXPECT_NE(headers[1].find("program=\"uninst.exe\""), std::string::npos);
    EXPECT_EQ(results, (std::vector<std::string>{"result: 0 success", "result: 0 success"}));
    EXPECT_NE(lines.back().find("result: 0 success"), std::string::npos);
    size_t secondHeader = std::find(lines.begin(), lines.end(), headers[1]) - lines.begin();
    EXPECT_NE(lines[secondHeader - 1].find("result: 0 success"), std::string::npos) << "the install's last line";
    // The lines noted before the product was known follow the header.
    EXPECT_NE(lines[1].find("installer started: "), std::string::npos) << lines[1];
}

// "-dir" chooses the product folder of a silent run, as winget's --location
// does; it is checked like a typed folder, and refused whole, never cut or
// taken relative to wherever the run started.
TEST(Deployment, DirChoosesTheProductFolderOfASilentRun) {
    install::MakeDistribution(Distribution, Product(true));
    const std::string chosen = "C:\\Apps\\Editor Here\\";
    Unattended run = RunUnattended(SetupCommand("-noboxes -DIR " + Quoted("C:\\Apps\\Editor Here")));
    ASSERT_EQ(run.ExitCode, 0u);
    install::ExpectInstalled(chosen + "editor.exe", install::MarkerBytes());
    EXPECT_FALSE(install::IsFolder(TargetDir())) << "not the proposed folder";
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "InstallLocation"), chosen);
    std::string quiet = *bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "QuietUninstallString");
    EXPECT_EQ(RunUnattended(quiet).ExitCode, 0u);
    EXPECT_FALSE(install::IsFolder(chosen));

    const std::string refused[] = {
        "-dir",                                        // no folder given
        "-dir Apps\\Editor",                           // relative
        "-dir " + Quoted("C:\\Apps\\Edi~1"),           // a short name's form
        "-dir " + Quoted("C:\\" + std::string(300, 'x')),  // longer than a typed one may be
    };
    for (const std::string& dir : refused) {
        Unattended bad = RunUnattended(SetupCommand("-noboxes " + dir));
        EXPECT_EQ(bad.ExitCode, 1u) << dir;
        EXPECT_EQ(bad.MostWindowsSeen, 0u) << dir;
        EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey)) << dir;
        EXPECT_FALSE(install::IsFolder(TargetDir())) << dir << ": the proposed folder is not taken instead";
    }
}

TEST(Deployment, AnInteractiveInstallKeepsItsWindowsAndWritesATranscript) {
    fixture::MakeFolder("C:\\Logs");
    install::Product product = Product(true);
    install::MakeDistribution(Distribution, product);
    bench::Process setup =
        install::StartInstaller(Distribution, "-log " + Quoted(Transcript));
    HWND welcome = install::WaitForWelcome(setup);
    ASSERT_NE(welcome, nullptr);
    bench::Click(bench::FindControl(welcome, "Button", "Pr\xF3ximo >"));
    install::InstallerRun run = install::WatchToEnd(setup);
    EXPECT_EQ(run.ExitCode, 0u);
    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.caption, install::CompletionCaption);
    install::WaitForMarkers();
    ExpectLines(ReadTranscript(), {
        "message: A instala\xC3\xA7\xC3\xA3o est\xC3\xA1 conclu\xC3\xAD" "da: ",
        "started: " + TargetDir() + "editor.exe",
        "exit code 0\r\n",
    });
}

// The longest names the loader (and so logcheck and kestrow-pack) lets pass
// install and uninstall without a fatal error: the product folder of 163
// characters names an Uninstall key of 215 and leaves room for names of 11
// characters in it, no sub-folder; one character more and the log is refused
// as damaged before anything is written. Under Wine's default
// folders the paths are far shorter than the limits keep room for.
TEST(Deployment, TheLongestNamesTheLoaderAcceptsInstallAndUninstall) {
    fixture::MakeFolder("C:\\Logs");
    install::Product product;
    std::string folder = std::string(162, 'f') + "F";
    product.FolderLine = "C:\\PROGRAMME\\" + folder;
    product.Group = std::string(141, 'g');  // "Sample Editor.lnk" in it: 100 + 141 + 1 + 17 = 259
    product.Entries = {
        {"editor.exe", "Sample Editor", install::MarkerBytes()},
        {"notes-1.txt", "NEIN!", install::PatternBytes(100, 5)},  // 84 + 163 + 1 + 11 = 259
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    install::MakeDistribution(Distribution, product);
    std::string target = install::ProgramFilesFolder() + folder + "\\";
    std::string key = std::string(install::UninstallKeyPrefix) + folder;

    Unattended setup = RunUnattended(SetupCommand("-noboxes -log " + Quoted(Transcript)));
    EXPECT_EQ(setup.ExitCode, 0u) << ReadTranscript();
    EXPECT_EQ(setup.Boxes.size(), 0u);
    install::ExpectInstalled(target + "notes-1.txt", install::PatternBytes(100, 5));
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, key, "DisplayName"), folder);
    EXPECT_FALSE(install::NamesIn(install::ProgramsFolder() + product.Group, "Sample Editor.lnk").empty());

    std::string quiet = *bench::ReadRegString(HKEY_LOCAL_MACHINE, key, "QuietUninstallString");
    Unattended uninst = RunUnattended(quiet + " -noboxes -log " + Quoted(Transcript));
    EXPECT_EQ(uninst.ExitCode, 0u) << ReadTranscript();
    EXPECT_FALSE(bench::FileExists(target + "editor.exe"));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, key));

    product.FolderLine += "f";
    install::MakeDistribution(Distribution, product);
    Unattended refused = RunUnattended(SetupCommand("-noboxes -log " + Quoted(Transcript)));
    EXPECT_EQ(refused.ExitCode, 1u);
    EXPECT_FALSE(install::IsFolder(install::ProgramFilesFolder() + folder + "f"));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, key + "f"));
    ExpectLines(ReadTranscript(), {"message (not shown): A instala\xC3\xA7\xC3\xA3o n\xC3\xA3o pode ser efectuada!"});
}

}  // namespace

namespace {

// An administrator's silent install without desktop shortcuts and without
// opening the files tagged EXEC!; the Start-menu group is made as always.
TEST(Deployment, SilentSwitchesLeaveOutDesktopShortcutsAndExecFiles) {
    fixture::MakeFolder("C:\\Logs");
    install::Product product;
    product.Entries = {
        {"viewer.exe", "Viewer", install::MarkerBytes()},
        {"tool.exe", "EXEC!", install::MarkerBytes()},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    install::MakeDistribution(Distribution, product);
    bench::Process setup = install::StartInstaller(Distribution, "-silent -noboxes -nodesktop -noexec -log \"" +
                                                                     std::string(Transcript) + "\"");
    EXPECT_EQ(setup.WaitForExitCode(), 0u);
    install::WaitForMarkers();
    EXPECT_TRUE(install::ReadMarkerLog().empty()) << "nothing opened";
    EXPECT_EQ(fixture::NamesIn(install::DesktopFolder(), "*.lnk"), std::vector<std::string>{});
    EXPECT_TRUE(bench::FileExists(install::ProgramsFolder() + "Sample Editor\\Viewer.lnk"));
    const std::string lines = fixture::ReadFileBytes(Transcript);
    for (const char* line : {"no desktop shortcuts: -nodesktop\r\n", "the files tagged EXEC! are not opened: -noexec\r\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line << lines;
}

}  // namespace
