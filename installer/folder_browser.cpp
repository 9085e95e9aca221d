#include "installer/folder_browser.h"

#include <shlobj.h>

#include "common/win/file_ops.h"
#include "common/win/run_time_call.h"
#include "common/win/shell_folders.h"
#include "common/win/wide_text.h"

bool BrowseForFolder(HWND owner, const char* title, char (&chosen)[PathCapacity]) {
    chosen[0] = '\0';
    LPITEMIDLIST folder = nullptr;
    using BrowseFunction = LPITEMIDLIST(WINAPI*)(LPBROWSEINFOW);
    static auto wide = HasUnicodeFiles() ? FindLoadedCall<BrowseFunction>("shell32.dll", "SHBrowseForFolderW") : nullptr;
    if (wide != nullptr) {
        wchar_t wideTitle[256];
        Windows1252ToWide(title, wideTitle, 256);
        BROWSEINFOW info = {};
        info.hwndOwner = owner;
        info.lpszTitle = wideTitle;
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        folder = wide(&info);
    } else {
        BROWSEINFOA info = {};
        info.hwndOwner = owner;
        info.lpszTitle = title;
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        folder = SHBrowseForFolderA(&info);
    }
    if (folder == nullptr) return false;
    bool found = PathOfItemList(folder, chosen);
    CoTaskMemFree(folder);
    return found;
}

