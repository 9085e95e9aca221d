// A system call looked up at run time rather than imported: one that the
// oldest system the kit supports lacks, or has only as a stub that fails
// (the Windows 95 family's UTF-16 calls), would otherwise keep the programs
// from starting there (tools/oldest-system-exports.txt).
#pragma once

#include <windows.h>

// The call `name` of the loaded `module`; null when either is missing.
template <typename Function> Function FindCall(HMODULE module, const char* name) {
    if (module == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The same, with the module given by its name (already loaded: an import).
template <typename Function> Function FindCall(const char* moduleName, const char* name) {
    return FindCall<Function>(GetModuleHandleA(moduleName), name);
}

// The same for a system DLL that may not be loaded yet (shell32, user32: the
// programs delay-load them): loaded by its bare name, which
// RestrictDllSearch keeps to the system folder.
template <typename Function> Function FindLoadedCall(const char* moduleName, const char* name) {
    HMODULE module = GetModuleHandleA(moduleName);
    if (module == nullptr) module = LoadLibraryA(moduleName);
    return FindCall<Function>(module, name);
}
