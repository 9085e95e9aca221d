// round_trip_32.exe: the deliverable itself, the i686 setup.exe and
// uninst.exe, installing and uninstalling the sample product in a Wine prefix
// that runs 32-bit programs under emulation. This driver is a 64-bit program;
// only the programs under test are 32-bit. Each 32-bit start takes a minute or
// more, hence the long waits. Exit code 0 when everything holds; the failures
// are printed.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "driver.h"

namespace {

constexpr DWORD Slow = 20 * 60 * 1000;
// How long a shown window may take to be painted under emulation.
constexpr DWORD PaintTimeout = 5 * 60 * 1000;
const char Distribution[] = "C:\\Kestrow Sample CD";
// A 32-bit program on 64-bit Windows sees the registry's 32-bit view: its
// Program Files folder is the one for 32-bit programs, and its Uninstall
// entry lands below WOW6432Node, where the system's list of installed
// programs reads the entries of 32-bit programs.
const char CurrentVersion32[] = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion";
const char UninstallKey[] = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrow Sample";
std::string Target;

int Failures = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++Failures;
}

std::string SpecialFolder(int csidl) {
    char path[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
    return path;
}

std::string ReadWholeFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

// The machine field of a PE file: 0x14C for Intel 386.
WORD PeMachine(const std::string& path) {
    std::string bytes = ReadWholeFile(path);
    if (bytes.size() < 0x40) return 0;
    DWORD offset = *reinterpret_cast<const DWORD*>(bytes.data() + 0x3C);
    if (offset + 6 > bytes.size() || bytes.compare(offset, 4, std::string("PE\0\0", 4)) != 0) return 0;
    return *reinterpret_cast<const WORD*>(bytes.data() + offset + 4);
}

// A resource of the module file the running process was started from. Under
// user-mode emulation the 32-bit program's memory is not at the addresses its
// process reports, so its image cannot be read in place; the system still
// knows which file it runs.
std::optional<std::string> ResourceOfRunningModule(HANDLE process, LPCSTR type, LPCSTR name) {
    char path[MAX_PATH] = "";
    DWORD length = sizeof path;
    if (!QueryFullProcessImageNameA(process, 0, path, &length)) throw bench::Error("no image name for the process");
    HMODULE module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) throw bench::Error(std::string("cannot load ") + path);
    std::optional<std::string> data;
    HRSRC resource = FindResourceA(module, name, type);
    if (resource != nullptr) {
        HGLOBAL loaded = LoadResource(module, resource);
        data.emplace(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, resource));
    }
    FreeLibrary(module);
    return data;
}

void CheckResourcesOfRunningProgram(const bench::Process& process, const char* name) {
    char path[MAX_PATH] = "";
    DWORD length = sizeof path;
    QueryFullProcessImageNameA(process.Handle(), 0, path, &length);
    std::printf("the running %s is %s\n", name, path);
    Check(PeMachine(path) == IMAGE_FILE_MACHINE_I386, std::string(name) + ": the running module is for Intel 386");
    Check(ResourceOfRunningModule(process.Handle(), MAKEINTRESOURCEA(14), "MAINICON").has_value(),
          std::string(name) + ": the running module carries the group icon MAINICON");
    std::string manifest =
        ResourceOfRunningModule(process.Handle(), MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1)).value_or("<none>");
    Check(manifest.find("processorArchitecture=\"X86\"") != std::string::npos,
          std::string(name) + ": the running module's manifest is for X86");
    BOOL wow64 = FALSE;
    IsWow64Process(process.Handle(), &wow64);
    Check(wow64 == TRUE, std::string(name) + ": runs as a 32-bit process");
}

// A point of the uninstaller's welcome window's client area and the colour it
// has once the window is painted: the heading on white, the free end of the
// folder label and the window on the button face.
struct Sample {
    int X, Y;
    bool White;
};
const Sample WelcomeSamples[] = {{4, 4, true}, {150, 80, false}, {300, 150, false}};

