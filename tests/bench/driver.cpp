// driver.cpp - the Windows-side test bench (see driver.h).
#include "driver.h"

#include "hook_protocol.h"

#include <objbase.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace bench {
namespace {

// Drives a program under test from outside its process: starts and ends it, finds and reads its
// windows, answers its message boxes, and inspects the registry, shortcuts, screen pixels and
// loaded resources it leaves to be checked. Window lookups go through a shared polling loop, and
// most reads and commands through a time-limited message send. Fonts and message box icons need
// code inside the target, so a hook DLL is loaded there and answers through a shared memory
// section. Failures surface as thrown Error objects, while absence that a test may want to check
// comes back as null, false or an empty optional.
constexpr DWORD kPollMs = 25;
constexpr char kHookDllName[] = "bench_fonthook.dll";
constexpr char kMessageBoxClass[] = "#32770";
constexpr int kMessageBoxTextId = 0xFFFF;

// Takes the code as an argument instead of calling GetLastError itself, because building the text
// for `what` can allocate and overwrite the thread's last error. Registry calls return their
// status directly, and callers pass that in the same way.
[[noreturn]] void Fail(const std::string& what, DWORD code) {
    throw Error(what + " failed with error " + std::to_string(code));
}

// Prints the code as eight hex digits, the form in which HRESULTs are documented: E_FAIL gives
// "0x80004005" and not a negative decimal number.
[[noreturn]] void FailHr(const std::string& what, HRESULT hr) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(hr));
    throw Error(what + " failed with HRESULT " + hex);
}

std::string HexHandle(HWND window) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<void*>(window));
    return text;
}

// Turns a null or already destroyed handle into a clear error that names the calling operation.
// The answer holds only for the moment of the check; the window can still vanish before the next
// call.
void RequireWindow(HWND window, const char* what) {
    if (!window || !IsWindow(window))
        throw Error(std::string(what) + ": no such window (" + HexHandle(window) + ")");
}

// ---- a few owners of Windows resources, none copyable

class UniqueHandle {
public:
    // CreateFile reports failure as INVALID_HANDLE_VALUE, while OpenProcess and CreateFileMapping
    // use null. Folding both into null lets one bool test cover each source and keeps the
    // destructor from closing an invalid handle.
    explicit UniqueHandle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() {
        if (handle_) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HANDLE handle_;
};

class RegKey {
public:
    RegKey() = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    ~RegKey() {
        if (key_) RegCloseKey(key_);
    }
    HKEY get() const { return key_; }
    // Hands out the address for an open or create call to fill in. Use it on an empty RegKey only:
    // a key already held would be overwritten without being closed.
    HKEY* put() { return &key_; }

private:
    HKEY key_ = nullptr;
};

// Owns one COM reference and releases it on destruction. It does no AddRef, so the pointer stored
// through put() must arrive with a reference of its own, as CoCreateInstance and QueryInterface
// provide.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (ptr_) ptr_->Release();
    }
    T* operator->() const { return ptr_; }
    T* get() const { return ptr_; }
    // Gives the void** that COM creation functions expect. The pointer must still be null, since
    // an interface already held would be replaced without Release.
    void** put() { return reinterpret_cast<void**>(&ptr_); }

private:
    T* ptr_ = nullptr;
};

// COM for this thread, for as long as the object lives; a thread that already
// has COM keeps it (CoInitialize then answers S_FALSE, still to be balanced).
class ComApartment {
public:
    ComApartment() : hr_(CoInitialize(nullptr)) {
        // RPC_E_CHANGED_MODE means the thread already runs COM in the other threading model. COM
        // is usable then, so this is accepted, but the call did not count as an initialization.
        if (FAILED(hr_) && hr_ != RPC_E_CHANGED_MODE) FailHr("CoInitialize", hr_);
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        // Balances only a successful CoInitialize, S_FALSE included. After RPC_E_CHANGED_MODE an
        // uninitialize here would take away COM that someone else on the thread started.
        if (SUCCEEDED(hr_)) CoUninitialize();
    }

private:
    HRESULT hr_;
};

class MappedView {
public:
    // Accepts the null of a failed MapViewOfFile, so the caller has to test get() before using the
    // address.
    explicit MappedView(void* view) : view_(view) {}
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;
    ~MappedView() {
        if (view_) UnmapViewOfFile(view_);
    }
    void* get() const { return view_; }

private:
    void* view_;
};

