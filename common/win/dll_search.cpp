#include "common/win/dll_search.h"

#include <windows.h>
#include <delayimp.h>

#include <cstring>

namespace {

// Not in every SDK's headers; the value is fixed.
constexpr DWORD SearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCSTR);

// The DLLs that the system libraries the programs use load by bare name
// while the programs run, on the systems without SetDefaultDllDirectories
// (Windows 7 and older without update KB2533623), that are not protected as
// KnownDLLs there. One string,
// each name ended by a NUL, an empty name last.
//   shell32        the programs load it on their first shell call (it is
//                  delay-loaded), and its own imports with it
//   uxtheme, dwmapi, msimg32
//                  visual styles of the windows and controls (user32,
//                  comctl32 6)
//   version, apphelp
//                  version and compatibility checks of the shell
//   userenv, profapi, shfolder
//                  special folders (shell32)
//   cryptbase      advapi32's random numbers on Windows 7
//   propsys, windowscodecs
//                  shell properties and icons on Vista and 7
//   linkinfo, ntshrui, srvcli, cscapi
//                  saving a shortcut and resolving its target (shell32)
//   clbcatq, comres
//                  the COM+ catalog behind CoCreateInstance on XP
//   msctf          text services of the windows on XP
// Each is loaded by full path in the system folder, its own imports from
// there too (LOAD_WITH_ALTERED_SEARCH_PATH).
constexpr char OnDemandDlls[] =
    "shell32.dll\0"
    "uxtheme.dll\0dwmapi.dll\0msimg32.dll\0"
    "version.dll\0apphelp.dll\0"
    "userenv.dll\0profapi.dll\0shfolder.dll\0"
    "cryptbase.dll\0"
    "propsys.dll\0windowscodecs.dll\0"
    "linkinfo.dll\0ntshrui.dll\0srvcli.dll\0cscapi.dll\0"
    "clbcatq.dll\0comres.dll\0"
    "msctf.dll\0";

// The DLLs that system libraries load through delayed imports whose loader
// does not keep to the restricted search. Wine's does not: its libraries'
// delayed imports search the process's default path, the program's folder
// first, whatever SetDefaultDllDirectories said, and a planted msimg32.dll
// ran when the common controls 6 first drew a themed control (Wine's uxtheme
// delay-loads it for AlphaBlend). Loaded from the system folder once, a
// later load by bare name finds it loaded.
constexpr char DelayLoadedDlls[] = "msimg32.dll\0";

// Long enough for every name above.
constexpr UINT LongestName = 20;

// Loads each name of a list (see OnDemandDlls) by full path in the system
// folder. A name the system lacks fails to load, and no system library asks
// for it there either.
void PreloadFromSystemFolder(const char* names, DWORD flags) {
    char path[MAX_PATH];
    UINT folderLength = GetSystemDirectoryA(path, MAX_PATH);
    if (folderLength == 0 || folderLength > MAX_PATH - 2 - LongestName) return;
    path[folderLength++] = '\\';
    // A DLL whose own import is missing must fail quietly, without the
    // system's "component not found" box.
    UINT errorMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    for (const char* name = names; *name != '\0'; name += std::strlen(name) + 1) {
        std::memcpy(path + folderLength, name, std::strlen(name) + 1);
        LoadLibraryExA(path, nullptr, flags);
    }
    SetErrorMode(errorMode);
}

}  // namespace

void PreloadOnDemandDlls() {
    PreloadFromSystemFolder(OnDemandDlls, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void RestrictDllSearch() {
    // Looked up at run time: a static import of either function would keep
    // the programs from starting on the systems that lack it.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories != nullptr && setDefaultDllDirectories(SearchSystem32)) {
        PreloadFromSystemFolder(DelayLoadedDlls, SearchSystem32);
        return;
    }

    auto setDllDirectory = reinterpret_cast<SetDllDirectoryFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA")));
    if (setDllDirectory != nullptr) setDllDirectory("");
    PreloadOnDemandDlls();
}

// The programs delay-load shell32 (common/win/shell32_delayed.def). Each
// delay-loaded import calls this on its first use; it loads the DLL once,
// finds the function and stores it where the import is read from, so later
// calls go straight to it. It takes the place of the C runtime library's
// helper, which is over a kilobyte, and lives here so that every program that
// restricts its DLL search links it ahead of that one. A DLL or function that
// cannot be found raises the exception the compiler's helpers raise.
extern "C" IMAGE_DOS_HEADER __ImageBase;

extern "C" FARPROC WINAPI __delayLoadHelper2(const ImgDelayDescr* import, FARPROC* slot) {
    BYTE* image = reinterpret_cast<BYTE*>(&__ImageBase);
    auto module = reinterpret_cast<HMODULE*>(image + import->rvaHmod);
    if (*module == nullptr) *module = LoadLibraryA(reinterpret_cast<LPCSTR>(image + import->rvaDLLName));
    if (*module == nullptr) RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), 0, 0, nullptr);

    const auto names = reinterpret_cast<const IMAGE_THUNK_DATA*>(image + import->rvaINT);
    const IMAGE_THUNK_DATA& name = names[slot - reinterpret_cast<FARPROC*>(image + import->rvaIAT)];
    LPCSTR function = IMAGE_SNAP_BY_ORDINAL(name.u1.Ordinal)
                          ? MAKEINTRESOURCEA(IMAGE_ORDINAL(name.u1.Ordinal))
                          : reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(image + name.u1.AddressOfData)->Name;
    FARPROC address = GetProcAddress(*module, function);
    if (address == nullptr) RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_PROC_NOT_FOUND), 0, 0, nullptr);
    *slot = address;
    return address;
}