// The samples that do not show their colour yet, e.g. "4,4 is 000000 (want
// FFFFFF)"; empty once the window is painted.
std::string UnpaintedSamples(HWND window) {
    std::string unpainted;
    for (const Sample& sample : WelcomeSamples) {
        COLORREF want = sample.White ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE);
        COLORREF seen = bench::ClientPixel(window, sample.X, sample.Y);
        if (seen == want) continue;
        char line[96];
        std::snprintf(line, sizeof line, "%s%d,%d is %06lX (want %06lX)", unpainted.empty() ? "" : "; ", sample.X,
                      sample.Y, static_cast<unsigned long>(seen), static_cast<unsigned long>(want));
        unpainted += line;
    }
    return unpainted;
}

// Under emulation a window is visible long before its program has painted it
// (a screenshot taken at once is black): waits until every sample shows its
// colour, and gives what is still unpainted when the time is up.
std::string WaitUntilPainted(HWND window, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    std::string unpainted = UnpaintedSamples(window);
    while (!unpainted.empty() && GetTickCount() - start < timeoutMs) {
        Sleep(500);
        unpainted = UnpaintedSamples(window);
    }
    return unpainted;
}

void CopyDistribution(const std::string& i686Bin, const std::string& sample) {
    CreateDirectoryA(Distribution, nullptr);
    struct File {
        std::string From;
        const char* Name;
    } files[] = {
        {i686Bin + "\\setup.exe", "setup.exe"},     {i686Bin + "\\uninst.exe", "uninst.exe"},
        {i686Bin + "\\hello.exe", "hello.exe"},     {sample + "\\leia-me.txt", "leia-me.txt"},
        {sample + "\\Install.log", "Install.log"},
    };
    for (const File& file : files) {
        std::string to = std::string(Distribution) + "\\" + file.Name;
        if (!CopyFileA(file.From.c_str(), to.c_str(), FALSE)) throw bench::Error("cannot copy " + file.From);
        if (std::string(file.Name).find(".exe") != std::string::npos) {
            Check(PeMachine(to) == IMAGE_FILE_MACHINE_I386, std::string(file.Name) + " is a PE32 program for Intel 386");
        }
    }
}

