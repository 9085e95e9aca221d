// main_job.exe: the kit at work on the bundled sample product's distribution,
// as the packaging tool made it (sample-distribution in the x86_64 build),
// inside one Wine prefix. It installs the product silently and shows what was
// installed (files, the Uninstall entry, each shortcut with its target),
// uninstalls it through the uninstaller's windows as a user would and shows
// what is left, then installs it once more through the installer's windows.
// Screenshots of the windows are kept.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"

namespace {

const char Distribution[] = "C:\\Kestrow Sample CD";

void Say(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

std::vector<std::string> ListFolder(const std::string& folder, const std::string& prefix = {}) {
    std::vector<std::string> files;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            for (const std::string& inner : ListFolder(folder + "\\" + name, prefix + name + "\\")) files.push_back(inner);
        } else {
            files.push_back(prefix + name + "  (" + std::to_string(data.nFileSizeLow) + " bytes)");
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return files;
}

// Copies a folder with everything in it, as a packager burns a CD.
void CopyFolder(const std::string& from, const std::string& to) {
    CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((from + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) throw bench::Error("cannot read " + from);
    do {
        std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        std::string source = from + "\\" + name;
        std::string target = to + "\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            CopyFolder(source, target);
        } else if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
            FindClose(find);
            throw bench::Error("cannot copy " + source);
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

std::string SpecialFolder(int csidl) {
    char path[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
    return path;
}

void ShowShortcuts(const std::string& folder) {
    for (const std::string& entry : ListFolder(folder)) {
        std::string name = entry.substr(0, entry.find("  ("));
        if (name.size() < 4 || name.substr(name.size() - 4) != ".lnk") continue;
        bench::Shortcut link = bench::ReadShortcut(folder + "\\" + name);
        Say("  " + name + " -> " + link.ansi.path + "   (in " + link.ansi.workingDirectory + ", show command " +
            std::to_string(link.showCommand) + ")");
    }
}

const char UninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrow Sample";

// The uninstaller's copy in the Windows folder, as the first install
// registered it: UninstallString is its path, a blank and the quoted folder.
std::string UninstallerCopy() {
    static std::string path;
    if (path.empty()) {
        std::string command = bench::ReadRegString(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString").value_or("");
        path = command.compare(0, 1, "\"") == 0 ? command.substr(1, command.find('"', 1) - 1)
                                                : command.substr(0, command.find(" \""));
    }
    return path;
}

void ShowInstallation(const std::string& target) {
    if (!bench::FileExists(target)) {
        Say("The product folder " + target + " is gone.");
    } else {
        Say("Files in " + target + ":");
        for (const std::string& file : ListFolder(target)) Say("  " + file);
    }
    std::string uninstaller = UninstallerCopy();
    Say("The uninstaller's copy: " + uninstaller + (bench::FileExists(uninstaller) ? " (present)" : " (missing)"));

    const std::string key = UninstallKey;
    Say("Uninstall entry HKLM\\" + key + ":");
    for (const char* value : {"DisplayName", "UninstallString"}) {
        auto text = bench::ReadRegString(HKEY_LOCAL_MACHINE, key, value);
        Say(std::string("  ") + value + " = " + (text ? *text : "(missing)"));
    }
    std::string group = SpecialFolder(CSIDL_PROGRAMS) + "\\Kestrow Sample";
    Say("Start-menu group " + group + (bench::FileExists(group) ? ":" : ": gone"));
    ShowShortcuts(group);
    std::string desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    Say("Desktop " + desktop + ":");
    ShowShortcuts(desktop);
}

int Run() {
    CopyFolder(bench::BuildDir() + "\\sample-distribution", Distribution);
    Say("== Silent install: \"" + std::string(Distribution) + "\\setup.exe\" -silent");
    DWORD code = bench::Run(std::string("\"") + Distribution + "\\setup.exe\" -silent");
    Say("setup.exe ended with exit code " + std::to_string(code));
    ShowInstallation(SpecialFolder(CSIDL_PROGRAM_FILES) + "\\Kestrow Sample");

    Say("");
    Say("== Uninstall through the uninstaller's windows, started as the list of installed programs starts it");
    std::string command = *bench::ReadRegString(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString");
    Say(command);
    bench::Process uninst = bench::Process::Start(command);
    HWND uninstWindow = bench::WaitForWindow("QuorClass", "QUORVEL Uninstall");
    bench::SaveScreenshotAs("main-job-uninstall-welcome");
    bench::Click(bench::FindControl(uninstWindow, "Button", "Pr\xF3ximo >"));
    Say("Question: " + bench::AnswerMessageBox("Iniciar a desinstala\xE7\xE3o?", IDYES));
    HWND finished = bench::WaitForMessageBox("A desinstala\xE7\xE3o est\xE1 conclu\xED" "d");
    bench::SaveScreenshotAs("main-job-uninstall-progress");
    Say("Completion message: " + bench::ReadMessageBox(finished).text);
    bench::PressButton(finished, IDOK);
    Say("The uninstaller ended with exit code " + std::to_string(uninst.WaitForExitCode()));
    // Its own file goes a moment after it has ended, deleted by a copy of it.
    for (int i = 0; i < 100 && bench::FileExists(UninstallerCopy()); ++i) Sleep(50);
    ShowInstallation(SpecialFolder(CSIDL_PROGRAM_FILES) + "\\Kestrow Sample");

    Say("");
    Say("== Interactive install into C:\\Demo\\Kestrow Sample, \"start the program\" unchecked");
    CreateDirectoryA("C:\\Demo", nullptr);
    bench::Process setup = bench::Process::Start(std::string("\"") + Distribution + "\\setup.exe\"");
    HWND welcome = bench::WaitForWindow("QuorClass", "QUORVEL Install");
    std::vector<bench::Control> controls = bench::ListControls(welcome);
    bench::SetText(controls.at(5).hwnd, "C:\\Demo\\Kestrow Sample");
    bench::ToggleCheck(controls.at(8).hwnd);  // the box "start the program afterwards"
    bench::SaveScreenshotAs("main-job-welcome");
    bench::Click(bench::FindControl(welcome, "Button", "Pr\xF3ximo >"));
    HWND done = bench::WaitForMessageBox("A instala\xE7\xE3o est\xE1 conclu\xED" "da");
    bench::SaveScreenshotAs("main-job-progress");
    Say("Completion message: " + bench::ReadMessageBox(done).text);
    bench::PressButton(done, IDOK);
    Say("setup.exe ended with exit code " + std::to_string(setup.WaitForExitCode()));
    ShowInstallation("C:\\Demo\\Kestrow Sample");
    return 0;
}

}  // namespace

int main() {
    try {
        return Run();
    } catch (const std::exception& error) {
        std::printf("main job failed: %s\n", error.what());
        return 1;
    }
}
