/*
 * Finds the shell's folders (Start menu programs, desktop and others) and hands files, change
 * notices and elevated starts to the shell. Folders come by two routes: GetShellFolder reads the
 * current user's registry value, while GetSpecialFolder asks the shell for an item ID list that
 * PathOfItemList turns into a UTF-8 path. The group and desktop lookups build on these, and each
 * reports a folder it cannot find as empty text. The calls that take or return a path use UTF-16
 * where HasUnicodeFiles allows and the ANSI code page otherwise.
 */
#include "common/win/shell_folders.h"

#include <shlobj.h>

#include "common/texts.h"
#include "common/win/file_ops.h"
#include "common/win/registry.h"
#include "common/win/run_time_call.h"
#include "common/win/transcript.h"

void GetProgramsFolder(wchar_t (&folder)[WidePathCapacity]) {
    GetShellFolder(L"Programs", folder);
}

namespace {

using QueryFunction = LONG(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);

// The value's data, read whole, up to its first NUL or its end: it need not
// end with one. UTF-16 on the NT family (looked up at run time, see
// file_ops.h), the ANSI code page on the Windows 95 family.
void ReadFolderValue(HKEY key, const wchar_t* value, wchar_t (&folder)[WidePathCapacity]) {
    // Looked up once, at the first call, and kept for later ones.
    static auto queryWide = reinterpret_cast<QueryFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegQueryValueExW")));
    HANDLE heap = GetProcessHeap();
    DWORD type = 0;
    DWORD size = 0;
    // A missing value leaves `size` at 0, so no block is allocated and `folder` keeps what
    // GetShellFolder put there, empty text.
    if (HasUnicodeFiles()) {
        if (queryWide == nullptr) return;
        queryWide(key, value, nullptr, &type, nullptr, &size);
        auto* data = static_cast<wchar_t*>(size != 0 ? HeapAlloc(heap, HEAP_ZERO_MEMORY, size) : nullptr);
        if (data == nullptr) return;
        queryWide(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        std::size_t length = 0;
        std::size_t characters = size / sizeof(wchar_t);
        // Stops one short of the capacity, so that the terminator below has its place; a longer
        // path is cut.
        while (length < characters && length + 1 < WidePathCapacity && data[length] != L'\0') {
            folder[length] = data[length];
            ++length;
        }
        folder[length] = L'\0';
        HeapFree(heap, 0, data);
        return;
    }
    AnsiName ansiName(value);
    if (!ansiName.Ok) return;
    const char* name = ansiName.Text;
    RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    // The extra zero byte ends data stored without a NUL: 10 bytes of path get a block of 11.
    auto* data = static_cast<char*>(size != 0 ? HeapAlloc(heap, HEAP_ZERO_MEMORY, size + 1) : nullptr);
    if (data == nullptr) return;
    // The conversion returns 0 when the path does not fit, and the folder is then emptied rather
    // than left half written.
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS) {
        // The extra byte ends it; the data is in the ANSI code page.
        if (MultiByteToWideChar(CP_ACP, 0, data, -1, folder, WidePathCapacity) == 0) folder[0] = L'\0';
    }
    HeapFree(heap, 0, data);
}

}  // namespace

// The list stays the caller's to free. False when it names something that has no path in the file
// system, or when the path comes out empty.
bool PathOfItemList(LPCITEMIDLIST list, char (&path)[PathCapacity]) {
    path[0] = '\0';
    using PathFunction = BOOL(WINAPI*)(LPCITEMIDLIST, LPWSTR);
    static auto wide = HasUnicodeFiles() ? FindLoadedCall<PathFunction>("shell32.dll", "SHGetPathFromIDListW") : nullptr;
    if (wide != nullptr) {
        // The shell call takes no buffer size and expects room for MAX_PATH characters.
        wchar_t widePath[MAX_PATH];
        if (!wide(list, widePath)) return false;
        ToUtf8(widePath, path);
        return path[0] != '\0';
    }
    char ansi[MAX_PATH];
    if (!SHGetPathFromIDListA(list, ansi)) return false;
    AnsiToUtf8(ansi, path);
    return path[0] != '\0';
}