void CheckInstalled(const std::string& sample) {
    for (const char* name : {"leia-me.txt", "Install.log"}) {
        Check(ReadWholeFile(Target + "\\" + name) == ReadWholeFile(sample + "\\" + name),
              std::string(name) + " installed byte for byte");
    }
    Check(ReadWholeFile(Target + "\\hello.exe") == ReadWholeFile(std::string(Distribution) + "\\hello.exe"),
          "hello.exe installed byte for byte");
    std::string windows = SpecialFolder(CSIDL_WINDOWS);
    Check(bench::FileExists(windows + "\\uninst.exe"), "the uninstaller is in the Windows folder");
    Check(bench::ReadRegString(HKEY_LOCAL_MACHINE, UninstallKey, "DisplayName") == std::string("Kestrow Sample"),
          "DisplayName");
    Check(bench::ReadRegString(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString") ==
              "\"" + windows + "\\uninst.exe\" \"" + Target + "\\\"",
          "UninstallString");
    std::string group = SpecialFolder(CSIDL_PROGRAMS) + "\\Kestrow Sample";
    std::string desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    struct Link {
        std::string Path;
        std::string To;
    } links[] = {
        {group + "\\Kestrow Sample.lnk", Target + "\\hello.exe"},
        {group + "\\Leia-me.lnk", Target + "\\leia-me.txt"},
        {desktop + "\\Kestrow Sample.lnk", Target + "\\hello.exe"},
    };
    for (const Link& link : links) {
        if (!bench::FileExists(link.Path)) {
            Check(false, link.Path + " exists");
            continue;
        }
        bench::Shortcut shortcut = bench::ReadShortcut(link.Path);
        Check(shortcut.ansi.path == link.To, link.Path + " points to " + link.To);
        Check(shortcut.ansi.workingDirectory == Target + "\\", link.Path + " starts in the product folder");
        Check(shortcut.showCommand == SW_SHOW, link.Path + " shows its program normally");
    }
    Check(!bench::FileExists(desktop + "\\Leia-me.lnk"), "no desktop shortcut for the text file");
}

void CheckRemoved() {
    std::string group = SpecialFolder(CSIDL_PROGRAMS) + "\\Kestrow Sample";
    std::string desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    Check(!bench::FileExists(Target), "the product folder is gone");
    Check(!bench::FileExists(group), "the group folder is gone");
    Check(!bench::FileExists(desktop + "\\Kestrow Sample.lnk"), "the desktop shortcut is gone");
    Check(!bench::RegKeyExists(HKEY_LOCAL_MACHINE, UninstallKey), "the Uninstall entry is gone");
    // The uninstaller's own file goes once it has ended, deleted by a copy of
    // it, which under emulation takes a minute or more to start.
    std::string uninstaller = SpecialFolder(CSIDL_WINDOWS) + "\\uninst.exe";
    for (DWORD waited = 0; waited < 5 * 60 * 1000 && bench::FileExists(uninstaller); waited += 1000) Sleep(1000);
    Check(!bench::FileExists(uninstaller), "the uninstaller's own file is gone from the Windows folder");
}

int Run() {
    std::string i686Bin = bench::WindowsPathFromEnv("KESTROW_I686_DIR") + "\\bin";
    std::string sample = bench::SourceDir() + "\\sample";
    CopyDistribution(i686Bin, sample);
    Target = bench::ReadRegString(HKEY_LOCAL_MACHINE, CurrentVersion32, "ProgramFilesDir").value_or("?") +
             "\\Kestrow Sample";
    std::printf("the 32-bit programs' product folder: %s\n", Target.c_str());

    std::printf("installing with the 32-bit setup.exe -silent (slow under emulation)\n");
    std::fflush(stdout);
    DWORD code = bench::Run(std::string("\"") + Distribution + "\\setup.exe\" -silent", Slow);
    Check(code == 0, "setup.exe -silent ends with exit code 0 (got " + std::to_string(code) + ")");
    CheckInstalled(sample);

    std::printf("uninstalling with the 32-bit uninst.exe through its windows\n");
    std::fflush(stdout);
    std::string command = bench::ReadRegString(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString").value_or("");
    bench::Process uninst = bench::Process::Start(command);
    HWND window = bench::WaitForWindow("QuorClass", "QUORVEL Uninstall", Slow);
    CheckResourcesOfRunningProgram(uninst, "uninst.exe");
    std::string unpainted = WaitUntilPainted(window, PaintTimeout);
    Check(unpainted.empty(), "uninst.exe paints its welcome window: heading on white, window on the button face" +
                                 (unpainted.empty() ? std::string() : " (" + unpainted + ")"));
    // A screenshot only of the painted window: a black one shows nothing.
    if (unpainted.empty()) std::printf("screenshot %s\n", bench::SaveScreenshotAs("i686-uninstall-welcome").c_str());
    bench::Click(bench::FindControl(window, "Button", "Pr\xF3ximo >"));
    bench::AnswerMessageBox("Iniciar a desinstala\xE7\xE3o?", IDYES, Slow);
    bench::AnswerMessageBox("A desinstala\xE7\xE3o est\xE1 conclu\xED" "d", IDOK, Slow);
    code = uninst.WaitForExitCode(Slow);
    Check(code == 0, "uninst.exe ends with exit code 0 (got " + std::to_string(code) + ")");
    CheckRemoved();
    return Failures == 0 ? 0 : 1;
}

}  // namespace

int main() {
    try {
        int result = Run();
        std::printf("%d failed\n", Failures);
        return result;
    } catch (const std::exception& error) {
        std::printf("FAIL %s\n", error.what());
        return 1;
    }
}
