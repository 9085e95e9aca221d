// DLLs planted beside the programs never run in them. One DLL (planted.dll,
// which records every load in C:\planted.log) is copied under the name of
// every DLL in the system folder into the distribution folder, which is also
// the installer's current folder, and into the product folder beside a
// per-user uninst.exe. Wine is told to prefer a DLL found on the search path
// over its own for each planted name (native, then builtin), as Windows takes
// a DLL that is not its own build's from wherever the search finds it first;
// under Wine's default order a planted DLL named like one of Wine's own is
// never taken, and a test under it would prove little. Then each program
// runs interactively, silently with its boxes and silently without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "driver.h"
#include "install_fixture.h"
#include "uninstall_fixture.h"
#include "wine_fixture.h"

namespace {

const char Distribution[] = "C:\\CD-ROM\\Sample Editor";
const char PlantedLog[] = "C:\\planted.log";

std::string Lower(std::string text) {
    CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The DLLs Windows protects as KnownDLLs: every program gets the system's
// copy of them and of what they import, wherever it starts from. Windows
// lists them under the registry key below; Wine keeps no such list and
// protects none, so the names Windows 10 lists stand in for it.
std::set<std::string> KnownDlls() {
    std::set<std::string> names = {
        "advapi32.dll", "clbcatq.dll",  "combase.dll", "comdlg32.dll", "coml2.dll",    "difxapi.dll",
        "gdi32.dll",    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",   "kernel32.dll", "msctf.dll",
        "msvcrt.dll",   "normaliz.dll", "nsi.dll",     "ole32.dll",    "oleaut32.dll", "psapi.dll",
        "rpcrt4.dll",   "sechost.dll",  "setupapi.dll", "shcore.dll",  "shell32.dll",  "shlwapi.dll",
        "user32.dll",   "wldap32.dll",  "wow64.dll",   "wow64win.dll", "ws2_32.dll",   "ntdll.dll",
    };
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs", 0,
                      KEY_READ, &key) == ERROR_SUCCESS) {
        char name[256];
        BYTE data[MAX_PATH];
        for (DWORD i = 0;; ++i) {
            DWORD nameSize = sizeof name;
            DWORD dataSize = sizeof data - 1;
            DWORD type = 0;
            if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
            if (type != REG_SZ) continue;
            data[dataSize] = '\0';
            names.insert(Lower(reinterpret_cast<char*>(data)));
        }
        RegCloseKey(key);
    }
    return names;
}

// DLLs that Wine's own libraries import when a process starts, before the
// program's first instruction: a property of this bench (on Windows they are
// imports of the KnownDLLs above, and as such protected), not of our programs.
// Planted, they run in any program at all. The trace that shows it
// (WINEDEBUG=+loaddll, setup.exe -silent -noboxes started from a folder with
// every other name planted, each preferred native):
//   Loaded L"C:\\CD\\setup.exe" at 0000000140000000: native
//   Loaded L"C:\\CD\\kernelbase.dll" at 00000003BE690000: native        kernel32's import
//   Loaded L"C:\\windows\\system32\\kernel32.dll" at 000000007B600000: builtin
//   Loaded L"C:\\windows\\system32\\msvcrt.dll" at 0000000228280000: builtin
//   Loaded L"C:\\CD\\ucrtbase.dll" at 0000000000840000: native          msvcrt's and sechost's
//   err:module:LdrInitializeThunk Initializing system dll for L"C:\\CD\\setup.exe" failed
// user32's own imports (zlib1, version, win32u) are planted like any other
// name: both programs load user32 at its first call, after the restriction.
const char* const BenchStartupDlls[] = {"kernelbase.dll", "ucrtbase.dll"};
// Disabled in every program by the bench (WINEDLLOVERRIDES in
// tools/wine/run-in-prefix.sh: no Mono or Gecko prompt), so never loaded by
// any name, planted or not.
const char* const BenchDisabledDlls[] = {"mscoree.dll", "mshtml.dll"};

// Every DLL of the system folder but the kinds above, lower case.
const std::vector<std::string>& PlantedNames() {
    static const std::vector<std::string> names = [] {
        std::set<std::string> excluded = KnownDlls();
        excluded.insert(std::begin(BenchStartupDlls), std::end(BenchStartupDlls));
        excluded.insert(std::begin(BenchDisabledDlls), std::end(BenchDisabledDlls));
        char system[MAX_PATH];
        GetSystemDirectoryA(system, MAX_PATH);
        std::vector<std::string> found;
        for (const std::string& name : fixture::NamesIn(system, "*.dll")) {
            if (excluded.count(Lower(name)) == 0) found.push_back(Lower(name));
        }
        return found;
    }();
    return names;
}