// Keeps a hook installed for exactly one scope. Removing it on every way out matters because a
// throw from the message send would otherwise leave the hook on the target's thread.
class WindowsHook {
public:
    explicit WindowsHook(HHOOK hook) : hook_(hook) {}
    WindowsHook(const WindowsHook&) = delete;
    WindowsHook& operator=(const WindowsHook&) = delete;
    ~WindowsHook() {
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    explicit operator bool() const { return hook_ != nullptr; }

private:
    HHOOK hook_;
};

// The device context of the whole screen is borrowed from the system, so it goes back through
// ReleaseDC; a created one, as in MemoryDc, must be ended with DeleteDC instead.
class ScreenDc {
public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    ~ScreenDc() {
        if (dc_) ReleaseDC(nullptr, dc_);
    }
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

class MemoryDc {
public:
    explicit MemoryDc(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    ~MemoryDc() {
        if (dc_) DeleteDC(dc_);
    }
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

// Deletes the bitmap on destruction. DeleteObject fails on a bitmap that is still selected into a
// device context, so the user must select it out before this object goes.
class GdiBitmap {
public:
    explicit GdiBitmap(HBITMAP bitmap) : bitmap_(bitmap) {}
    GdiBitmap(const GdiBitmap&) = delete;
    GdiBitmap& operator=(const GdiBitmap&) = delete;
    ~GdiBitmap() {
        if (bitmap_) DeleteObject(bitmap_);
    }
    HBITMAP get() const { return bitmap_; }

private:
    HBITMAP bitmap_;
};

// ---- time

class Deadline {
public:
    // Uses the 64-bit tick count, which does not wrap after 49.7 days as the 32-bit one does, so a
    // plain comparison is enough.
    explicit Deadline(DWORD timeoutMs) : end_(GetTickCount64() + timeoutMs) {}
    bool Passed() const { return GetTickCount64() >= end_; }

private:
    ULONGLONG end_;
};

// Polls until the probe gives a non-null window or the time is up.
template <class Probe>
HWND PollForWindow(DWORD timeoutMs, Probe probe) {
    Deadline deadline(timeoutMs);
    // The probe runs before the clock is checked, so even a timeout of 0 gets one attempt, and one
    // more follows the last sleep. With 30 ms and instant probes, attempts come at about 0, 25 and
    // 50 ms, and then null is returned.
    for (;;) {
        if (HWND window = probe()) return window;
        if (deadline.Passed()) return nullptr;
        Sleep(kPollMs);
    }
}

// SendMessage with a time limit: a hung program fails the test instead of
// hanging it.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const char* what) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kDefaultTimeoutMs, &result)) {
        // Read before the message text is built, since the string work below may change the
        // thread's last error. The same order is kept at the other failure points in this file.
        DWORD error = GetLastError();
        Fail(std::string(what) + " (message to " + HexHandle(window) + ")", error);
    }
    return static_cast<LRESULT>(result);
}

// Words a search for error messages. A null class or title means "any" to the finders and is shown
// as "*".
std::string Describe(const char* className, const char* title) {
    return std::string("window class \"") + (className ? className : "*") + "\" title \"" +
           (title ? title : "*") + "\"";
}

// A null class name matches any window. The comparison ignores case, as Windows does for class
// names. ClassName throws when the window no longer exists.
bool SameClass(HWND window, const char* className) {
    return !className || lstrcmpiA(ClassName(window).c_str(), className) == 0;
}

// Collects descendants at every depth, not just direct children, because EnumChildWindows also
// walks into child windows. ListControls, FindControl and ControlAt all inherit this order and
// depth.
std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM list) -> BOOL {
            // The callback cannot capture anything, since it must convert to a plain function
            // pointer, so the vector travels through the LPARAM.
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

// The first visible top-level window that satisfies the predicate.
template <class Predicate>
HWND FindTopLevel(Predicate predicate) {
    struct Search {
        Predicate* predicate;
        HWND found;
    } search{&predicate, nullptr};
    // The return value is ignored on purpose: EnumWindows also returns FALSE when the callback
    // stops early, which here is the successful case. `found` stays null when nothing matched.
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (!IsWindowVisible(window) || !(*s->predicate)(window)) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Removes every trailing separator, not just one, and can leave an empty string. It serves both
// for backslashes at the end of paths and for null characters at the end of registry strings.
std::string Trim(std::string text, char separator) {
    while (!text.empty() && text.back() == separator) text.pop_back();
    return text;
}

// ---- the hook DLL, for what can only be read inside the program's process

struct HookDll {
    HMODULE module;
    HOOKPROC proc;
};

std::string FindHookDll() {
    std::string beside = ExecutableDir() + "\\" + kHookDllName;
    if (FileExists(beside)) return beside;
    // The variable is tested first because BinDir throws when it is unset, which would hide the
    // message below that names both places searched.
    if (std::getenv("KESTROW_BUILD_DIR")) {
        std::string built = BinDir() + "\\" + kHookDllName;
        if (FileExists(built)) return built;
    }
    throw Error(std::string(kHookDllName) + " is neither beside " + ExecutableDir() +
                " nor in the bin folder of KESTROW_BUILD_DIR");
}

// Loaded once and kept: the hook procedure's address must stay valid while
// any program may still be calling it.
const HookDll& LoadHookDll() {
    // The lambda runs on the first call only. If it throws, the static stays uninitialized and the
    // next call tries again, so a failed load is not remembered.
    static const HookDll dll = [] {
        std::string path = FindHookDll();
        HMODULE module = LoadLibraryA(path.c_str());
        if (!module) {
            DWORD error = GetLastError();
            Fail("LoadLibrary " + path, error);
        }
        // Through void*: a FARPROC has no parameters, a HOOKPROC has three.
        auto proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(module, hook::kProcName)));
        if (!proc) {
            DWORD error = GetLastError();
            Fail(std::string("GetProcAddress ") + hook::kProcName, error);
        }
        return HookDll{module, proc};
    }();
    return dll;
}

// Hooks the target window's thread, sends it the request message and gives a
// copy of what the hook wrote.
std::unique_ptr<hook::Section> AskInsideProcess(HWND target, hook::Request request) {
    RequireWindow(target, "reading inside the program");
    static DWORD requestNumber = 0;
    // Together with this process's id, the counter gives each request a section name of its own,
    // so an answer cannot land in the section of a different request from this bench.
    ++requestNumber;
    char name[64];
    hook::SectionName(GetCurrentProcessId(), requestNumber, name);

    // With no file behind it, the section is backed by the paging file and starts filled with
    // zeros. That is why `answered` reads as false until the hook has written it.
    UniqueHandle mapping(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(hook::Section), name));
    if (!mapping) {
        DWORD error = GetLastError();
        Fail(std::string("CreateFileMapping ") + name, error);
    }
    MappedView view(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(hook::Section)));
    if (!view.get()) {
        DWORD error = GetLastError();
        Fail("MapViewOfFile", error);
    }
    auto* section = static_cast<hook::Section*>(view.get());
    // Must be stored before the message goes out, because the hook procedure reads the request
    // while the message is being delivered.
    section->request = request;

    const HookDll& dll = LoadHookDll();
    DWORD thread = GetWindowThreadProcessId(target, nullptr);
    // The hook is limited to the thread that owns the window, so other threads and programs are
    // not affected. Since that thread belongs to another process, Windows has to load the DLL
    // there, which requires a DLL of the same bitness as the target.
    WindowsHook installed(SetWindowsHookExA(WH_CALLWNDPROC, dll.proc, dll.module, thread));
    if (!installed) {
        DWORD error = GetLastError();
        Fail("SetWindowsHookEx on thread " + std::to_string(thread), error);
    }
    // A registered message has the same number in every process that registers the same string, so
    // bench and hook DLL agree on it without a fixed value that could clash with the program's own
    // messages.
    static const UINT message = RegisterWindowMessageA(hook::kRequestMessage);
    // Carries the two numbers that the section name was made from, which identifies the section to
    // the receiver. Sending, not posting, means the hook procedure has already run when this
    // returns, so the answer can be read at once.
    Send(target, message, GetCurrentProcessId(), requestNumber, "the hook request");
    if (!section->answered)
        throw Error("the hook in the program's process did not answer (window " + HexHandle(target) + ")");
    // Copies the section to the heap because the view is unmapped on return. The locals are
    // destroyed in reverse order: the hook is removed first, then the view unmapped, then the
    // mapping closed.
    return std::make_unique<hook::Section>(*section);
}

// Gathers what can be learned of a control without code in its process. The font fields keep their
// defaults here; ListControlsWithFonts fills them in later.
Control ReadControl(HWND parent, HWND child) {
    Control control;
    control.hwnd = child;
    control.id = GetDlgCtrlID(child);
    control.className = ClassName(child);
    control.text = GetText(child);
    control.style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
    control.exStyle = static_cast<DWORD>(GetWindowLongA(child, GWL_EXSTYLE));
    GetWindowRect(child, &control.rect);
    // Treats the rectangle as two points and converts them from screen to the parent's client
    // coordinates, so results do not depend on where the window stands. With the client area
    // starting at (100,200), a left top corner at (110,230) becomes (10,30).
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&control.rect), 2);
    return control;
}

// ---- registry

LONG OpenKey(HKEY root, const std::string& path, REGSAM access, RegKey* key) {
    return RegOpenKeyExA(root, path.c_str(), 0, access, key->put());
}

void WriteValue(HKEY root, const std::string& path, const std::string& name, DWORD type, const void* data,
                DWORD size) {
    RegKey key;
    // Opens the key if it exists and otherwise creates it, along with any missing parent keys, so
    // callers need not prepare the path. Only the right to set values is requested.
    LONG status = RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) Fail("RegCreateKeyEx " + path, status);
    status = RegSetValueExA(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    if (status != ERROR_SUCCESS) Fail("RegSetValueEx " + path + " " + name, status);
}

// ---- shortcuts