// Emptied first, because ReadFolderValue returns without writing when the value is missing: empty
// text is how failure shows.
void GetShellFolder(const wchar_t* value, wchar_t (&folder)[WidePathCapacity]) {
    folder[0] = L'\0';
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, texts::ShellFoldersKey, &key) != ERROR_SUCCESS) return;
    ReadFolderValue(key, value, folder);
    RegCloseKey(key);
}

// Both results end with a backslash: programs "C:\Menu" and group "Kit" give "C:\Menu\" and
// "C:\Menu\Kit\". Without a programs folder both come back empty.
void LookUpGroupFolder(const char* groupName, wchar_t (&programs)[WidePathCapacity],
                       wchar_t (&group)[WidePathCapacity]) {
    group[0] = L'\0';
    if (HasUnicodeFiles()) {
        GetProgramsFolder(programs);
    } else {
        // Read through the registry layer, as this family always read it: a
        // value that is no string is its fatal error.
        char utf8Programs[PathCapacity] = "";
        // A key that cannot be opened is not fatal, unlike a value of the wrong type: the text
        // stays empty and so does the result.
        RegistryKey shellFolders;
        if (shellFolders.OpenOnly(HKEY_CURRENT_USER, texts::ShellFoldersKey)) {
            shellFolders.ReadString(texts::ProgramsValue, utf8Programs);
        }
        ToWide(utf8Programs, programs);
    }
    // Must come before the backslash is added, or a missing folder would turn into a path at the
    // root of the current drive.
    if (programs[0] == L'\0') return;
    AppendWideBackslash(programs);
    AppendWide(group, programs);
    AppendWide(group, groupName);
    AppendWideBackslash(group);
}

// The user's folders come from the registry, those for all users from the shell; the form of the
// results is the same, with trailing backslashes or both empty.
void LookUpGroupFolderOf(ShortcutScope scope, const char* groupName, wchar_t (&programs)[WidePathCapacity],
                         wchar_t (&group)[WidePathCapacity]) {
    if (scope == ShortcutScope::User) {
        LookUpGroupFolder(groupName, programs, group);
        return;
    }
    group[0] = L'\0';
    char common[PathCapacity];
    GetSpecialFolder(nullptr, CSIDL_COMMON_PROGRAMS, common);
    ToWide(common, programs);
    if (programs[0] == L'\0') return;
    AppendWideBackslash(programs);
    AppendWide(group, programs);
    AppendWide(group, groupName);
    AppendWideBackslash(group);
}

// Unlike the group folders, the path is passed on as the shell gives it, with no backslash added.
void GetDesktopFolderOf(ShortcutScope scope, char (&folder)[PathCapacity]) {
    GetSpecialFolder(nullptr, scope == ShortcutScope::AllUsers ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_DESKTOPDIRECTORY,
                     folder);
}

// Both folders are required: a system that knows only one of them counts as having none.
bool HasCommonShortcutFolders() {
    char programs[PathCapacity];
    char desktop[PathCapacity];
    GetSpecialFolder(nullptr, CSIDL_COMMON_PROGRAMS, programs);
    GetSpecialFolder(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, desktop);
    return programs[0] != '\0' && desktop[0] != '\0';
}

// The flag must match the form of the text, SHCNF_PATHW for UTF-16 and SHCNF_PATHA for ANSI, as
// the shell gets an untyped pointer. A path with no exact ANSI form sends no notice.
void NotifyShell(LONG event, const wchar_t* path, UINT flags) {
    if (HasUnicodeFiles()) {
        SHChangeNotify(event, SHCNF_PATHW | flags, path, nullptr);
        return;
    }
    AnsiName ansi(path);
    if (ansi.Ok) SHChangeNotify(event, SHCNF_PATHA | flags, ansi.Text, nullptr);
}

// An unknown folder gives empty text without a word; only a missing shell allocator shows the user
// a message, with `owner` as its parent.
void GetSpecialFolder(HWND owner, int csidl, char (&folder)[PathCapacity]) {
    folder[0] = '\0';
    IMalloc* allocator = nullptr;
    if (SHGetMalloc(&allocator) != S_OK) {
        ShowBox(owner, texts::MallocFailed, texts::MallocFailedCaption, MB_ICONERROR);
        return;
    }
    LPITEMIDLIST list = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(owner, csidl, &list))) {
        if (!PathOfItemList(list, folder)) folder[0] = '\0';
        // The list was allocated by the shell, so it has to go back through the shell's allocator
        // and not the process heap.
        allocator->Free(list);
    }
    allocator->Release();
}

