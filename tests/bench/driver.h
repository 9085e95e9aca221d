// driver.h - the Windows-side test bench.
//
// The end-to-end tests run as Windows programs in the same Wine prefix and on
// the same X display as the program under test, and drive it from outside
// through the Windows API only: start it, find its windows, read and operate
// its controls, answer its message boxes, then check what it left behind in the
// registry, in shortcuts and on the screen.
//
// Texts are raw ANSI bytes (the programs are ANSI programs; the Wine code page
// here is 1252), never converted. Every failure throws bench::Error with what
// was attempted and the Windows error code.
#pragma once

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// Generous on purpose: a loaded machine can take seconds to show a window.
constexpr DWORD kDefaultTimeoutMs = 20000;

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------- paths

// Every Wine prefix maps "/" as drive Z:, so "/a/b" is "Z:\a\b".
std::string WindowsPathFromLinux(const std::string& linuxPath);
// The Linux path in an environment variable, as a Windows path; throws if unset.
std::string WindowsPathFromEnv(const char* variable);
std::string BuildDir();   // KESTROW_BUILD_DIR: the x86_64 build
std::string BinDir();     // its bin folder, where every exe and dll lands
std::string SourceDir();  // KESTROW_SOURCE_DIR
std::string ScreenDir();  // KESTROW_SCREEN_DIR: screenshots, made PNG after the run
std::string ExecutableDir();  // the folder of the running program
bool FileExists(const std::string& path);
// Quotes one argument so that the C runtime's command-line parser gives it back.
std::string QuoteArgument(const std::string& argument);

// ---------------------------------------------------------------- processes

// A started (or opened) process. Not copyable; a process still running when
// its Process is destroyed is killed, so a failing test leaves nothing behind.
class Process {
public:
    static constexpr UINT kKilledExitCode = 0xDEAD;

    // CreateProcessA; an empty working directory means the driver's own.
    static Process Start(const std::string& commandLine, const std::string& workingDirectory = {});
    // As Start, with standard output and error written to outputFile.
    static Process StartWithOutput(const std::string& commandLine, const std::string& workingDirectory,
                                   const std::string& outputFile);
    static Process Open(DWORD processId);
    static Process OfWindow(HWND window);

    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    DWORD Id() const { return id_; }
    HANDLE Handle() const { return handle_; }
    bool IsRunning() const;
    // True if the process ended within the timeout.
    bool WaitForExit(DWORD timeoutMs = kDefaultTimeoutMs) const;
    // GetExitCodeProcess; throws while the process is still running.
    DWORD ExitCode() const;
    // Waits, then gives the exit code; throws if the process did not end in time.
    DWORD WaitForExitCode(DWORD timeoutMs = kDefaultTimeoutMs) const;
    // TerminateProcess, then waits until it has ended.
    void Kill(UINT exitCode = kKilledExitCode);

private:
    Process(HANDLE handle, DWORD id) : handle_(handle), id_(id) {}
    void Close() noexcept;
    HANDLE handle_ = nullptr;
    DWORD id_ = 0;
};

// Starts a program, waits for it and gives its exit code; kills it and throws
// if it runs longer than the timeout.
DWORD Run(const std::string& commandLine, DWORD timeoutMs = kDefaultTimeoutMs,
          const std::string& workingDirectory = {});

// ---------------------------------------------------------------- windows
// A class or title given as nullptr matches any.

// A visible top-level window, or nullptr.
HWND FindVisibleWindow(const char* className, const char* title);
// Polls every 25 ms until the window exists and is visible; throws on timeout.
HWND WaitForWindow(const char* className, const char* title, DWORD timeoutMs = kDefaultTimeoutMs);
// The first visible top-level window of a process.
HWND WaitForProcessWindow(DWORD processId, const char* className, DWORD timeoutMs = kDefaultTimeoutMs);
// True if the window was destroyed within the timeout.
bool WaitForWindowGone(HWND window, DWORD timeoutMs = kDefaultTimeoutMs);

std::string ClassName(HWND window);
// WM_GETTEXT, which reaches the control itself (GetWindowTextA across
// processes answers nothing for an edit).
std::string GetText(HWND window);
DWORD OwnerProcessId(HWND window);

// ---------------------------------------------------------------- controls

struct Font {
    std::string face;  // lfFaceName
    LONG height = 0;   // lfHeight
    LONG weight = 0;   // lfWeight
};

struct Control {
    HWND hwnd = nullptr;
    int id = 0;  // GetDlgCtrlID
    std::string className;
    std::string text;  // raw ANSI bytes
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};  // in the client coordinates of the window that was listed
    bool fontRead = false;     // only ListControlsWithFonts reads fonts
    std::optional<Font> font;  // empty when WM_GETFONT gives 0 (the system font)
};

// Every descendant in EnumChildWindows order, which is creation order.
std::vector<Control> ListControls(HWND parent);
// As ListControls, with each control's font read inside the owning process
// through bench_fonthook.dll.
std::vector<Control> ListControlsWithFonts(HWND parent);
// "MS Sans Serif, 8, 700", "no font", or "font not read".
std::string DescribeFont(const Control& control);
// One line: class, quoted text, style, exstyle, rectangle, font.
std::string DescribeControl(const Control& control);

// A control by class (case-insensitive, as Windows compares class names) and
// exact text; nullptr if there is none.
HWND FindControl(HWND parent, const char* className, const std::string& text);
// The control at an index in ListControls order; nullptr past the end.
HWND ControlAt(HWND parent, size_t index);