std::wstring Wide(const std::string& text) {
    // The length of -1 makes the count include the terminating null: two single-byte characters
    // give 3. The text is read in the system's ANSI code page, matching the A functions used
    // elsewhere here.
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    // On a failed conversion the length is 0; one null character is kept so that the code below
    // has a valid buffer and ends with an empty string.
    std::wstring wide(length > 0 ? length : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
    // Drops the terminator that the conversion wrote into the string, so that size() counts
    // characters only, 2 in the case of "ab".
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

constexpr int kShortcutBufferChars = 4096;

// IShellLinkA and IShellLinkW have the same getters over different character
// types; one template reads both.
template <class Link, class Char, class String>
ShortcutFields<String> ReadShortcutFields(REFIID linkInterface, const std::string& lnkPath, const char* label) {
    ComPtr<Link> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, linkInterface, link.put());
    if (FAILED(hr)) FailHr(std::string("CoCreateInstance(ShellLink, ") + label + ")", hr);
    ComPtr<IPersistFile> file;
    hr = link->QueryInterface(IID_IPersistFile, file.put());
    if (FAILED(hr)) FailHr("QueryInterface(IPersistFile)", hr);
    // The link object is empty until its file is loaded through IPersistFile, so this has to come
    // before the getters.
    hr = file->Load(Wide(lnkPath).c_str(), STGM_READ);
    if (FAILED(hr)) FailHr("IPersistFile::Load " + lnkPath, hr);

    ShortcutFields<String> fields;
    std::vector<Char> buffer(kShortcutBufferChars);
    // Called with the result of a getter that has already filled the buffer. It copies the text
    // out and then blanks the buffer, so a getter that succeeds without writing gives an empty
    // string and not the previous field's text.
    auto take = [&](HRESULT result, const char* getter, String* out) {
        if (FAILED(result)) FailHr(std::string(label) + "::" + getter, result);
        *out = buffer.data();
        buffer.assign(buffer.size(), Char());
    };
    // The path is read twice, here as the shell presents it and next with SLGP_RAWPATH, which
    // leaves environment variables such as %WINDIR% unexpanded.
    take(link->GetPath(buffer.data(), kShortcutBufferChars, nullptr, 0), "GetPath", &fields.path);
    take(link->GetPath(buffer.data(), kShortcutBufferChars, nullptr, SLGP_RAWPATH), "GetPath(SLGP_RAWPATH)",
         &fields.rawPath);
    take(link->GetArguments(buffer.data(), kShortcutBufferChars), "GetArguments", &fields.arguments);
    take(link->GetWorkingDirectory(buffer.data(), kShortcutBufferChars), "GetWorkingDirectory",
         &fields.workingDirectory);
    take(link->GetDescription(buffer.data(), kShortcutBufferChars), "GetDescription", &fields.description);
    take(link->GetIconLocation(buffer.data(), kShortcutBufferChars, &fields.iconIndex), "GetIconLocation",
         &fields.iconPath);
    return fields;
}

// ---- screenshots

void WriteAll(HANDLE file, const void* data, DWORD size, const std::string& path) {
    DWORD written = 0;
    // A short write counts as a failure even when WriteFile reports success, so a truncated file
    // does not go unnoticed.
    if (!WriteFile(file, data, size, &written, nullptr) || written != size) {
        DWORD error = GetLastError();
        Fail("WriteFile " + path, error);
    }
}

}  // namespace

// ================================================================ paths

std::string WindowsPathFromLinux(const std::string& linuxPath) {
    // Relative paths are refused because the result relies on drive Z: standing for the Linux
    // root. "/home/t/build" becomes "Z:\home\t\build".
    if (linuxPath.empty() || linuxPath[0] != '/') throw Error("not an absolute Linux path: \"" + linuxPath + "\"");
    std::string path = "Z:" + linuxPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string WindowsPathFromEnv(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || !*value) throw Error(std::string("the environment variable ") + variable + " is not set");
    // Trailing separators are removed because callers append "\\bin" and the like. "/home/t/"
    // gives "Z:\home\t", and "/" alone gives "Z:".
    return Trim(WindowsPathFromLinux(value), '\\');
}

std::string BuildDir() { return WindowsPathFromEnv("KESTROW_BUILD_DIR"); }
std::string BinDir() { return BuildDir() + "\\bin"; }
std::string SourceDir() { return WindowsPathFromEnv("KESTROW_SOURCE_DIR"); }
std::string ScreenDir() { return WindowsPathFromEnv("KESTROW_SCREEN_DIR"); }

std::string ExecutableDir() {
    char path[MAX_PATH * 4];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // GetModuleFileName returns the full buffer size when the path was cut off, so a length that
    // reaches it is treated as a failure and not as a usable path.
    if (length == 0 || length >= sizeof path) {
        DWORD error = GetLastError();
        Fail("GetModuleFileName", error);
    }
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/"));
}

// True for folders as well as files. Any reason for which the attributes cannot be read, denied
// access included, counts as not existing.
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string QuoteArgument(const std::string& argument) {
    // Plain words pass unchanged, backslashes included, since without a quote or blank they are
    // literal. An empty argument must be quoted as "" or it would disappear from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    // Counts a run of backslashes that is held back until the next character shows how it must be
    // written. For a\"b the run is 1 and a quote follows, so 1*2+1 = 3 backslashes are written
    // before the quote.
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

// ================================================================ processes

namespace {

// Shared by both ways of starting a process. On return `info->hProcess` is the caller's to close,
// while the thread handle is already closed and must not be used.
void StartProcess(const std::string& commandLine, const std::string& workingDirectory, HANDLE output,
                  PROCESS_INFORMATION* info) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    BOOL inherit = FALSE;
    // With its output redirected the program reads nothing: its input is NUL.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    UniqueHandle input(output ? CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                            OPEN_EXISTING, 0, nullptr)
                              : nullptr);
    if (output) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input.get();
        startup.hStdOutput = output;
        // Standard output and error use the same handle and therefore one file position, so the
        // two streams follow each other in the file and do not overwrite one another.
        startup.hStdError = output;
        // Without inheritance the handle values put in `startup` would mean nothing in the new
        // process. It is switched on only here, so a plain start passes no handles on.
        inherit = TRUE;
    }
    // CreateProcess takes a writable command line, so a null-terminated copy is passed instead of
    // the caller's constant string.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, inherit, 0, nullptr,
                        workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, info)) {
        DWORD error = GetLastError();
        Fail("CreateProcess \"" + commandLine + "\"", error);
    }
    CloseHandle(info->hThread);
}

}  // namespace

// The returned object owns the program: when it is destroyed, a program that is still running is
// ended with it. Keep the object for as long as the program is needed.
Process Process::Start(const std::string& commandLine, const std::string& workingDirectory) {
    PROCESS_INFORMATION info{};
    StartProcess(commandLine, workingDirectory, nullptr, &info);
    return Process(info.hProcess, info.dwProcessId);
}

Process Process::StartWithOutput(const std::string& commandLine, const std::string& workingDirectory,
                                 const std::string& outputFile) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    // An existing file is emptied. The sharing flags let a test open the file while the program
    // still writes to it. The bench's own handle closes on return, and the program goes on with
    // the one it inherited.
    UniqueHandle output(CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output) {
        DWORD error = GetLastError();
        Fail("CreateFile " + outputFile, error);
    }
    PROCESS_INFORMATION info{};
    StartProcess(commandLine, workingDirectory, output.get(), &info);
    return Process(info.hProcess, info.dwProcessId);
}