// Makes Wine prefer a DLL found on the search path over its own one for every
// planted name, in the given program only (HKCU\Software\Wine\AppDefaults),
// so the driver and the programs the installer starts keep Wine's order.
void PreferPlantedIn(const std::string& program) {
    const std::string path = "Software\\Wine\\AppDefaults\\" + program + "\\DllOverrides";
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        throw bench::Error("cannot create HKCU\\" + path);
    static const char order[] = "native,builtin";
    for (const std::string& name : PlantedNames()) {
        const std::string module = name.substr(0, name.size() - 4);
        RegSetValueExA(key, module.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof order);
    }
    RegCloseKey(key);
}

void PlantBeside(const std::string& folder, const std::vector<std::string>& names = PlantedNames()) {
    const std::string planted = fixture::ReadFileBytes(bench::BinDir() + "\\planted.dll");
    for (const std::string& name : names) fixture::WriteFileBytes(folder + "\\" + name, planted);
}

// One line per load of a planted DLL: its path, a tab, the loading program.
std::string PlantedLoads() {
    return bench::FileExists(PlantedLog) ? fixture::ReadFileBytes(PlantedLog) : std::string();
}

// Runs the scenario, then checks that no planted DLL ran, also when the
// scenario failed part way: a planted DLL may keep a program from starting.
void ExpectNoPlantedDllRuns(const std::function<void()>& scenario) {
    try {
        scenario();
    } catch (const bench::Error& error) {
        ADD_FAILURE() << error.what();
    }
    EXPECT_EQ(PlantedLoads(), "") << "planted DLLs ran (path, then the program that loaded it)";
}

install::Product SampleEditor() {
    install::Product product;
    product.Entries = {
        {"viewer.exe", "Visualizador", install::MarkerBytes()},
        {"tool.exe", "EXEC!", install::MarkerBytes()},
        {"leia-me.txt", "Leia-me", "Leia-me.\r\n"},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    return product;
}

// Without this, a planted DLL that failed to record its loads would let
// every test below pass.
TEST(DllPlanting, ThePlantedDllRecordsWhoLoadedIt) {
    fixture::MakeFolder(Distribution);
    PlantBeside(Distribution, {"cryptbase.dll"});
    const std::string path = std::string(Distribution) + "\\cryptbase.dll";
    EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);  // it refuses to stay

    char self[MAX_PATH];
    const std::string program(self, GetModuleFileNameA(nullptr, self, sizeof self));
    EXPECT_EQ(PlantedLoads(), path + "\t" + program + "\r\n");
}

// The control: a program that does not restrict its DLL search, started from
// a folder where every name is planted and preferred, loads each name by bare
// name as a system library would, and gets the planted copy every time. So
// every planted name can be seen to run, and the tests below, where none
// runs, can fail.
TEST(DllPlanting, AProgramWithoutTheRestrictionRunsEveryPlantedDll) {
    const std::string folder = "C:\\Probe\\Control";
    fixture::MakeFolder(folder);
    fixture::CopyProgram("dll_search_probe.exe", folder);
    PlantBeside(folder);
    PreferPlantedIn("dll_search_probe.exe");
    ASSERT_GT(PlantedNames().size(), 300u) << "the system folder was not listed";

    std::string command = "\"" + folder + "\\dll_search_probe.exe\"";
    for (const std::string& name : PlantedNames()) command += " " + name;
    const DWORD strays = bench::Run(command, bench::kDefaultTimeoutMs, folder);
    EXPECT_EQ(strays, PlantedNames().size());

    const std::string loads = Lower(PlantedLoads());
    for (const std::string& name : PlantedNames()) {
        EXPECT_NE(loads.find(Lower(folder) + "\\" + name + "\t"), std::string::npos) << name << " was not taken";
    }
}

// The welcome window, the folder browser, the copies, the shortcuts, the
// opened "EXEC!" file, the completion message and the started program: the
// whole interactive road, started from the distribution folder as a file
// manager starts it.
TEST(DllPlanting, InteractiveInstallRunsNoDllFromTheDistributionFolder) {
    const install::Product product = SampleEditor();
    install::MakeDistribution(Distribution, product);
    PlantBeside(Distribution);
    PreferPlantedIn("setup.exe");
    fixture::MakeFolder("C:\\Apps");
    const std::string targetDir = "C:\\Apps\\Sample Editor\\";

    ExpectNoPlantedDllRuns([&] {
        bench::Process setup = install::StartInstaller(Distribution, "", Distribution);
        HWND welcome = install::WaitForWelcome(setup);
        bench::Click(bench::FindControl(welcome, "Button", "Navegar..."));
        fixture::ChooseFolderInBrowser(bench::WaitForProcessWindow(setup.Id(), "#32770"), "C:\\Apps");
        bench::Click(bench::FindControl(welcome, "Button", "Pr\xF3ximo >"));
        install::InstallerRun run = install::WatchToEnd(setup);

        ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
        EXPECT_EQ(run.Boxes[0].Info.text, install::CompletionText(true, true));
        EXPECT_EQ(run.ExitCode, 0u);
        install::ExpectInstalled(targetDir + "viewer.exe", install::MarkerBytes());
        install::WaitForMarkers();
        EXPECT_EQ(install::ReadMarkerLog().size(), 2u);  // tool.exe opened, viewer.exe started
    });
}

