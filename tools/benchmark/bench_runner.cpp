// bench_runner.exe CONFIG RESULT: the Windows side of the benchmark (run.sh
// starts it inside one Wine prefix).
//
// For every product shape it installs the product silently with each build of
// Kestrow's setup.exe (once with -silent, once with -silent -noboxes), with
// each build's single-file setup.exe of every compression setting
// (-silent -noboxes), and with the NSIS installers of the same files, zlib
// and /SOLID lzma (/S), in turn, several runs, timing each
// whole process from CreateProcess to its end. After each install it checks
// that everything arrived (files, the Uninstall entry, the shortcuts), so a
// failed install is never timed as a fast one. Each installer then installs
// the product again over itself, into the same folder (an upgrade to the same
// version: every file replaced), and that second run is timed too.
// The product is then removed by Kestrow's uninstaller: after the -silent
// install driven through its windows as a user would (its start-up to the
// welcome window and its run from the confirmation to the completion message
// are timed); after the -silent -noboxes install by the entry's
// QuietUninstallString, run and waited for as a deployment tool does, timed
// whole and checked to have removed the product. Whatever is left is then
// removed directly, so every install starts from the same machine state.
// Last, the start-up to a visible welcome window is timed against a bare Win32
// window's.
//
// CONFIG is tab-separated text:
//   runs       N                     recorded runs (one more, unrecorded, warms up)
//   products   LINUX_DIR             the products of make_products.py
//   contender  LABEL  LINUX_BIN_DIR [LINUX_SINGLE_DIR]
//                                    a build's setup.exe and uninst.exe, and
//                                    where its single-file distributions lie:
//                                    SINGLE_DIR/<shape>/<setting>/setup.exe
//   single     SETTING               a compression setting to measure (fast, max)
//   bare       LINUX_EXE             the bare-window program
//   shape      NAME  ENTRIES  BYTES  TITLE  FILES  GROUP_LINKS  DESKTOP_LINKS
// RESULT receives the tables in markdown; progress goes to standard output.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"