Process Process::Open(DWORD processId) {
    // Asks for just what the class uses: SYNCHRONIZE for waiting, query access for the exit code
    // and terminate access for Kill and Close. Although the process was started elsewhere, the
    // resulting object ends it on destruction too.
    HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, processId);
    if (!handle) {
        DWORD error = GetLastError();
        Fail("OpenProcess " + std::to_string(processId), error);
    }
    return Process(handle, processId);
}

Process Process::OfWindow(HWND window) {
    RequireWindow(window, "Process::OfWindow");
    return Open(OwnerProcessId(window));
}

// Empties the source, so only one object holds the handle and the moved-from one neither ends the
// process nor closes anything.
Process::Process(Process&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), id_(std::exchange(other.id_, 0)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The process held so far is ended and its handle closed before the new one is taken. The
        // self-assignment test above keeps an object from ending its own process here.
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

Process::~Process() { Close(); }

// Ends a process that is still running, waits for it for a limited time, and then gives up the
// handle. Failures are ignored because this runs in destructors and must not throw. A second call
// does nothing, as the handle is null by then.
void Process::Close() noexcept {
    if (!handle_) return;
    if (IsRunning()) {
        TerminateProcess(handle_, kKilledExitCode);
        WaitForSingleObject(handle_, kDefaultTimeoutMs);
    }
    CloseHandle(handle_);
    handle_ = nullptr;
    id_ = 0;
}

// A wait of 0 ms returns at once, and WAIT_TIMEOUT means that the process has not ended. An empty
// object counts as not running.
bool Process::IsRunning() const { return handle_ && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT; }

// Returns false when the time runs out and throws only when the wait itself fails, as it does on
// an empty object. Callers decide whether a timeout is an error.
bool Process::WaitForExit(DWORD timeoutMs) const {
    DWORD result = WaitForSingleObject(handle_, timeoutMs);
    if (result == WAIT_FAILED) {
        DWORD error = GetLastError();
        Fail("WaitForSingleObject on process " + std::to_string(id_), error);
    }
    return result == WAIT_OBJECT_0;
}

DWORD Process::ExitCode() const {
    // STILL_ACTIVE is also a possible exit code: ask whether it ended instead.
    if (IsRunning()) throw Error("process " + std::to_string(id_) + " is still running");
    DWORD code = 0;
    if (!GetExitCodeProcess(handle_, &code)) {
        DWORD error = GetLastError();
        Fail("GetExitCodeProcess " + std::to_string(id_), error);
    }
    return code;
}

DWORD Process::WaitForExitCode(DWORD timeoutMs) const {
    if (!WaitForExit(timeoutMs))
        throw Error("process " + std::to_string(id_) + " did not end within " + std::to_string(timeoutMs) + " ms");
    return ExitCode();
}

void Process::Kill(UINT exitCode) {
    // Termination is requested here but finishes later, which is why a wait follows. The failure
    // branch asks IsRunning, so a program that ended by itself just before is not reported as an
    // error.
    if (!TerminateProcess(handle_, exitCode)) {
        DWORD error = GetLastError();
        // Access is denied when the process has already ended.
        if (IsRunning()) Fail("TerminateProcess " + std::to_string(id_), error);
    }
    WaitForExit(kDefaultTimeoutMs);
}

DWORD Run(const std::string& commandLine, DWORD timeoutMs, const std::string& workingDirectory) {
    Process process = Process::Start(commandLine, workingDirectory);
    if (!process.WaitForExit(timeoutMs)) {
        // Ended explicitly before the throw, so that the program is not left running while the
        // error travels up.
        process.Kill();
        throw Error("\"" + commandLine + "\" did not end within " + std::to_string(timeoutMs) + " ms");
    }
    return process.ExitCode();
}

// ================================================================ windows

HWND FindVisibleWindow(const char* className, const char* title) {
    // Each search resumes after the previous hit, so hidden windows with the same class and title
    // are passed over instead of ending the search. A null class or title matches any.
    for (HWND window = FindWindowExA(nullptr, nullptr, className, title); window;
         window = FindWindowExA(nullptr, window, className, title)) {
        if (IsWindowVisible(window)) return window;
    }
    return nullptr;
}

HWND WaitForWindow(const char* className, const char* title, DWORD timeoutMs) {
    HWND window = PollForWindow(timeoutMs, [&] { return FindVisibleWindow(className, title); });
    if (!window)
        throw Error("no visible " + Describe(className, title) + " within " + std::to_string(timeoutMs) + " ms");
    return window;
}

HWND WaitForProcessWindow(DWORD processId, const char* className, DWORD timeoutMs) {
    HWND window = PollForWindow(timeoutMs, [&] {
        // Compares the process first, so ClassName, which can throw, is asked only about windows
        // of that process.
        return FindTopLevel([&](HWND w) { return OwnerProcessId(w) == processId && SameClass(w, className); });
    });
    if (!window)
        throw Error("no visible " + Describe(className, nullptr) + " of process " + std::to_string(processId) +
                    " within " + std::to_string(timeoutMs) + " ms");
    return window;
}

// Reports a timeout as false and leaves the wording of the error to the caller. Only destruction
// counts; a window that was merely hidden is still there.
bool WaitForWindowGone(HWND window, DWORD timeoutMs) {
    Deadline deadline(timeoutMs);
    while (IsWindow(window)) {
        if (deadline.Passed()) return false;
        Sleep(kPollMs);
    }
    return true;
}

std::string ClassName(HWND window) {
    char name[256];
    int length = GetClassNameA(window, name, sizeof name);
    if (length == 0) {
        DWORD error = GetLastError();
        Fail("GetClassName " + HexHandle(window), error);
    }
    return std::string(name, length);
}

std::string GetText(HWND window) {
    RequireWindow(window, "GetText");
    // Text is fetched with messages because GetWindowText does not retrieve a control's text from
    // another process. These messages also go through Send, so a hung program gives an error and
    // not an endless wait.
    auto length = static_cast<size_t>(Send(window, WM_GETTEXTLENGTH, 0, 0, "WM_GETTEXTLENGTH"));
    // WM_GETTEXTLENGTH leaves out the terminating null, while the size given with WM_GETTEXT
    // includes it, hence the extra character.
    std::vector<char> text(length + 1);
    auto copied = static_cast<size_t>(
        Send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), "WM_GETTEXT"));
    // The copied count is preferred because the text may have become shorter since it was
    // measured, and the reported length may be larger than the real one.
    return std::string(text.data(), copied < text.size() ? copied : length);
}

// Gives 0 for a window that no longer exists, since the variable then keeps its starting value.
DWORD OwnerProcessId(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId;
}

// ================================================================ controls

std::vector<Control> ListControls(HWND parent) {
    RequireWindow(parent, "ListControls");
    std::vector<Control> controls;
    for (HWND child : Children(parent)) controls.push_back(ReadControl(parent, child));
    return controls;
}

