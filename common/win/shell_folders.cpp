#include "common/win/shell_folders.h"

#include <shlobj.h>

#include "common/texts.h"
#include "common/win/unattended.h"

void GetProgramsFolder(wchar_t (&folder)[WidePathCapacity]) {
    GetShellFolder(L"Programs", folder);
}

void GetShellFolder(const wchar_t* value, wchar_t (&folder)[WidePathCapacity]) {
    folder[0] = L'\0';
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, texts::ShellFoldersKey, &key) != ERROR_SUCCESS) return;
    DWORD type = 0;
    DWORD size = 0;
    RegQueryValueExW(key, value, nullptr, &type, nullptr, &size);
    HANDLE heap = GetProcessHeap();
    auto* data = static_cast<wchar_t*>(size != 0 ? HeapAlloc(heap, HEAP_ZERO_MEMORY, size) : nullptr);
    if (data != nullptr) RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (data == nullptr) return;
    // The data need not end with a NUL: take it up to the first NUL or its end.
    std::size_t length = 0;
    std::size_t characters = size / sizeof(wchar_t);
    while (length < characters && length + 1 < WidePathCapacity && data[length] != L'\0') {
        folder[length] = data[length];
        ++length;
    }
    folder[length] = L'\0';
    HeapFree(heap, 0, data);
}

void GetSpecialFolder(HWND owner, int csidl, char (&folder)[MAX_PATH]) {
    folder[0] = '\0';
    IMalloc* allocator = nullptr;
    if (SHGetMalloc(&allocator) != S_OK) {
        ShowBox(owner, texts::MallocFailed, texts::MallocFailedCaption, MB_ICONERROR);
        return;
    }
    LPITEMIDLIST list = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(owner, csidl, &list))) {
        if (!SHGetPathFromIDListA(list, folder)) folder[0] = '\0';
        allocator->Free(list);
    }
    allocator->Release();
}
