// DLLs planted beside the programs never run in them. One DLL (planted.dll,
// which records every load in C:\planted.log) is copied under many names into
// the distribution folder, which is also the installer's current folder, and
// into the product folder beside a per-user uninst.exe; then the installer
// runs interactively and silently, and the uninstaller runs to its end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver.h"
#include "install_fixture.h"
#include "uninstall_fixture.h"
#include "wine_fixture.h"

namespace {

const char Distribution[] = "C:\\CD-ROM\\Sample Editor";
const char PlantedLog[] = "C:\\planted.log";

// The names the planted DLL is given.
const std::vector<std::string> PlantedNames = {
    // Wine takes these from the program's folder, ahead of its own, when a
    // system library loads them and nothing restricts the search: shcore
    // (shell32 loads it through shlwapi) was seen to run in both programs.
    "shcore.dll",
    // DLLs that system libraries load on demand on Windows, and which
    // programs started from a download folder are known to take from there.
    "apphelp.dll", "cryptbase.dll", "cryptsp.dll", "cscapi.dll", "dwmapi.dll", "linkinfo.dll", "msimg32.dll",
    "msctf.dll", "ntmarta.dll", "ntshrui.dll", "oleacc.dll", "profapi.dll", "propsys.dll", "secur32.dll",
    "setupapi.dll", "shfolder.dll", "srvcli.dll", "sspicli.dll", "textshaping.dll", "userenv.dll", "uxtheme.dll",
    "version.dll", "windowscodecs.dll", "winmm.dll", "wtsapi32.dll",
    // The shell, COM and the common controls themselves.
    "clbcatq.dll", "comctl32.dll", "comres.dll", "shell32.dll", "shlwapi.dll", "imm32.dll",
};

void PlantBeside(const std::string& folder, const std::vector<std::string>& names = PlantedNames) {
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
    PlantBeside(Distribution);
    const std::string path = std::string(Distribution) + "\\cryptbase.dll";
    EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);  // it refuses to stay

    char self[MAX_PATH];
    const std::string program(self, GetModuleFileNameA(nullptr, self, sizeof self));
    EXPECT_EQ(PlantedLoads(), path + "\t" + program + "\r\n");
}

// The welcome window, the folder browser, the copies, the shortcuts, the
// opened "EXEC!" file, the completion message and the started program: the
// whole interactive road, started from the distribution folder as a file
// manager starts it.
TEST(DllPlanting, InteractiveInstallRunsNoDllFromTheDistributionFolder) {
    const install::Product product = SampleEditor();
    install::MakeDistribution(Distribution, product);
    PlantBeside(Distribution);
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

TEST(DllPlanting, SilentInstallRunsNoDllFromTheDistributionFolder) {
    const install::Product product = SampleEditor();
    install::MakeDistribution(Distribution, product);
    PlantBeside(Distribution);

    ExpectNoPlantedDllRuns([&] {
        bench::Process setup = install::StartInstaller(Distribution, "-silent", Distribution);
        install::InstallerRun run = install::WatchToEnd(setup);

        EXPECT_TRUE(run.Boxes.empty()) << install::DescribeBoxes(run);
        EXPECT_EQ(run.ExitCode, 0u);
        install::ExpectInstalled(install::ProgramFilesFolder() + "Sample Editor\\viewer.exe", install::MarkerBytes());
    });
}

// Per user, the uninstaller lies in the product folder, a folder the user
// writes to; the group's "Uninstall.lnk" starts it there.
TEST(DllPlanting, UninstallRunsNoDllFromTheProductFolder) {
    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, uninstall::CurrentVersionKey);
    uninstall::Product product;
    product.Entries = {{"editor.exe", "Sample Editor"}, {"uninst.exe", "DEINST!"}, {"Install.log", "NEIN!"}};
    const uninstall::Installed installed =
        uninstall::InstallSilently(Distribution, product, uninstall::AppDataFolder());
    PlantBeside(installed.TargetDir.substr(0, installed.TargetDir.size() - 1));

    ExpectNoPlantedDllRuns([&] {
        const bench::Shortcut link = bench::ReadShortcut(installed.GroupDir + "Uninstall.lnk");
        bench::Process uninst = bench::Process::Start("\"" + link.ansi.path + "\"", link.ansi.workingDirectory);
        uninstall::UninstallerRun run = uninstall::ConfirmAndWatch(uninst, uninstall::WaitForWelcome(uninst));
        uninstall::ExpectQuestionAndCompletion(run);
        EXPECT_FALSE(bench::FileExists(installed.TargetDir + "editor.exe"));
    });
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
