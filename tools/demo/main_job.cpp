// main_job.exe: the kit at work on the bundled sample product, inside one
// Wine prefix. It installs the product silently and shows what was installed
// (files, the Uninstall entry, each shortcut with its target), uninstalls it
// through the uninstaller's windows as a user would and shows what is left,
// then installs it once more through the installer's windows. Screenshots of
// the windows are kept.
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

void CopyDistribution() {
    CreateDirectoryA(Distribution, nullptr);
    std::string product = bench::BuildDir() + "\\sample-product";
    for (const char* name : {"setup.exe", "uninst.exe", "hello.exe", "leia-me.txt", "Install.log"}) {
        std::string from = product + "\\" + name;
        std::string to = std::string(Distribution) + "\\" + name;
        if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) throw bench::Error("cannot copy " + from);
    }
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

void ShowInstallation(const std::string& target) {
    if (!bench::FileExists(target)) {
        Say("The product folder " + target + " is gone.");
    } else {
        Say("Files in " + target + ":");
        for (const std::string& file : ListFolder(target)) Say("  " + file);
    }
    std::string uninstaller = SpecialFolder(CSIDL_WINDOWS) + "\\uninst.exe";
    Say("The uninstaller: " + uninstaller + (bench::FileExists(uninstaller) ? " (present)" : " (missing)"));

    const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrow Sample";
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
    CopyDistribution();
    Say("== Silent install: \"" + std::string(Distribution) + "\\setup.exe\" -silent");
    DWORD code = bench::Run(std::string("\"") + Distribution + "\\setup.exe\" -silent");
    Say("setup.exe ended with exit code " + std::to_string(code));
    ShowInstallation(SpecialFolder(CSIDL_PROGRAM_FILES) + "\\Kestrow Sample");

    Say("");
    Say("== Uninstall through the uninstaller's windows, started as the list of installed programs starts it");
    std::string command = *bench::ReadRegString(
        HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrow Sample", "UninstallString");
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
    Say("uninst.exe ended with exit code " + std::to_string(uninst.WaitForExitCode()));
    ShowInstallation(SpecialFolder(CSIDL_PROGRAM_FILES) + "\\Kestrow Sample");

    Say("");
    Say("== Interactive install into C:\\Demo\\Kestrow Sample, \"start the program\" unchecked");
    CreateDirectoryA("C:\\Demo", nullptr);
    bench::Process setup = bench::Process::Start(std::string("\"") + Distribution + "\\setup.exe\"");
    HWND welcome = bench::WaitForWindow("QuorClass", "QUORVEL Install");
    std::vector<bench::Control> controls = bench::ListControls(welcome);
    bench::SetText(controls.at(5).hwnd, "C:\\Demo\\Kestrow Sample");
    bench::ToggleCheck(controls.at(10).hwnd);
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
