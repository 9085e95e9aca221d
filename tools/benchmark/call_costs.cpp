// call_costs.exe FOLDER: what the calls a silent install makes cost under
// Wine, untraced (profile.sh runs it and profile_summary.py reads it).
//
// The relay trace counts the installer's calls exactly but slows each one by
// the cost of writing it. This program makes the same kinds of calls, in the
// same order and on the same kinds of files, with nothing traced, and times
// each one with the performance counter:
//   - once per process, the start-up calls (COM, the first windows, the shell
//     library and the special folders), in a fresh process, as the installer
//     makes them;
//   - per file, over 200 one-byte files: a fresh install's steps (the target
//     missing) and an upgrade's (the target there, set aside by renaming and
//     deleted at the end).
// Prints tab-separated lines: "fixed NAME MS", and "file KIND NAME CALLS
// MEAN_MS MEDIAN_MS" with KIND install or upgrade and CALLS per file.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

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

std::map<std::string, std::vector<double>> PerFile;

template <class F>
auto Timed(const char* name, F f) {
    double start = Now();
    auto result = f();
    PerFile[name].push_back(Now() - start);
    return result;
}

template <class F>
void Fixed(const char* name, F f) {
    double start = Now();
    f();
    std::printf("fixed\t%s\t%.3f\n", name, Now() - start);
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}

HWND Text;  // a hidden static, as the installer's progress text
HCURSOR Wait;
HCURSOR Arrow;