std::vector<Control> ListControlsWithFonts(HWND parent) {
    std::vector<Control> controls = ListControls(parent);
    // The font is asked for inside the program's process, in one request for the whole window. The
    // answer is then matched to the list by window handle, because the order of the two lists is
    // not relied on.
    std::unique_ptr<hook::Section> answer = AskInsideProcess(parent, hook::Request::Fonts);
    // The hook counts more controls than it could record when the fixed array in the section is
    // full. Going on would make some controls look unreported.
    if (answer->fontTotal > answer->fontCount)
        throw Error("the window has more than " + std::to_string(hook::kMaxFontRecords) + " controls");
    for (Control& control : controls) {
        for (uint32_t i = 0; i < answer->fontCount; ++i) {
            const hook::FontRecord& record = answer->fonts[i];
            if (record.hwnd != reinterpret_cast<uintptr_t>(control.hwnd)) continue;
            // Set even when the record has no font, which keeps "uses no font" apart from "was not
            // asked": `font` stays empty in both cases.
            control.fontRead = true;
            if (record.hasFont) {
                // The face name may fill its array without a terminating null, so the length is
                // bounded by the array size.
                size_t faceLength = strnlen(record.face, sizeof record.face);
                control.font = Font{std::string(record.face, faceLength), record.height, record.weight};
            }
        }
        if (!control.fontRead)
            throw Error("the hook did not report control " + HexHandle(control.hwnd) + " (created meanwhile?)");
    }
    return controls;
}

// Distinguishes a font never asked for, a control without one, and a known font, which reads like
// "Tahoma, -11, 400" for face, height and weight.
std::string DescribeFont(const Control& control) {
    if (!control.fontRead) return "font not read";
    if (!control.font) return "no font";
    return control.font->face + ", " + std::to_string(control.font->height) + ", " +
           std::to_string(control.font->weight);
}

std::string DescribeControl(const Control& control) {
    // The longest possible text is 105 characters, with all numbers at full width, so nothing is
    // cut off.
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "id=%d style=0x%08lX exstyle=0x%08lX rect=(%ld,%ld,%ld,%ld)", control.id,
                  static_cast<unsigned long>(control.style), static_cast<unsigned long>(control.exStyle),
                  control.rect.left, control.rect.top, control.rect.right, control.rect.bottom);
    return control.className + " \"" + control.text + "\" " + numbers + " font=" + DescribeFont(control);
}

HWND FindControl(HWND parent, const char* className, const std::string& text) {
    RequireWindow(parent, "FindControl");
    for (HWND child : Children(parent)) {
        // The class is tested first, so text is requested only from candidates. The text must
        // match exactly, including case and any "&" that marks a shortcut key.
        if (SameClass(child, className) && GetText(child) == text) return child;
    }
    return nullptr;
}

// Finds controls that have no telling text or id by position, counted from 0 in the order of
// Children, nested ones included. An index past the end gives null.
HWND ControlAt(HWND parent, size_t index) {
    RequireWindow(parent, "ControlAt");
    std::vector<HWND> children = Children(parent);
    return index < children.size() ? children[index] : nullptr;
}

void Click(HWND button) {
    RequireWindow(button, "Click");
    HWND parent = GetParent(button);
    // Tells the parent that the button was clicked, without touching the button itself. It is
    // posted so that the call returns at once: a handler that opens a modal dialog would block a
    // sent message until the time limit. The id is given as 0, so the parent has to recognize the
    // button by the handle in lParam.
    if (!PostMessageA(parent, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(button))) {
        DWORD error = GetLastError();
        Fail("PostMessage WM_COMMAND to " + HexHandle(parent), error);
    }
}

void SetText(HWND control, const std::string& text) {
    RequireWindow(control, "SetText");
    if (!Send(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), "WM_SETTEXT"))
        throw Error("the control " + HexHandle(control) + " refused WM_SETTEXT");
}

void ToggleCheck(HWND checkBox) {
    RequireWindow(checkBox, "ToggleCheck");
    // BM_CLICK makes the box behave as if the user had clicked it, so its state changes and the
    // parent is notified; setting the check state directly would skip the notification. Being
    // sent, it has been handled when this returns.
    Send(checkBox, BM_CLICK, 0, 0, "BM_CLICK");
}

int GetCheck(HWND checkBox) {
    RequireWindow(checkBox, "GetCheck");
    return static_cast<int>(Send(checkBox, BM_GETCHECK, 0, 0, "BM_GETCHECK"));
}

// ================================================================ message boxes

const char* IconKindName(IconKind kind) {
    // There is no default case, so a compiler can warn when a new kind is added without a name.
    switch (kind) {
    case IconKind::None: return "none";
    case IconKind::Error: return "error";
    case IconKind::Question: return "question";
    case IconKind::Warning: return "warning";
    case IconKind::Information: return "information";
    case IconKind::Unknown: break;
    }
    return "unknown";
}

// Looks for the caption in any process and accepts any dialog of that class. Use
// WaitForMessageBoxOf when the owner or the kind of dialog matters.
HWND WaitForMessageBox(const char* caption, DWORD timeoutMs) {
    return WaitForWindow(kMessageBoxClass, caption, timeoutMs);
}

HWND WaitForMessageBoxOf(DWORD processId, DWORD timeoutMs) {
    // Other dialogs are "#32770" too; only a message box has the text static.
    HWND box = PollForWindow(timeoutMs, [&] {
        return FindTopLevel([&](HWND w) {
            return OwnerProcessId(w) == processId && SameClass(w, kMessageBoxClass) &&
                   GetDlgItem(w, kMessageBoxTextId) != nullptr;
        });
    });
    if (!box)
        throw Error("no message box of process " + std::to_string(processId) + " within " +
                    std::to_string(timeoutMs) + " ms");
    return box;
}

MessageBoxInfo ReadMessageBox(HWND box) {
    RequireWindow(box, "ReadMessageBox");
    MessageBoxInfo info;
    info.hwnd = box;
    info.processId = OwnerProcessId(box);
    info.caption = GetText(box);
    HWND text = GetDlgItem(box, kMessageBoxTextId);
    // Other dialogs share the window class, so the missing text control is what exposes a wrong
    // handle here.
    if (!text) throw Error("window " + HexHandle(box) + " is not a message box: it has no text static");
    info.text = GetText(text);
    info.owner = GetWindow(box, GW_OWNER);
    for (HWND child : Children(box)) {
        // Hidden buttons are left out so that the list shows what a user could press. It holds
        // control ids such as IDOK, in child order.
        if (SameClass(child, "Button") && IsWindowVisible(child)) info.buttons.push_back(GetDlgCtrlID(child));
    }
    info.icon = ReadMessageBoxIcon(box);
    return info;
}

// The icon is identified inside the program's process by the hook, and its answer is translated
// into the bench's own enumeration. An icon that the hook sees but cannot classify becomes
// Unknown, while None means that there is no icon.
IconKind ReadMessageBoxIcon(HWND box) {
    switch (AskInsideProcess(box, hook::Request::Icon)->icon) {
    case hook::Icon::None: return IconKind::None;
    case hook::Icon::Error: return IconKind::Error;
    case hook::Icon::Question: return IconKind::Question;
    case hook::Icon::Warning: return IconKind::Warning;
    case hook::Icon::Information: return IconKind::Information;
    case hook::Icon::Other: break;
    }
    return IconKind::Unknown;
}