// Our programs give every control id 0 and act on WM_COMMAND only when wParam
// is exactly 0, so a click is posted to the parent as WM_COMMAND(0, BN_CLICKED)
// with the button's handle. Posted, so a click that opens a modal box does not
// block the driver.
void Click(HWND button);
void SetText(HWND control, const std::string& text);
// BM_CLICK, sent: the check box toggles and notifies its parent.
void ToggleCheck(HWND checkBox);
// BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
int GetCheck(HWND checkBox);

// ---------------------------------------------------------------- message boxes

enum class IconKind { None, Error, Question, Warning, Information, Unknown };
const char* IconKindName(IconKind kind);

struct MessageBoxInfo {
    HWND hwnd = nullptr;
    DWORD processId = 0;
    std::string caption;
    std::string text;      // the static with id 0xFFFF
    HWND owner = nullptr;  // GetWindow(GW_OWNER)
    std::vector<int> buttons;  // ids of the visible buttons (IDOK, IDYES, ...) in creation order
    IconKind icon = IconKind::Unknown;
};

// A message box (top-level "#32770") by exact caption.
HWND WaitForMessageBox(const char* caption, DWORD timeoutMs = kDefaultTimeoutMs);
// The first message box of a process, whatever its caption.
HWND WaitForMessageBoxOf(DWORD processId, DWORD timeoutMs = kDefaultTimeoutMs);
MessageBoxInfo ReadMessageBox(HWND box);
// The icon handle is compared with the system icons inside the owning
// process, where both handles mean something.
IconKind ReadMessageBoxIcon(HWND box);
// Presses the button with this id (IDYES, IDNO, IDOK, ...) and waits until the
// box is gone. Throws if the box has no such button or does not close.
void PressButton(HWND box, int buttonId, DWORD timeoutMs = kDefaultTimeoutMs);
// Waits for the box by caption, presses the button and gives the box's text.
std::string AnswerMessageBox(const char* caption, int buttonId, DWORD timeoutMs = kDefaultTimeoutMs);

// ---------------------------------------------------------------- registry

struct RegValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;  // exactly as stored, terminating NULs included
};

// "HKLM", "HKCU", "HKCR", "HKU" (or the long names); throws otherwise.
HKEY RootKeyFromName(const std::string& name);

// nullopt if the key or the value does not exist.
std::optional<RegValue> ReadRegValue(HKEY root, const std::string& path, const std::string& name);
// A REG_SZ or REG_EXPAND_SZ value (unexpanded) without its terminating NUL;
// throws for any other type.
std::optional<std::string> ReadRegString(HKEY root, const std::string& path, const std::string& name);
// A REG_DWORD value; throws for any other type.
std::optional<DWORD> ReadRegDword(HKEY root, const std::string& path, const std::string& name);
bool RegKeyExists(HKEY root, const std::string& path);
// The status of RegOpenKeyExA with this access: ERROR_SUCCESS, ERROR_ACCESS_DENIED, ...
LONG TryOpenRegKey(HKEY root, const std::string& path, REGSAM access);

// Test setup. Writers create the key as needed.
void WriteRegString(HKEY root, const std::string& path, const std::string& name, const std::string& value);
void WriteRegExpandString(HKEY root, const std::string& path, const std::string& name, const std::string& value);
void WriteRegDword(HKEY root, const std::string& path, const std::string& name, DWORD value);
// False if there was nothing to delete.
bool DeleteRegValue(HKEY root, const std::string& path, const std::string& name);
// The key with all its subkeys; false if there was nothing to delete.
bool DeleteRegKey(HKEY root, const std::string& path);
// Grants read access to everyone and full access to nobody on the key itself,
// so that KEY_ALL_ACCESS opens fail with ERROR_ACCESS_DENIED even for an
// administrator (which every Wine program is). Wine keeps this descriptor only
// while its server runs: set it in the same run as the program under test.
void DenyFullAccess(HKEY root, const std::string& path);
constexpr char kDenyFullAccessSddl[] = "D:P(A;;KR;;;WD)(A;;KR;;;BA)(A;CIIO;KA;;;BA)(A;CIIO;KA;;;SY)(A;CIIO;GR;;;BU)";

// ---------------------------------------------------------------- shortcuts

template <class String>
struct ShortcutFields {
    String path;     // GetPath(0)
    String rawPath;  // GetPath(SLGP_RAWPATH)
    String arguments;
    String workingDirectory;
    String description;
    String iconPath;
    int iconIndex = 0;
};

struct Shortcut {
    ShortcutFields<std::string> ansi;   // through IShellLinkA
    ShortcutFields<std::wstring> wide;  // through IShellLinkW
    // From the file header: Wine 8.0's GetShowCmd answers 1 after Load
    // whatever was saved.
    int showCommand = 0;
};

// Loads a .lnk file through CLSID_ShellLink and IPersistFile.
Shortcut ReadShortcut(const std::string& lnkPath);
// The 4-byte little-endian show command at offset 0x3C of a .lnk file.
int ReadShortcutShowCommand(const std::string& lnkPath);

// ---------------------------------------------------------------- resources

// A resource of the module that created a window, read from the running
// program's memory (its image, as the loader mapped it): `type` and `name` as
// for FindResource (MAKEINTRESOURCE ids or names). Works for 32-bit and 64-bit
// programs alike. nullopt when the module has no such resource.
std::optional<std::string> ReadRunningModuleResource(HWND window, LPCSTR type, LPCSTR name);

// ---------------------------------------------------------------- screenshots

// The whole screen, every process's windows included, as a 24-bit BMP.
void SaveScreenshot(const std::string& bmpPath);
// The colour on the screen at a point of a window's client area.
COLORREF ClientPixel(HWND window, int x, int y);
// Into ScreenDir() as NAME.bmp (the harness turns it into NAME.png); gives the path.
std::string SaveScreenshotAs(const std::string& name);

}  // namespace bench