// Silent with boxes shows the progress window; without them nothing at all.
TEST(DllPlanting, SilentInstallsRunNoDllFromTheDistributionFolder) {
    const install::Product product = SampleEditor();
    install::MakeDistribution(Distribution, product);
    PlantBeside(Distribution);
    PreferPlantedIn("setup.exe");

    for (const char* arguments : {"-silent", "-silent -noboxes"}) {
        SCOPED_TRACE(arguments);
        DeleteFileA(PlantedLog);
        ExpectNoPlantedDllRuns([&] {
            bench::Process setup = install::StartInstaller(Distribution, arguments, Distribution);
            install::InstallerRun run = install::WatchToEnd(setup);

            EXPECT_TRUE(run.Boxes.empty()) << install::DescribeBoxes(run);
            EXPECT_EQ(run.ExitCode, 0u);
            install::ExpectInstalled(install::ProgramFilesFolder() + "Sample Editor\\viewer.exe",
                                     install::MarkerBytes());
        });
    }
}

// Per user, the uninstaller lies in the product folder, a folder the user
// writes to: interactively the group's "Uninstall.lnk" starts it there;
// silently a deployment tool starts it there with the folder and the options.
TEST(DllPlanting, UninstallsRunNoDllFromTheProductFolder) {
    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, uninstall::CurrentVersionKey);
    uninstall::Product product;
    product.Entries = {{"editor.exe", "Sample Editor"}, {"uninst.exe", "DEINST!"}, {"Install.log", "NEIN!"}};
    PreferPlantedIn("uninst.exe");

    for (const char* arguments : {"", "-silent", "-silent -noboxes"}) {
        SCOPED_TRACE(*arguments != '\0' ? arguments : "interactive");
        const uninstall::Installed installed =
            uninstall::InstallSilently(Distribution, product, uninstall::AppDataFolder());
        const std::string productFolder = installed.TargetDir.substr(0, installed.TargetDir.size() - 1);
        PlantBeside(productFolder);
        DeleteFileA(PlantedLog);

        ExpectNoPlantedDllRuns([&] {
            if (*arguments == '\0') {
                const bench::Shortcut link = bench::ReadShortcut(installed.GroupDir + "Uninstall.lnk");
                bench::Process uninst = bench::Process::Start("\"" + link.ansi.path + "\"", link.ansi.workingDirectory);
                uninstall::UninstallerRun run = uninstall::ConfirmAndWatch(uninst, uninstall::WaitForWelcome(uninst));
                uninstall::ExpectQuestionAndCompletion(run);
            } else {
                const fixture::Outcome outcome = fixture::RunUntilExit(
                    "\"" + installed.TargetDir + "uninst.exe\" \"" + installed.TargetDir + "\" " + arguments,
                    productFolder);
                EXPECT_FALSE(outcome.box.has_value()) << outcome.box->caption << ": " << outcome.box->text;
                EXPECT_EQ(outcome.exitCode, 0u);
            }
            EXPECT_FALSE(bench::FileExists(installed.TargetDir + "editor.exe"));
        });
    }
}

// Wine has SetDefaultDllDirectories, so the programs never take their
// fallback here; dll_search_probe.exe takes it on purpose and then loads by
// bare name, as system libraries do, each preloaded DLL that Wine has (and
// shcore, which shell32 brings). Without the preloading, Wine takes several
// of them from the probe's folder: that case shows the check can fail.
TEST(DllPlanting, FallbackPreloadsWhatSystemLibrariesLoadOnDemand) {
    const std::vector<std::string> names = {
        "shell32.dll", "shcore.dll",   "uxtheme.dll", "dwmapi.dll",        "msimg32.dll", "version.dll", "apphelp.dll",
        "userenv.dll", "shfolder.dll", "propsys.dll", "windowscodecs.dll", "srvcli.dll",  "msctf.dll",
    };
    struct Case {
        const char* Folder;
        const char* Argument;
        bool PlantedRun;
    } cases[] = {
        {"C:\\Probe\\Unrestricted", "", true},
        {"C:\\Probe\\Fallback", " -fallback", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder);
        fixture::MakeFolder(c.Folder);
        fixture::CopyProgram("dll_search_probe.exe", c.Folder);
        PlantBeside(c.Folder, names);
        DeleteFileA(PlantedLog);
        std::string command = "\"" + std::string(c.Folder) + "\\dll_search_probe.exe\"" + c.Argument;
        for (const std::string& name : names) command += " " + name;

        const DWORD strays = bench::Run(command, bench::kDefaultTimeoutMs, c.Folder);
        if (c.PlantedRun) {
            EXPECT_NE(strays, 0u);
            EXPECT_NE(PlantedLoads(), "");
        } else {
            EXPECT_EQ(strays, 0u) << "names not loaded from the system folder";
            EXPECT_EQ(PlantedLoads(), "") << "planted DLLs ran (path, then the program that loaded it)";
        }
    }
}

}  // namespace