namespace {

const char CurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const char UninstallKeyPrefix[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char UninstallerName[] = "uninst.exe";
const char NextButton[] = "Pr\xF3ximo >";
const char UninstallDoneCaption[] = "A desinstala\xE7\xE3o est\xE1 conclu\xED" "d";
const char BareClass[] = "KestrowBareWindow";
const char BareTitle[] = "Bare window";
// A whole install of the largest product takes seconds; a minute means a stuck one.
const DWORD InstallTimeoutMs = 120000;

struct Contender {
    std::string Label;
    std::string BinDir;     // Windows path
    std::string SingleDir;  // Windows path; empty when the build has no single-file distributions
};

struct Shape {
    std::string Name;
    int Entries = 0;
    long long Bytes = 0;
    std::string Title;  // product, folder and group name
    int Files = 0;      // in the product folder after an install, sub-folders included
    int GroupLinks = 0;
    int DesktopLinks = 0;
    std::string Dist;  // Windows paths
    std::string Nsis;
    std::string NsisLzma;
};

struct Config {
    int Runs = 5;
    std::vector<Contender> Contenders;
    std::vector<std::string> SingleSettings;
    std::string Bare;
    std::vector<Shape> Shapes;
};

// Every timing, in milliseconds, by what was timed.
std::map<std::string, std::vector<double>> Samples;

void Say(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

Config ReadConfig(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw bench::Error("cannot read " + path);
    Config config;
    std::string products;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
        if (f.empty()) continue;
        if (f[0] == "runs" && f.size() == 2) {
            config.Runs = std::stoi(f[1]);
        } else if (f[0] == "products" && f.size() == 2) {
            products = bench::WindowsPathFromLinux(f[1]);
        } else if (f[0] == "contender" && (f.size() == 3 || f.size() == 4)) {
            config.Contenders.push_back(
                {f[1], bench::WindowsPathFromLinux(f[2]), f.size() == 4 ? bench::WindowsPathFromLinux(f[3]) : ""});
        } else if (f[0] == "single" && f.size() == 2) {
            config.SingleSettings.push_back(f[1]);
        } else if (f[0] == "bare" && f.size() == 2) {
            config.Bare = bench::WindowsPathFromLinux(f[1]);
        } else if (f[0] == "shape" && f.size() == 8) {
            Shape shape;
            shape.Name = f[1];
            shape.Entries = std::stoi(f[2]);
            shape.Bytes = std::stoll(f[3]);
            shape.Title = f[4];
            shape.Files = std::stoi(f[5]);
            shape.GroupLinks = std::stoi(f[6]);
            shape.DesktopLinks = std::stoi(f[7]);
            shape.Dist = products + "\\" + shape.Name + "\\dist";
            shape.Nsis = products + "\\" + shape.Name + "\\nsis-setup.exe";
            shape.NsisLzma = products + "\\" + shape.Name + "\\nsis-lzma-setup.exe";
            config.Shapes.push_back(shape);
        } else {
            throw bench::Error("bad line in " + path + ": " + line);
        }
    }
    if (products.empty() || config.Contenders.empty() || config.Bare.empty() || config.Shapes.empty())
        throw bench::Error(path + " lacks products, a contender, the bare window or a shape");
    return config;
}

// ---------------------------------------------------------------- the machine

struct Places {
    std::string ProgramFiles;
    std::string WindowsDir;
    std::string Programs;
    std::string Desktop;
};

std::string SpecialFolder(int csidl) {
    char path[MAX_PATH] = "";
    if (!SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE)) throw bench::Error("no special folder " + std::to_string(csidl));
    return path;
}

Places FindPlaces() {
    Places places;
    auto programFiles = bench::ReadRegString(HKEY_LOCAL_MACHINE, CurrentVersionKey, "ProgramFilesDir");
    if (!programFiles) throw bench::Error("no ProgramFilesDir");
    places.ProgramFiles = *programFiles;
    places.WindowsDir = SpecialFolder(CSIDL_WINDOWS);
    places.Programs = SpecialFolder(CSIDL_PROGRAMS);
    places.Desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    return places;
}

std::string TargetOf(const Places& places, const Shape& shape) {
    return places.ProgramFiles + "\\" + shape.Title;
}

std::string GroupOf(const Places& places, const Shape& shape) {
    return places.Programs + "\\" + shape.Title;
}

template <class Visit>
void ForEachIn(const std::string& folder, Visit visit) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = data.cFileName;
        if (name != "." && name != "..") visit(name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

int CountFiles(const std::string& folder) {
    int count = 0;
    ForEachIn(folder, [&](const std::string& name, bool isFolder) {
        count += isFolder ? CountFiles(folder + "\\" + name) : 1;
    });
    return count;
}

int CountLinks(const std::string& folder) {
    int count = 0;
    ForEachIn(folder, [&](const std::string& name, bool isFolder) {
        if (!isFolder && name.size() > 4 && lstrcmpiA(name.c_str() + name.size() - 4, ".lnk") == 0) ++count;
    });
    return count;
}

void DeleteTree(const std::string& folder) {
    ForEachIn(folder, [&](const std::string& name, bool isFolder) {
        std::string path = folder + "\\" + name;
        if (isFolder) {
            DeleteTree(path);
        } else {
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    });
    RemoveDirectoryA(folder.c_str());
}

// Everything either installer makes for this product, gone.
void Clean(const Places& places, const Shape& shape) {
    DeleteTree(TargetOf(places, shape));
    DeleteTree(GroupOf(places, shape));
    DeleteFileA((places.WindowsDir + "\\" + UninstallerName).c_str());
    ForEachIn(places.Desktop, [&](const std::string& name, bool isFolder) {
        if (!isFolder) DeleteFileA((places.Desktop + "\\" + name).c_str());
    });
    bench::DeleteRegKey(HKEY_LOCAL_MACHINE, UninstallKeyPrefix + shape.Title);
    if (bench::FileExists(TargetOf(places, shape)))
        throw bench::Error("cannot remove " + TargetOf(places, shape) + " between runs");
}

// An install that did not finish its work must not be timed as a fast one.
void Verify(const Places& places, const Shape& shape, const std::string& who) {
    std::string problem;
    int files = CountFiles(TargetOf(places, shape));
    int groupLinks = CountLinks(GroupOf(places, shape));
    int desktopLinks = CountLinks(places.Desktop);
    if (files != shape.Files) problem += " " + std::to_string(files) + " of " + std::to_string(shape.Files) + " files;";
    if (groupLinks != shape.GroupLinks) problem += " " + std::to_string(groupLinks) + " Start-menu shortcuts;";
    if (desktopLinks != shape.DesktopLinks) problem += " " + std::to_string(desktopLinks) + " desktop shortcuts;";
    if (!bench::FileExists(places.WindowsDir + "\\" + UninstallerName)) problem += " no uninstaller in the Windows folder;";
    if (!bench::ReadRegString(HKEY_LOCAL_MACHINE, UninstallKeyPrefix + shape.Title, "UninstallString"))
        problem += " no Uninstall entry;";
    if (!problem.empty()) throw bench::Error(who + " did not install " + shape.Name + ":" + problem);
}

void CopyInto(const std::string& from, const std::string& folder, const char* name) {
    std::string to = folder + "\\" + name;
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) throw bench::Error("cannot copy " + from + " to " + to);
}

// ---------------------------------------------------------------- timing

// Polls every millisecond, so the figure is the program's and not the poll's.
HWND PollVisible(const char* className, const char* title, DWORD processId, DWORD timeoutMs) {
    double end = Now() + timeoutMs;
    for (;;) {
        for (HWND window = FindWindowExA(nullptr, nullptr, className, title); window;
             window = FindWindowExA(nullptr, window, className, title)) {
            if (IsWindowVisible(window) && bench::OwnerProcessId(window) == processId) return window;
        }
        if (Now() > end) return nullptr;
        Sleep(1);
    }
}

std::string DescribeStuck(const bench::Process& process) {
    for (HWND box = FindWindowExA(nullptr, nullptr, "#32770", nullptr); box;
         box = FindWindowExA(nullptr, box, "#32770", nullptr)) {
        if (bench::OwnerProcessId(box) != process.Id()) continue;
        bench::MessageBoxInfo info = bench::ReadMessageBox(box);
        return "it shows \"" + info.caption + "\": " + info.text;
    }
    return "it shows no message box";
}

// The whole process, from its creation to its end.
double TimeInstall(const std::string& commandLine, const std::string& folder, const std::string& who) {
    double start = Now();
    bench::Process process = bench::Process::Start(commandLine, folder);
    if (!process.WaitForExit(InstallTimeoutMs)) throw bench::Error(who + " did not end: " + DescribeStuck(process));
    double elapsed = Now() - start;
    DWORD code = process.ExitCode();
    if (code != 0) throw bench::Error(who + " ended with exit code " + std::to_string(code));
    return elapsed;
}

// The uninstaller as the list of installed programs starts it, driven through
// its welcome window, its question and its completion message.
void TimeUninstall(const Shape& shape, const std::string& label) {
    auto command = bench::ReadRegString(HKEY_LOCAL_MACHINE, UninstallKeyPrefix + shape.Title, "UninstallString");
    double start = Now();
    bench::Process uninst = bench::Process::Start(*command);
    HWND welcome = PollVisible("QuorClass", "QUORVEL Uninstall", uninst.Id(), bench::kDefaultTimeoutMs);
    if (!welcome) throw bench::Error("the uninstaller showed no welcome window: " + DescribeStuck(uninst));
    double shown = Now();
    bench::Click(bench::FindControl(welcome, "Button", NextButton));
    HWND question = bench::WaitForMessageBoxOf(uninst.Id());
    HWND yes = GetDlgItem(question, IDYES);
    double confirmed = Now();
    PostMessageA(question, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(yes));
    HWND done = PollVisible("#32770", UninstallDoneCaption, uninst.Id(), InstallTimeoutMs);
    if (!done) throw bench::Error("the uninstaller did not finish: " + DescribeStuck(uninst));
    double finished = Now();
    bench::PressButton(done, IDOK);
    if (uninst.WaitForExitCode() != 0) throw bench::Error("the uninstaller ended with an error");
    Samples["uninst.welcome " + shape.Name + " " + label].push_back(shown - start);
    Samples["uninst.run " + shape.Name + " " + label].push_back(finished - confirmed);
}

// The product is gone: its folder, its entry, its shortcuts and the
// uninstaller's file in the Windows folder (which goes a moment after the
// uninstaller's end, so it is given a few seconds).
void VerifyRemoved(const Places& places, const Shape& shape, const std::string& who) {
    std::string problem;
    if (bench::FileExists(TargetOf(places, shape))) problem += " the product folder is still there;";
    if (bench::FileExists(GroupOf(places, shape))) problem += " the group is still there;";
    if (CountLinks(places.Desktop) != 0) problem += " desktop shortcuts are left;";
    if (bench::ReadRegString(HKEY_LOCAL_MACHINE, UninstallKeyPrefix + shape.Title, "DisplayName"))
        problem += " the Uninstall entry is still there;";
    std::string uninstaller = places.WindowsDir + "\\" + UninstallerName;
    for (int wait = 0; wait < 100 && bench::FileExists(uninstaller); ++wait) Sleep(50);
    if (bench::FileExists(uninstaller)) problem += " the uninstaller's file is still there;";
    if (!problem.empty()) throw bench::Error(who + " did not remove " + shape.Name + ":" + problem);
}

// The uninstaller as a deployment tool starts it: the entry's
// QuietUninstallString as it stands, waited for; from its start to its end.
double TimeQuietUninstall(const Places& places, const Shape& shape, const std::string& who) {
    auto command = bench::ReadRegString(HKEY_LOCAL_MACHINE, UninstallKeyPrefix + shape.Title, "QuietUninstallString");
    if (!command) throw bench::Error(who + " wrote no QuietUninstallString");
    double start = Now();
    bench::Process uninst = bench::Process::Start(*command);
    if (!uninst.WaitForExit(InstallTimeoutMs)) throw bench::Error(who + " did not end: " + DescribeStuck(uninst));
    double elapsed = Now() - start;
    DWORD code = uninst.ExitCode();
    if (code != 0) throw bench::Error(who + " ended with exit code " + std::to_string(code));
    VerifyRemoved(places, shape, who);
    return elapsed;
}

// From the process's creation to its window being visible; then the window
// is closed (the exit question answered Yes where the build asks it) and the
// process must end.
double TimeFirstWindow(const std::string& commandLine, const std::string& folder, const char* className,
                       const char* title) {
    double start = Now();
    bench::Process process = bench::Process::Start(commandLine, folder);
    HWND window = PollVisible(className, title, process.Id(), bench::kDefaultTimeoutMs);
    if (!window) throw bench::Error(commandLine + " showed no window: " + DescribeStuck(process));
    double elapsed = Now() - start;
    bench::CloseAndLeave(process, window);
    if (process.ExitCode() != 0) throw bench::Error(commandLine + " ended with an error");
    return elapsed;
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// Each contender goes first in turn, so no one always gets the warmer cache.
template <class T>
std::vector<T> Rotated(std::vector<T> items, int run) {
    std::rotate(items.begin(), items.begin() + run % items.size(), items.end());
    return items;
}

// One installer as the runs use it: a build's setup.exe with or without
// -noboxes, a build's single-file setup.exe of one setting, or an NSIS
// installer.
struct Installer {
    enum class Kind { Folder, Single, Nsis, NsisLzma };
    std::string Key;  // "LABEL -silent", "LABEL -silent -noboxes", "LABEL single SETTING", "NSIS", "NSIS lzma"
    Kind Type = Kind::Folder;
    const Contender* Kestrow = nullptr;
    bool NoBoxes = false;
    std::string Setting;  // Single: fast, max
};

const char NsisLabel[] = "NSIS";
const char NsisLzmaLabel[] = "NSIS lzma";

std::vector<Installer> InstallersOf(const Config& config) {
    std::vector<Installer> installers;
    for (const Contender& c : config.Contenders) {
        installers.push_back({c.Label + " -silent", Installer::Kind::Folder, &c, false, ""});
        installers.push_back({c.Label + " -silent -noboxes", Installer::Kind::Folder, &c, true, ""});
        if (c.SingleDir.empty()) continue;
        for (const std::string& setting : config.SingleSettings) {
            installers.push_back({c.Label + " single " + setting, Installer::Kind::Single, &c, true, setting});
        }
    }
    installers.push_back({NsisLabel, Installer::Kind::Nsis, nullptr, false, ""});
    installers.push_back({NsisLzmaLabel, Installer::Kind::NsisLzma, nullptr, false, ""});
    return installers;
}

// The folder a single-file setup.exe lies in, alone.
std::string SingleFolder(const Installer& installer, const Shape& shape) {
    return installer.Kestrow->SingleDir + "\\" + shape.Name + "\\" + installer.Setting;
}

// Installs, checks what arrived and gives the time of the whole process.
double Install(const Installer& installer, const Shape& shape, const Places& places, const std::string& who) {
    double ms;
    switch (installer.Type) {
    case Installer::Kind::Nsis:
        ms = TimeInstall(Quoted(shape.Nsis) + " /S", shape.Dist, who);
        break;
    case Installer::Kind::NsisLzma:
        ms = TimeInstall(Quoted(shape.NsisLzma) + " /S", shape.Dist, who);
        break;
    case Installer::Kind::Single: {
        std::string folder = SingleFolder(installer, shape);
        ms = TimeInstall(Quoted(folder + "\\setup.exe") + " -silent -noboxes", folder, who);
        break;
    }
    case Installer::Kind::Folder:
    default: {
        std::string options = installer.NoBoxes ? " -silent -noboxes" : " -silent";
        ms = TimeInstall(Quoted(shape.Dist + "\\setup.exe") + options, shape.Dist, who);
        break;
    }
    }
    Verify(places, shape, who);
    return ms;
}

// Why each single-file installer cannot be measured, by its key: a build
// whose setup.exe does not install from its own payload ends at once with an
// exit code (no Install.log beside it), and its columns say so instead of
// stopping the whole benchmark.
std::map<std::string, std::string> Unmeasured;

// One install of each single-file setup.exe on the first shape, before the
// runs: those that fail are left out of the runs, with the reason.
std::vector<Installer> ProbeSingleFiles(const Config& config, const Places& places,
                                        std::vector<Installer> installers) {
    const Shape& shape = config.Shapes.front();
    std::vector<Installer> kept;
    for (const Installer& installer : installers) {
        if (installer.Type == Installer::Kind::Single) {
            Clean(places, shape);
            try {
                Install(installer, shape, places, installer.Key + " on " + shape.Name);
            } catch (const bench::Error& error) {
                Unmeasured[installer.Key] = error.what();
                Say("NOT MEASURED: " + installer.Key + ": it cannot install from its payload: " + error.what());
                Clean(places, shape);
                continue;
            }
            Clean(places, shape);
        }
        kept.push_back(installer);
    }
    return kept;
}

void RunInstalls(const Config& config, const Places& places) {
    std::vector<Installer> installers = ProbeSingleFiles(config, places, InstallersOf(config));
    for (int run = 0; run <= config.Runs; ++run) {
        bool record = run > 0;
        Say(record ? "run " + std::to_string(run) + " of " + std::to_string(config.Runs) : "warm-up run");
        for (const Shape& shape : config.Shapes) {
            for (const Installer& installer : Rotated(installers, run)) {
                Clean(places, shape);
                std::string who = installer.Key + " on " + shape.Name;
                if (installer.Type == Installer::Kind::Folder) {
                    CopyInto(installer.Kestrow->BinDir + "\\setup.exe", shape.Dist, "setup.exe");
                    CopyInto(installer.Kestrow->BinDir + "\\" + UninstallerName, shape.Dist, UninstallerName);
                }
                double install = Install(installer, shape, places, who);
                double upgrade = Install(installer, shape, places, who + ", again over itself");
                if (record) {
                    Samples["install " + shape.Name + " " + installer.Key].push_back(install);
                    Samples["upgrade " + shape.Name + " " + installer.Key].push_back(upgrade);
                }
                if (installer.Type == Installer::Kind::Folder && record) {
                    if (installer.NoBoxes) {
                        Samples["uninst.quiet " + shape.Name + " " + installer.Kestrow->Label].push_back(
                            TimeQuietUninstall(places, shape, "the quiet uninstall after " + who));
                    } else {
                        TimeUninstall(shape, installer.Kestrow->Label);
                    }
                }
                Clean(places, shape);
            }
        }
    }
}

void RunStartups(const Config& config) {
    // The welcome window of the largest log.
    const Shape& shape = config.Shapes.back();
    std::vector<std::string> order;
    for (const Contender& c : config.Contenders) order.push_back(c.Label);
    order.push_back("bare");
    Say("start-up to a visible window");
    for (int run = 0; run <= config.Runs; ++run) {
        for (const std::string& label : Rotated(order, run)) {
            double ms;
            if (label == "bare") {
                ms = TimeFirstWindow(Quoted(config.Bare), shape.Dist, BareClass, BareTitle);
            } else {
                const Contender& c = *std::find_if(config.Contenders.begin(), config.Contenders.end(),
                                                  [&](const Contender& x) { return x.Label == label; });
                CopyInto(c.BinDir + "\\setup.exe", shape.Dist, "setup.exe");
                ms = TimeFirstWindow(Quoted(shape.Dist + "\\setup.exe"), shape.Dist, "QuorClass", "QUORVEL Install");
            }
            if (run > 0) Samples["startup " + label].push_back(ms);
        }
    }
}

// ---------------------------------------------------------------- report

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

const std::vector<double>& SamplesOf(const std::string& key) {
    auto found = Samples.find(key);
    if (found == Samples.end() || found->second.empty()) throw bench::Error("no samples for " + key);
    return found->second;
}

double MedianOf(const std::string& key) {
    return Median(SamplesOf(key));
}

// On a shared machine the fastest run is the one least disturbed by others.
double BestOf(const std::string& key) {
    const std::vector<double>& values = SamplesOf(key);
    return *std::min_element(values.begin(), values.end());
}

std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The installer's key at the end of a sample's key ("install mix LABEL single max").
const std::string* UnmeasuredReason(const std::string& key) {
    for (const auto& [installer, reason] : Unmeasured) {
        if (key.size() >= installer.size() && key.compare(key.size() - installer.size(), installer.size(), installer) == 0)
            return &reason;
    }
    return nullptr;
}

// "median (best)"
std::string Cell(const std::string& key) {
    if (UnmeasuredReason(key)) return "not measured";
    return Fixed(MedianOf(key), 0) + " (" + Fixed(BestOf(key), 0) + ")";
}

std::string Megabytes(long long bytes) {
    return bytes >= 100000 ? Fixed(bytes / 1e6, 1) + " MB" : std::to_string(bytes) + " B";
}

const Shape* FindShape(const Config& config, const std::string& name) {
    for (const Shape& shape : config.Shapes)
        if (shape.Name == name) return &shape;
    return nullptr;
}

// The cost of one more file: the two products are installed seconds apart in
// every run, so each run gives its own difference and the median of those is
// taken, which the machine's other load disturbs less than two medians.
std::string PerFileCost(const std::string& what, const std::string& label, int extraFiles) {
    if (UnmeasuredReason(label)) return "not measured";
    const std::vector<double>& many = SamplesOf(what + " small200 " + label);
    const std::vector<double>& few = SamplesOf(what + " two " + label);
    std::vector<double> differences;
    for (size_t i = 0; i < many.size() && i < few.size(); ++i) differences.push_back((many[i] - few[i]) / extraFiles);
    double best = (BestOf(what + " small200 " + label) - BestOf(what + " two " + label)) / extraFiles;
    return Fixed(Median(differences), 2) + " (" + Fixed(best, 2) + ")";
}

// "median (best)" of the run's ratios to NSIS's: both medians, both best runs.
std::string RatioCell(const std::string& ours, const std::string& theirs) {
    if (UnmeasuredReason(ours)) return "not measured";
    return Fixed(MedianOf(ours) / MedianOf(theirs), 2) + " (" + Fixed(BestOf(ours) / BestOf(theirs), 2) + ")";
}

// What each of Kestrow's installers is held against: the smallest download
// (single max) against NSIS /SOLID lzma, the others against NSIS's default.
const char* RivalOf(const Installer& installer) {
    return installer.Type == Installer::Kind::Single && installer.Setting == "max" ? NsisLzmaLabel : NsisLabel;
}

// One table of installs (what: "install" or "upgrade"): every installer's
// times, then each of Kestrow's against NSIS's.
void InstallTable(const Config& config, const std::string& what, std::ostream& out) {
    std::vector<Installer> installers = InstallersOf(config);
    out << "| Product | Entries | Size |";
    for (const Installer& i : installers) out << " " << i.Key << " |";
    for (const Installer& i : installers)
        if (i.Kestrow != nullptr) out << " " << i.Key << " / " << RivalOf(i) << " |";
    out << "\n|---|--:|--:|";
    for (const Installer& i : installers) out << (i.Kestrow != nullptr ? "--:|--:|" : "--:|");
    out << "\n";
    for (const Shape& shape : config.Shapes) {
        out << "| " << shape.Name << " | " << shape.Entries << " | " << Megabytes(shape.Bytes) << " |";
        for (const Installer& i : installers) out << " " << Cell(what + " " + shape.Name + " " + i.Key) << " |";
        for (const Installer& i : installers)
            if (i.Kestrow != nullptr) {
                out << " " << RatioCell(what + " " + shape.Name + " " + i.Key, what + " " + shape.Name + " " + RivalOf(i))
                    << " |";
            }
        out << "\n";
    }
}

void PerFileLine(const Config& config, const std::string& what, std::ostream& out) {
    const Shape* many = FindShape(config, "small200");
    const Shape* two = FindShape(config, "two");
    if (!many || !two) return;
    int extra = many->Entries - two->Entries;
    out << "\nCost of one more file, (small200 - two) / " << extra
        << " one-byte files, ms: median of the runs' differences (from the best runs):";
    for (const Installer& i : InstallersOf(config)) out << " " << i.Key << " " << PerFileCost(what, i.Key, extra) << ";";
    out << "\n";
}

void Report(const Config& config, std::ostream& out) {
    out << "Silent installs into a clean machine, whole process, ms: median of " << config.Runs
        << " runs (best run); ratios: median to median (best to best):\n\n";
    InstallTable(config, "install", out);
    PerFileLine(config, "install", out);

    out << "\nThe same installer run again over its own install, into the same folder (every file replaced), "
           "whole process, ms: median (best):\n\n";
    InstallTable(config, "upgrade", out);
    PerFileLine(config, "upgrade", out);

    out << "\nKestrow's uninstaller on the same products, ms, median (best): quiet, the entry's "
           "QuietUninstallString run as it stands and waited for, whole process (after the -noboxes install); "
           "interactive, driven through its windows, from the confirmation to the completion message (after the "
           "-silent install):\n\n";
    out << "| Product |";
    for (const Contender& c : config.Contenders) out << " " << c.Label << " quiet | " << c.Label << " interactive |";
    out << "\n|---|";
    for (size_t i = 0; i < 2 * config.Contenders.size(); ++i) out << "--:|";
    out << "\n";
    for (const Shape& shape : config.Shapes) {
        out << "| " << shape.Name << " |";
        for (const Contender& c : config.Contenders) {
            out << " " << Cell("uninst.quiet " + shape.Name + " " + c.Label) << " | "
                << Cell("uninst.run " + shape.Name + " " + c.Label) << " |";
        }
        out << "\n";
    }

    const Shape& last = config.Shapes.back();
    out << "\nStart-up to a visible window, ms, median (best):\n\n| Program | ms |\n|---|--:|\n";
    for (const Contender& c : config.Contenders) {
        out << "| " << c.Label << " setup.exe, welcome window (" << last.Entries << "-entry log) | "
            << Cell("startup " + c.Label) << " |\n";
        out << "| " << c.Label << " uninst.exe, welcome window (" << last.Entries << "-entry log) | "
            << Cell("uninst.welcome " + last.Name + " " + c.Label) << " |\n";
    }
    out << "| bare Win32 window | " << Cell("startup bare") << " |\n";
    for (const auto& [installer, reason] : Unmeasured) {
        out << "\nNOT MEASURED: " << installer << ": it cannot install from its payload (" << reason << ").\n";
    }
}

void WriteSamples(const std::string& path) {
    std::ofstream out(path);
    for (const auto& [key, values] : Samples) {
        out << key;
        for (double v : values) out << "," << Fixed(v, 2);
        out << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: bench_runner CONFIG RESULT\n");
        return 2;
    }
    try {
        Config config = ReadConfig(argv[1]);
        Places places = FindPlaces();
        RunInstalls(config, places);
        RunStartups(config);
        std::ofstream result(argv[2]);
        Report(config, result);
        WriteSamples(std::string(argv[2]) + ".samples.csv");
        return result ? 0 : 1;
    } catch (const std::exception& error) {
        Say(std::string("benchmark failed: ") + error.what());
        return 1;
    }
}