void PressButton(HWND box, int buttonId, DWORD timeoutMs) {
    RequireWindow(box, "PressButton");
    // A message box ends on any button id it is sent, present or not: insist
    // on the button, or a test would pass against the wrong kind of box.
    HWND button = GetDlgItem(box, buttonId);
    if (!button || !IsWindowVisible(button))
        throw Error("the message box \"" + GetText(box) + "\" has no button " + std::to_string(buttonId));
    // Posted because handling it closes the box. The wait that follows makes sure the box is gone
    // on return, so a later search by caption cannot find the old one.
    if (!PostMessageA(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button))) {
        DWORD error = GetLastError();
        Fail("PostMessage WM_COMMAND to the message box", error);
    }
    if (!WaitForWindowGone(box, timeoutMs))
        throw Error("the message box is still open " + std::to_string(timeoutMs) + " ms after pressing " +
                    std::to_string(buttonId));
}

std::string AnswerMessageBox(const char* caption, int buttonId, DWORD timeoutMs) {
    HWND box = WaitForMessageBox(caption, timeoutMs);
    HWND text = GetDlgItem(box, kMessageBoxTextId);
    // The text has to be read before the button is pressed, as the window no longer exists
    // afterwards. A dialog without the text control gives an empty string.
    std::string shown = text ? GetText(text) : std::string();
    // The time limit starts afresh for closing, so with 5000 ms the whole call can take about 10
    // seconds.
    PressButton(box, buttonId, timeoutMs);
    return shown;
}

// ================================================================ registry

