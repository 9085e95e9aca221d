// Takes the DLL search fallback of the systems without
// SetDefaultDllDirectories, which Wine is not: with "-fallback" as its first
// argument it removes the current folder from the search and preloads the
// on-demand DLLs as the programs do there. Then it loads every further
// argument by bare name, as a system library loads it on demand.
//
// Exit code: the number of names that did not come from the system folder
// (a planted copy refuses to load, so it counts too).
#include <windows.h>

#include "common/win/dll_search.h"

namespace {

bool InSystemFolder(HMODULE module) {
    char system[MAX_PATH];
    char path[MAX_PATH];
    UINT systemLength = GetSystemDirectoryA(system, MAX_PATH);
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    if (systemLength == 0 || length <= systemLength || path[systemLength] != '\\') return false;
    path[systemLength] = '\0';
    return lstrcmpiA(path, system) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 1 && lstrcmpA(argv[1], "-fallback") == 0) {
        SetDllDirectoryA("");
        PreloadOnDemandDlls();
        first = 2;
    }
    int strays = 0;
    for (int i = first; i < argc; ++i) {
        HMODULE module = LoadLibraryA(argv[i]);
        if (module == nullptr || !InSystemFolder(module)) ++strays;
    }
    return strays;
}