void StartUp() {
    Fixed("CoInitialize (the apartment's window: the display driver)", [] { CoInitialize(nullptr); });
    Fixed("RegisterClassA, 2 classes", [] {
        WNDCLASSA c = {};
        c.lpfnWndProc = Proc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "CostWelcome";
        RegisterClassA(&c);
        c.lpszClassName = "CostProgress";
        RegisterClassA(&c);
    });
    HWND welcome = nullptr;
    Fixed("CreateWindowExA, a hidden window and 16 controls (the welcome window)", [&] {
        welcome = CreateWindowExA(0, "CostWelcome", "w", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        const char* classes[] = {"STATIC", "EDIT", "BUTTON", "BUTTON"};
        for (int i = 0; i < 16; ++i)
            CreateWindowExA(0, classes[i % 4], "x", WS_CHILD, 0, 20 * i, 100, 20, welcome, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    });
    Fixed("CreateWindowExA, a hidden window and 3 controls (the progress window)", [&] {
        HWND progress = CreateWindowExA(0, "CostProgress", "p", WS_OVERLAPPEDWINDOW, 0, 0, 400, 100, nullptr, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
        CreateWindowExA(0, "STATIC", "h", WS_CHILD, 0, 0, 100, 20, progress, nullptr, GetModuleHandleA(nullptr), nullptr);
        Text = CreateWindowExA(0, "STATIC", "t", WS_CHILD, 0, 20, 100, 20, progress, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    });
    Wait = LoadCursorA(nullptr, IDC_WAIT);
    Arrow = LoadCursorA(nullptr, IDC_ARROW);
    Fixed("LoadLibraryA(shell32.dll)", [] { LoadLibraryA("shell32.dll"); });
    Fixed("SHGetSpecialFolderLocation + SHGetPathFromIDListA, 3 folders", [] {
        int folders[] = {CSIDL_PROGRAMS, CSIDL_DESKTOPDIRECTORY, CSIDL_PROFILE};
        for (int csidl : folders) {
            LPITEMIDLIST list = nullptr;
            char path[MAX_PATH];
            if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &list))) SHGetPathFromIDListA(list, path);
            CoTaskMemFree(list);
        }
    });
    Fixed("GetDiskFreeSpaceExA + GetDiskFreeSpaceA", [] {
        ULARGE_INTEGER free;
        DWORD a, b, c, d;
        GetDiskFreeSpaceExA("C:\\", &free, nullptr, nullptr);
        GetDiskFreeSpaceA("C:\\", &a, &b, &c, &d);
    });
}

HANDLE OpenIdentity(const char* path) {
    return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// One file's steps, in the installer's order; `there` when the target exists.
void OneFile(const std::string& source, const std::string& target, const std::string& folder, bool there) {
    static char block[256 * 1024];
    std::string aside = target + ".~kw1";
    Timed("GetFileAttributesA", [&] { return GetFileAttributesA(target.c_str()); });       // the journal's plan
    Timed("GetFileAttributesExA", [&] {                                                    // the room needed
        WIN32_FILE_ATTRIBUTE_DATA data;
        return GetFileAttributesExA(source.c_str(), GetFileExInfoStandard, &data);
    });
    Timed("CreateFileA + CloseHandle, in-use check", [&] {                               // the check before changes
        HANDLE h = CreateFileA(target.c_str(), GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        return 0;
    });
    if (there) {
        Timed("CreateFileA + GetFinalPathNameByHandleA + CloseHandle, the folder", [&] {  // set aside: link check
            char path[2 * MAX_PATH];
            HANDLE h = OpenIdentity(folder.c_str());
            GetFinalPathNameByHandleA(h, path, sizeof path, 0);
            return CloseHandle(h);
        });
        Timed("CreateFileA + GetFinalPathNameByHandleA + CloseHandle, the file", [&] {
            char path[2 * MAX_PATH];
            HANDLE h = OpenIdentity(target.c_str());
            GetFinalPathNameByHandleA(h, path, sizeof path, 0);
            return CloseHandle(h);
        });
        Timed("MoveFileA, set aside", [&] { return MoveFileA(target.c_str(), aside.c_str()); });
    }
    Timed("SendMessageA WM_SETTEXT, hidden progress text", [&] {
        return SendMessageA(Text, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
    });
    Timed("SetCursor", [&] { return SetCursor(Wait); });
    Timed("GetFileAttributesA", [&] { return GetFileAttributesA(target.c_str()); });  // the link check
    HANDLE in = Timed("CreateFileA, the source", [&] {
        return CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    });
    HANDLE out = Timed("CreateFileA, the target (CREATE_ALWAYS)", [&] {
        return CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    });
    Timed("GetFileSize", [&] { return GetFileSize(in, nullptr); });
    DWORD read = 0, written = 0;
    Timed("ReadFile, 1 byte", [&] { return ReadFile(in, block, sizeof block, &read, nullptr); });
    Timed("WriteFile, 1 byte", [&] { return WriteFile(out, block, read, &written, nullptr); });
    Timed("ReadFile, at the end (0 bytes)", [&] { return ReadFile(in, block, sizeof block, &read, nullptr); });
    Timed("WriteFile, 0 bytes", [&] { return WriteFile(out, block, 0, &written, nullptr); });
    Timed("CloseHandle, the source", [&] { return CloseHandle(in); });
    Timed("CloseHandle, the target", [&] { return CloseHandle(out); });
    Timed("SetCursor", [&] { return SetCursor(Arrow); });
    if (there) Timed("DeleteFileA, the file set aside", [&] { return DeleteFileA(aside.c_str()); });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string base = argv[1];
    StartUp();
    std::string source = base + "\\src";
    std::string target = base + "\\dst";
    CreateDirectoryA(base.c_str(), nullptr);
    CreateDirectoryA(source.c_str(), nullptr);
    CreateDirectoryA(target.c_str(), nullptr);
    for (int i = 0; i < 200; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "\\f%03d.dat", i);
        HANDLE h = CreateFileA((source + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written;
        WriteFile(h, "x", 1, &written, nullptr);
        CloseHandle(h);
    }
    for (const char* kind : {"install", "upgrade"}) {
        PerFile.clear();
        for (int i = 0; i < 200; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "\\f%03d.dat", i);
            OneFile(source + name, target + name, target, kind[0] == 'u');
        }
        for (auto& [name, times] : PerFile) {
            std::sort(times.begin(), times.end());
            double sum = 0;
            for (double t : times) sum += t;
            std::printf("file\t%s\t%s\t%.2f\t%.4f\t%.4f\n", kind, name.c_str(), times.size() / 200.0, sum / times.size(),
                        times[times.size() / 2]);
        }
    }
    CoUninitialize();
    return 0;
}