HKEY RootKeyFromName(const std::string& name) {
    struct Root {
        const char* shortName;
        const char* longName;
        HKEY key;
    };
    static const Root roots[] = {
        {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {"HKU", "HKEY_USERS", HKEY_USERS},
    };
    for (const Root& root : roots) {
        // Both spellings are accepted in any case: "hklm" and "HKEY_LOCAL_MACHINE" name the same
        // root.
        if (lstrcmpiA(name.c_str(), root.shortName) == 0 || lstrcmpiA(name.c_str(), root.longName) == 0)
            return root.key;
    }
    throw Error("unknown registry root \"" + name + "\"");
}

// A missing key and a missing value both give an empty optional. Every other status, denied access
// included, throws, so a test does not mistake an unreadable value for an absent one.
std::optional<RegValue> ReadRegValue(HKEY root, const std::string& path, const std::string& name) {
    RegKey key;
    LONG status = OpenKey(root, path, KEY_QUERY_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (status != ERROR_SUCCESS) Fail("RegOpenKeyEx " + path, status);
    RegValue value;
    DWORD size = 0;
    // Without a buffer the call only reports the type and the size in bytes.
    status = RegQueryValueExA(key.get(), name.c_str(), nullptr, &value.type, nullptr, &size);
    // The value can grow between the two calls; ask until it fits.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        // On ERROR_MORE_DATA the size has been updated to what is needed now. If 10 bytes were
        // measured and the value then grew to 14, the second round uses 14.
        value.data.resize(size);
        status = RegQueryValueExA(key.get(), name.c_str(), nullptr, &value.type, value.data.data(), &size);
        if (status == ERROR_SUCCESS) {
            // The value may also have shrunk since it was measured, so the buffer is cut to the
            // number of bytes actually delivered.
            value.data.resize(size);
            return value;
        }
    }
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    Fail("RegQueryValueEx " + path + " " + name, status);
}

std::optional<std::string> ReadRegString(HKEY root, const std::string& path, const std::string& name) {
    std::optional<RegValue> value = ReadRegValue(root, path, name);
    if (!value) return std::nullopt;
    if (value->type != REG_SZ && value->type != REG_EXPAND_SZ)
        throw Error(path + " " + name + " is not a string (type " + std::to_string(value->type) + ")");
    // Environment variables in a REG_EXPAND_SZ value stay as written; nothing is expanded here.
    std::string text(value->data.begin(), value->data.end());
    // Registry strings are usually stored with their terminating null, but need not be. Trimming
    // makes the 4 bytes of "abc" plus null and the bare 3 bytes read the same.
    return Trim(text, '\0');
}

std::optional<DWORD> ReadRegDword(HKEY root, const std::string& path, const std::string& name) {
    std::optional<RegValue> value = ReadRegValue(root, path, name);
    if (!value) return std::nullopt;
    // The size is checked too, because the registry does not enforce that a value marked REG_DWORD
    // holds 4 bytes, and the copy below needs them.
    if (value->type != REG_DWORD || value->data.size() != sizeof(DWORD))
        throw Error(path + " " + name + " is not a DWORD (type " + std::to_string(value->type) + ")");
    DWORD number;
    std::memcpy(&number, value->data.data(), sizeof number);
    return number;
}

bool RegKeyExists(HKEY root, const std::string& path) {
    LONG status = TryOpenRegKey(root, path, KEY_QUERY_VALUE);
    // Only a missing key counts as absent. A key that exists but may not be opened throws, so the
    // two are not confused.
    if (status == ERROR_FILE_NOT_FOUND) return false;
    if (status != ERROR_SUCCESS) Fail("RegOpenKeyEx " + path, status);
    return true;
}

// Gives the plain status of opening the key with the chosen access, for tests that expect a
// particular refusal. The key itself is closed again on return.
LONG TryOpenRegKey(HKEY root, const std::string& path, REGSAM access) {
    RegKey key;
    return OpenKey(root, path, access, &key);
}

void WriteRegString(HKEY root, const std::string& path, const std::string& name, const std::string& value) {
    // The stored size includes the terminating null, as the registry expects of strings: "abc" is
    // written as 4 bytes.
    WriteValue(root, path, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void WriteRegExpandString(HKEY root, const std::string& path, const std::string& name, const std::string& value) {
    WriteValue(root, path, name, REG_EXPAND_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void WriteRegDword(HKEY root, const std::string& path, const std::string& name, DWORD value) {
    WriteValue(root, path, name, REG_DWORD, &value, sizeof value);
}

// False means that there was nothing to delete, whether the key or just the value was missing, so
// it can serve as cleanup without a check beforehand.
bool DeleteRegValue(HKEY root, const std::string& path, const std::string& name) {
    RegKey key;
    LONG status = OpenKey(root, path, KEY_SET_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND) return false;
    if (status != ERROR_SUCCESS) Fail("RegOpenKeyEx " + path, status);
    status = RegDeleteValueA(key.get(), name.c_str());
    if (status == ERROR_FILE_NOT_FOUND) return false;
    if (status != ERROR_SUCCESS) Fail("RegDeleteValue " + path + " " + name, status);
    return true;
}

bool DeleteRegKey(HKEY root, const std::string& path) {
    if (!RegKeyExists(root, path)) return false;
    // Removes the key itself with all its values and subkeys.
    LONG status = RegDeleteTreeA(root, path.c_str());
    if (status != ERROR_SUCCESS) Fail("RegDeleteTree " + path, status);
    return true;
}

void DenyFullAccess(HKEY root, const std::string& path) {
    RegKey key;
    // Asks only for the rights to read the security information and to change the access list, not
    // for access to values.
    LONG status = OpenKey(root, path, WRITE_DAC | READ_CONTROL, &key);
    if (status != ERROR_SUCCESS) Fail("RegOpenKeyEx(WRITE_DAC) " + path, status);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kDenyFullAccessSddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        DWORD error = GetLastError();
        Fail("ConvertStringSecurityDescriptorToSecurityDescriptor", error);
    }
    // Only the access list is replaced; the flag leaves the owner and group in the descriptor
    // unused.
    status = RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor);
    // Freed before the status is checked, as Fail throws and the descriptor would otherwise be
    // leaked.
    LocalFree(descriptor);
    if (status != ERROR_SUCCESS) Fail("RegSetKeySecurity " + path, status);
}

// ================================================================ shortcuts

Shortcut ReadShortcut(const std::string& lnkPath) {
    // Must outlive every COM pointer used below. Those live inside ReadShortcutFields and are
    // released when it returns, before COM is shut down here.
    ComApartment com;
    Shortcut shortcut;
    shortcut.ansi = ReadShortcutFields<IShellLinkA, char, std::string>(IID_IShellLinkA, lnkPath, "IShellLinkA");
    shortcut.wide = ReadShortcutFields<IShellLinkW, wchar_t, std::wstring>(IID_IShellLinkW, lnkPath, "IShellLinkW");
    shortcut.showCommand = ReadShortcutShowCommand(lnkPath);
    return shortcut;
}

// Takes the value from the file's bytes and not from the shell's COM interface, so it shows what
// is stored, and works without COM.
int ReadShortcutShowCommand(const std::string& lnkPath) {
    UniqueHandle file(CreateFileA(lnkPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        DWORD error = GetLastError();
        Fail("CreateFile " + lnkPath, error);
    }
    // The shell link header: HeaderSize (0x4C) first, ShowCommand at 0x3C.
    BYTE header[0x4C];
    DWORD read = 0;
    if (!ReadFile(file.get(), header, sizeof header, &read, nullptr)) {
        DWORD error = GetLastError();
        Fail("ReadFile " + lnkPath, error);
    }
    // Assembles four bytes with the lowest first, the order used in the file: 4C 00 00 00 gives
    // 0x4C, which is 76.
    auto little = [&](size_t offset) {
        return static_cast<DWORD>(header[offset]) | static_cast<DWORD>(header[offset + 1]) << 8 |
               static_cast<DWORD>(header[offset + 2]) << 16 | static_cast<DWORD>(header[offset + 3]) << 24;
    };
    // The byte count is tested first, so a short file is refused before any header byte that was
    // not read is looked at.
    if (read != sizeof header || little(0) != sizeof header) throw Error(lnkPath + " has no shell link header");
    return static_cast<int>(little(0x3C));
}

// ================================================================ screenshots

void SaveScreenshot(const std::string& bmpPath) {
    // Covers all monitors. Left and top can be negative when a monitor lies left of or above the
    // primary one, so they serve as the source position of the copy while the bitmap starts at
    // 0,0.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);

    ScreenDc screen;
    if (!screen.get()) throw Error("GetDC(NULL) gave no screen device context");
    MemoryDc memory(screen.get());
    GdiBitmap bitmap(CreateCompatibleBitmap(screen.get(), width, height));
    if (!memory.get() || !bitmap.get()) throw Error("no memory for a " + std::to_string(width) + "x" +
                                                    std::to_string(height) + " screenshot");
    HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
    // CAPTUREBLT also takes in layered windows, which a plain copy may leave out.
    BOOL copied = BitBlt(memory.get(), 0, 0, width, height, screen.get(), left, top, SRCCOPY | CAPTUREBLT);
    // Saved right away, because the SelectObject call below could replace the error before the
    // result is checked.
    DWORD bltError = GetLastError();
    // GetDIBits wants the bitmap selected out of every device context.
    SelectObject(memory.get(), previous);
    if (!copied) Fail("BitBlt from the screen", bltError);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;  // positive: bottom-up rows, as BMP files store them
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // BMP rows are padded to a multiple of 4 bytes. For a width of 1366 that is 4098 bytes of
    // pixels, and (4098 + 3) & ~3 gives 4100.
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::vector<BYTE> pixels(static_cast<size_t>(stride) * height);
    // With 24 bits per pixel there is no colour table, so the bare header is enough where a
    // BITMAPINFO is expected. Fewer rows than asked for count as a failure.
    if (GetDIBits(memory.get(), bitmap.get(), 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
                  DIB_RGB_COLORS) != height) {
        DWORD error = GetLastError();
        Fail("GetDIBits", error);
    }

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    // Pixels start right after the two headers, at 14 + 40 = 54. A 1366x768 screen has 4100 * 768
    // = 3148800 bytes of pixels, so the file size is 3148854.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    info.biSizeImage = static_cast<DWORD>(pixels.size());

    UniqueHandle out(CreateFileA(bmpPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
    if (!out) {
        DWORD error = GetLastError();
        Fail("CreateFile " + bmpPath, error);
    }
    // The order of the three writes is the file layout: file header, bitmap header, then the
    // pixels at the offset stated above.
    WriteAll(out.get(), &file, sizeof file, bmpPath);
    WriteAll(out.get(), &info, sizeof info, bmpPath);
    WriteAll(out.get(), pixels.data(), static_cast<DWORD>(pixels.size()), bmpPath);
}

std::string SaveScreenshotAs(const std::string& name) {
    std::string path = ScreenDir() + "\\" + name;
    // Appends the extension unless it is there in any case: "login" becomes "login.bmp", while
    // "login.BMP" stays. The size test keeps the subtraction from running below zero.
    if (path.size() < 4 || lstrcmpiA(path.c_str() + path.size() - 4, ".bmp") != 0) path += ".bmp";
    SaveScreenshot(path);
    return path;
}

namespace {

// Reads `size` bytes of another process at `address`; throws when it cannot.
std::string ReadRemote(HANDLE process, ULONG_PTR address, size_t size) {
    std::string bytes(size, '\0');
    SIZE_T read = 0;
    // A partial read is refused as well, so callers can rely on having all the bytes they asked
    // for.
    if (!ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address), bytes.data(), size, &read) || read != size) {
        throw Error("cannot read the memory of the program under test");
    }
    return bytes;
}

// Reads a value at a byte offset after checking that all of it lies inside the data. A 4-byte read
// at offset 14 of 16 bytes throws, as 18 exceeds 16. Copying avoids any need for alignment.
template <class T> T At(const std::string& bytes, size_t offset) {
    if (offset + sizeof(T) > bytes.size()) throw Error("resource data out of bounds");
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Checks for the "MZ" mark that starts an executable image. An unreadable address gives false and
// not an error, so that MainImageBase can go on to its next candidate.
bool IsImageAt(HANDLE process, ULONG_PTR base) {
    if (base == 0) return false;
    char mark[2] = {};
    SIZE_T read = 0;
    return ReadProcessMemory(process, reinterpret_cast<LPCVOID>(base), mark, sizeof mark, &read) && read == 2 &&
           mark[0] == 'M' && mark[1] == 'Z';
}

// Where the program's own image lies: the window's instance handle, or else
// the image base recorded in the process environment block (the 32-bit one
// for a 32-bit program run by a 64-bit Windows).
ULONG_PTR MainImageBase(HANDLE process, HWND window) {
    using Query = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    std::vector<ULONG_PTR> candidates = {static_cast<ULONG_PTR>(GetWindowLongPtrA(window, GWLP_HINSTANCE))};
    ULONG_PTR peb32 = 0;
    // Fills in the address of the 32-bit environment block, or 0 when the target is not a 32-bit
    // program on 64-bit Windows. The image base lies 8 bytes into that block and is 4 bytes wide.
    if (query != nullptr && query(process, 26 /* ProcessWow64Information */, &peb32, sizeof peb32, nullptr) == 0 &&
        peb32 != 0) {
        DWORD imageBase = 0;
        SIZE_T read = 0;
        if (ReadProcessMemory(process, reinterpret_cast<LPCVOID>(peb32 + 8), &imageBase, sizeof imageBase, &read)) {
            candidates.push_back(imageBase);
        }
    }
    // Six pointer-sized fields match the size of the structure, which the query insists on.
    ULONG_PTR basic[6] = {};  // PROCESS_BASIC_INFORMATION: the PEB address is its second field
    if (query != nullptr && query(process, 0 /* ProcessBasicInformation */, basic, sizeof basic, nullptr) == 0) {
        ULONG_PTR imageBase = 0;
        SIZE_T read = 0;
        // The image base is the third pointer-sized slot of the block, so the offset is 16 in a
        // 64-bit build and 8 in a 32-bit one.
        if (ReadProcessMemory(process, reinterpret_cast<LPCVOID>(basic[1] + 2 * sizeof(ULONG_PTR)), &imageBase,
                              sizeof imageBase, &read)) {
            candidates.push_back(imageBase);
        }
    }
    std::string tried;
    // The first candidate that starts with the mark wins, so the order of the list is the order of
    // preference.
    for (ULONG_PTR base : candidates) {
        if (IsImageAt(process, base)) return base;
        tried += " " + std::to_string(base);
    }
    throw Error("no PE image found for the window's program; tried" + tried);
}

// The entry of one resource directory level that matches an id or a name.
std::optional<DWORD> FindResourceEntry(const std::string& section, DWORD directory, LPCSTR key) {
    // A directory has a 16-byte header whose last two words count the entries with names and those
    // with ids. The 8-byte entries follow directly, so the second entry of the directory at 0 lies
    // at 16 + 8 = 24.
    WORD named = At<WORD>(section, directory + 12);
    WORD ids = At<WORD>(section, directory + 14);
    for (DWORD i = 0; i < static_cast<DWORD>(named) + ids; ++i) {
        DWORD entry = directory + 16 + i * 8;
        DWORD name = At<DWORD>(section, entry);
        DWORD target = At<DWORD>(section, entry + 4);
        bool matches = false;
        if (IS_INTRESOURCE(key)) {
            // With the high bit clear, the field is a numeric id. RT_VERSION, for example, is the
            // number 16 passed as a pointer and matches an entry holding 16.
            matches = !(name & 0x80000000u) && name == static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(key));
        } else if (name & 0x80000000u) {
            // With the high bit set, the remaining bits are the offset of a name: a 16-bit length
            // and then that many UTF-16 units, without a terminating null.
            DWORD text = name & 0x7FFFFFFFu;
            WORD length = At<WORD>(section, text);
            std::string ascii;
            for (WORD c = 0; c < length; ++c) ascii += static_cast<char>(At<WORD>(section, text + 2 + c * 2));
            matches = _stricmp(ascii.c_str(), key) == 0;
        }
        // Returned with its high bit intact, because the caller needs it: set means another
        // directory level, clear means a data entry.
        if (matches) return target;
    }
    return std::nullopt;
}

}  // namespace

// Walks the resource tree of the image as it is loaded in the program's memory, so addresses are
// simply base plus relative address and no section table is needed. A resource that is not there
// gives an empty optional; unreadable or malformed data throws.
std::optional<std::string> ReadRunningModuleResource(HWND window, LPCSTR type, LPCSTR name) {
    // Only read access: a Process would end the program when it goes.
    std::unique_ptr<void, decltype(&CloseHandle)> opened(
        OpenProcess(PROCESS_VM_READ | PROCESS_QUERY_INFORMATION, FALSE, OwnerProcessId(window)), &CloseHandle);
    if (!opened) throw Error("cannot open the program under test for reading");
    HANDLE handle = opened.get();
    ULONG_PTR base = MainImageBase(handle, window);
    std::string dos = ReadRemote(handle, base, 0x40);
    // The field at 0x3C of the DOS header holds the offset of the PE headers from the image base.
    ULONG_PTR headers = base + At<DWORD>(dos, 0x3C);
    // 24 bytes are the signature (4) and the file header (20); 240 is the size of the 64-bit
    // optional header. The 32-bit one is 16 bytes shorter and so is covered as well.
    std::string nt = ReadRemote(handle, headers, 24 + 240);
    if (nt.compare(0, 4, std::string("PE\0\0", 4)) != 0) throw Error("no PE signature");
    WORD magic = At<WORD>(nt, 24);
    // The resource directory entry: third data directory of the optional header.
    size_t directories = 24 + (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC ? 112 : 96);
    // Each directory entry has 8 bytes and the resource entry has index 2, so it lies at 24 + 112
    // + 16 = 152 in a 64-bit image and at 24 + 96 + 16 = 136 in a 32-bit one.
    DWORD rva = At<DWORD>(nt, directories + 8 * IMAGE_DIRECTORY_ENTRY_RESOURCE);
    DWORD size = At<DWORD>(nt, directories + 8 * IMAGE_DIRECTORY_ENTRY_RESOURCE + 4);
    if (rva == 0 || size == 0) return std::nullopt;
    // Read in one piece, because offsets inside the tree count from the start of this block. At
    // then checks each of them against its size.
    std::string section = ReadRemote(handle, base + rva, size);

    // The tree has three levels: type, name, language. The first two must lead to a further
    // directory, which the high bit tested after each search confirms.
    std::optional<DWORD> level = FindResourceEntry(section, 0, type);
    if (!level || !(*level & 0x80000000u)) return std::nullopt;
    level = FindResourceEntry(section, *level & 0x7FFFFFFFu, name);
    if (!level || !(*level & 0x80000000u)) return std::nullopt;
    DWORD languages = *level & 0x7FFFFFFFu;
    if (At<WORD>(section, languages + 12) + At<WORD>(section, languages + 14) == 0) return std::nullopt;
    // The first entry starts after the 16-byte header, and its target is 4 bytes into it.
    DWORD data = At<DWORD>(section, languages + 16 + 4);  // the first language
    if (data & 0x80000000u) return std::nullopt;
    // Unlike the offsets so far, this address counts from the image base, so the content is read
    // from the process again and not cut out of `section`.
    DWORD dataRva = At<DWORD>(section, data);
    DWORD dataSize = At<DWORD>(section, data + 4);
    return ReadRemote(handle, base + dataRva, dataSize);
}

// Reads the colour from the screen, not from the window, so the window has to be visible and
// uncovered at that point. A point outside the screen gives CLR_INVALID.
COLORREF ClientPixel(HWND window, int x, int y) {
    POINT point{x, y};
    ClientToScreen(window, &point);
    HDC screen = GetDC(nullptr);
    COLORREF colour = GetPixel(screen, point.x, point.y);
    ReleaseDC(nullptr, screen);
    return colour;
}

}  // namespace bench