// The caller gets the new process's handle and must close it. `error` is filled on each path,
// after a successful start too, where it tells nothing.
HANDLE StartAsAdministrator(const char* file, const char* parameters, DWORD& error) {
    using ExecuteFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
    static auto wide = HasUnicodeFiles() ? FindLoadedCall<ExecuteFunction>("shell32.dll", "ShellExecuteExW") : nullptr;
    BOOL started = FALSE;
    HANDLE process = nullptr;
    if (wide != nullptr) {
        WideName wideFile(file);
        // Static to keep 32 KB off the stack; a second call overwrites it, so the function is not
        // for two threads at once.
        static wchar_t wideParameters[4 * 4096];
        if (!wideFile.Ok || !Utf8ToUtf16(parameters, wideParameters, sizeof wideParameters / sizeof(wchar_t))) {
            error = ERROR_NO_UNICODE_TRANSLATION;
            return nullptr;
        }
        SHELLEXECUTEINFOW run = {};
        run.cbSize = sizeof run;
        // The first flag makes the shell return the process handle, the second has the call finish
        // its work before returning, the third keeps the shell from showing its own error box.
        run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        run.lpVerb = L"runas";
        run.lpFile = wideFile.Text;
        run.lpParameters = wideParameters;
        run.nShow = SW_SHOWNORMAL;
        started = wide(&run);
        // Read straight after the call, before anything else can change it.
        error = GetLastError();
        process = run.hProcess;
    } else {
        AnsiName ansiFile(file);
        static char ansiParameters[4 * 4096];
        if (!ansiFile.Ok || !ToAnsiExactly(parameters, ansiParameters, sizeof ansiParameters)) {
            error = ERROR_NO_UNICODE_TRANSLATION;
            return nullptr;
        }
        SHELLEXECUTEINFOA run = {};
        run.cbSize = sizeof run;
        run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        run.lpVerb = "runas";
        run.lpFile = ansiFile.Text;
        run.lpParameters = ansiParameters;
        run.nShow = SW_SHOWNORMAL;
        started = ShellExecuteExA(&run);
        error = GetLastError();
        process = run.hProcess;
    }
    // A start can succeed without a handle, when the shell launched no new process, so null alone
    // does not prove failure.
    return started ? process : nullptr;
}

// The result follows ShellExecute's rule: a value above 32 is success. A name that cannot be
// converted is reported as SE_ERR_FNF, which lies below that and reads as a file not found.
HINSTANCE OpenWithShell(HWND owner, const char* verb, const char* file, const char* folder) {
    using ExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    static auto wide = HasUnicodeFiles() ? FindLoadedCall<ExecuteFunction>("shell32.dll", "ShellExecuteW") : nullptr;
    if (wide != nullptr) {
        // Room for a verb of 15 characters and its NUL, such as "open" or "explore".
        wchar_t wideVerb[16];
        Windows1252ToWide(verb, wideVerb, 16);
        WideName wideFile(file);
        // The object exists with or without a folder, but a null `folder` goes to the shell as
        // null, which leaves the working folder at the current one.
        WideName wideFolder(folder != nullptr ? folder : "");
        if (!wideFile.Ok || !wideFolder.Ok) return reinterpret_cast<HINSTANCE>(SE_ERR_FNF);
        return wide(owner, wideVerb, wideFile.Text, nullptr, folder != nullptr ? wideFolder.Text : nullptr, SW_SHOW);
    }
    AnsiName ansiFile(file);
    AnsiName ansiFolder(folder != nullptr ? folder : "");
    if (!ansiFile.Ok || !ansiFolder.Ok) return reinterpret_cast<HINSTANCE>(SE_ERR_FNF);
    return ShellExecuteA(owner, verb, ansiFile.Text, nullptr, folder != nullptr ? ansiFolder.Text : nullptr, SW_SHOW);
}
