/*
 * Prepares files, folders and links for tests that drive a program from outside, runs such
 * programs and examines their windows. Log texts are built in memory and written as raw bytes, so
 * tests control every byte the program reads. Helpers that cannot do their work mostly throw
 * bench::Error, while the queries answer a missing folder or key with false, zero or an empty
 * list. The Expect helpers and MakeLink report through gtest instead and so belong inside a
 * running test. Nothing is kept between calls.
 */
#include "wine_fixture.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace fixture {

// Lines "A" and "B" give "A\r\nB\r\n\r\n"; an empty list gives a single "\r\n".
std::string LogText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text + "\r\n";
}

// The count line is taken from the entries, so it cannot disagree with the pairs after it: two
// entries give "2" followed by four lines, eleven in all before the closing empty one.
std::string GoodLog(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& folderLine) {
    std::vector<std::string> lines = {"QUORVEL Kestrow 2.0 - Install.log", "Nicht ver\xE4ndern, nicht l\xF6schen!",
                                      "Sample Editor 3", folderLine, "Sample Editor", "",
                                      std::to_string(entries.size())};
    for (const auto& entry : entries) {
        lines.push_back(entry.first);
        lines.push_back(entry.second);
    }
    return LogText(lines);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    // CREATE_ALWAYS replaces an earlier file, so a test may write the same path again.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw bench::Error("cannot create " + path);
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // Checked after the handle is closed, so that throwing leaks nothing. A short write counts as
    // a failure too.
    if (!ok || written != bytes.size()) throw bench::Error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
    // Sharing for writing lets a file be read while another program still has it open for writing,
    // as long as that program shares it.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw bench::Error("cannot open " + path);
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

void MakeFolder(const std::string& path) {
    // Starts behind the drive's "C:\" and creates a folder at each backslash and at the end:
    // "C:\Apps\X" creates "C:\Apps" at 7 and the whole path at 9. Results are ignored because a
    // folder that already exists is no failure.
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    }
}

void CopyProgram(const std::string& name, const std::string& folder) {
    std::string from = bench::BinDir() + "\\" + name;
    std::string to = folder + "\\" + name;
    // FALSE lets the copy replace an existing file, so a folder can be prepared repeatedly.
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) throw bench::Error("cannot copy " + from + " to " + to);
}

// Polls until the process ends or shows its first message box, which is read, optionally
// photographed and closed. The exit code is collected in both cases. Only one box is handled; the
// process is expected to end after it.
Outcome RunUntilExit(const std::string& commandLine, const std::string& workingDirectory, const char* screenshot) {
    bench::Process process = bench::Process::Start(commandLine, workingDirectory);
    Outcome outcome;
    DWORD start = GetTickCount();
    while (process.IsRunning()) {
        HWND box = nullptr;
        // No box within 100 ms is reported as an exception, which here only means another turn.
        // This wait also sets the pace of the loop.
        try {
            box = bench::WaitForMessageBoxOf(process.Id(), 100);
        } catch (const bench::Error&) {
        }
        if (box != nullptr) {
            outcome.box = bench::ReadMessageBox(box);
            // The box is itself a visible window of the process, hence the 1 taken off: a box over
            // one main window gives 2 - 1 = 1.
            outcome.otherWindows = static_cast<int>(VisibleWindowsOf(process.Id()).size()) - 1;
            if (screenshot != nullptr) bench::SaveScreenshotAs(screenshot);
            if (outcome.box->buttons.empty()) throw bench::Error("message box without buttons");
            bench::PressButton(box, outcome.box->buttons.front());
            break;
        }
        // The unsigned difference stays right even when the tick count wraps to 0 between the two
        // readings.
        if (GetTickCount() - start > bench::kDefaultTimeoutMs) throw bench::Error("no end and no box: " + commandLine);
    }
    outcome.exitCode = process.WaitForExitCode();
    return outcome;
}

}  // namespace fixture

#include <shlobj.h>

namespace fixture {

namespace {

// Carries the question in and the answers out through the single context value that EnumWindows
// passes to its callback.
struct WindowSearch {
    DWORD ProcessId;
    bool VisibleOnly;
    std::vector<HWND> Found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->ProcessId && (!search->VisibleOnly || IsWindowVisible(window))) {
        search->Found.push_back(window);
    }
    // TRUE keeps the enumeration going, so all windows of the process are collected, not just the
    // first.
    return TRUE;
}

}  // namespace

std::vector<HWND> VisibleWindowsOf(DWORD processId) {
    WindowSearch search{processId, true, {}};
    // EnumWindows returns only after the last callback, so a search on the stack lives long
    // enough.
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::vector<HWND> WindowsOf(DWORD processId) {
    WindowSearch search{processId, false, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The message carries a bare pointer, which the dialog reads in its own address space; the path
// therefore has to be copied into that process first.
void ChooseFolderInBrowser(HWND dialog, const std::string& path) {
    DWORD processId = 0;
    GetWindowThreadProcessId(dialog, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process == nullptr) throw bench::Error("cannot open the browsing process");
    void* remote = VirtualAllocEx(process, nullptr, path.size() + 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    SIZE_T written = 0;
    bool ok = remote != nullptr && WriteProcessMemory(process, remote, path.c_str(), path.size() + 1, &written);
    // Sent, not posted, so the dialog has finished with the path before the memory is released
    // below. TRUE says that the value is a path and not an item list.
    if (ok) SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(remote));
    if (ok) bench::PressButton(dialog, IDOK);
    if (remote != nullptr) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    // Thrown only after the remote memory and the handle have been released.
    if (!ok) throw bench::Error("cannot pass the folder to the browsing process");
}

DWORD RegValueCount(HKEY root, const std::string& path) {
    HKEY key;
    // A key that exists without values also gives 0, so 0 alone does not tell the two apart.
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return values;
}

void ExpectControls(HWND window, const std::vector<ExpectedControl>& expected) {
    std::vector<bench::Control> controls = bench::ListControlsWithFonts(window);
    // Fatal, because the loop indexes both lists with the same counter.
    ASSERT_EQ(controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ExpectedControl& e = expected[i];
        const bench::Control& c = controls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + ": " + bench::DescribeControl(c));
        // Window class names do not depend on letter case, so neither does the comparison.
        EXPECT_STRCASEEQ(c.className.c_str(), e.ClassName);
        EXPECT_EQ(c.text, e.Text);
        EXPECT_EQ(c.id, 0);
        EXPECT_EQ(c.style & ~WS_VISIBLE, e.Style);
        EXPECT_TRUE(c.style & WS_VISIBLE);
        EXPECT_EQ(c.exStyle, e.ExStyle);
        EXPECT_EQ(c.rect.left, e.X);
        EXPECT_EQ(c.rect.top, e.Y);
        EXPECT_EQ(c.rect.right - c.rect.left, e.Width);
        EXPECT_EQ(c.rect.bottom - c.rect.top, e.Height);
        // Without this check, a font that could not be read would pass for a control without one.
        ASSERT_TRUE(c.fontRead);
        if (e.Face == nullptr) {
            EXPECT_FALSE(c.font.has_value());
        } else {
            ASSERT_TRUE(c.font.has_value());
            EXPECT_EQ(c.font->face, e.Face);
            EXPECT_EQ(c.font->height, e.FontHeight);
            EXPECT_EQ(c.font->weight, e.FontWeight);
        }
    }
}

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the folder bit alone would take a missing path
    // for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> NamesIn(const std::string& folder, const char* pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    // Adds a backslash only where one is needed: "C:\" gives "C:\*" and "C:\Apps" gives
    // "C:\Apps\*".
    HANDLE search = FindFirstFileA((folder + (folder.empty() || folder.back() == '\\' ? "" : "\\") + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // The order of a search depends on the file system; sorting lets tests compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

void ExpectProgressFrame(HWND progress, const char* title) {
    EXPECT_EQ(bench::ClassName(progress), "KestrowWndclass");
    EXPECT_EQ(bench::GetText(progress), title);
    RECT rect;
    GetWindowRect(progress, &rect);
    // On the test's 1024 x 768 display: (1024 - 520) / 2 and (768 - 360) / 2.
    EXPECT_EQ(rect.left, 252);
    EXPECT_EQ(rect.top, 204);
    EXPECT_EQ(rect.right - rect.left, 520);
    EXPECT_EQ(rect.bottom - rect.top, 360);
    // The completion message, owned by the window, disables it while it is up.
    const DWORD style = static_cast<DWORD>(GetWindowLongA(progress, GWL_STYLE));
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_TRUE(style & WS_DISABLED);
    // With the two states checked above and the system's own bit removed, the rest must match
    // exactly.
    EXPECT_EQ(style & ~WS_VISIBLE & ~WS_DISABLED & ~WS_CLIPSIBLINGS, 0x00C80000u);
    // The system adds the window edge to every captioned window.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(progress, GWL_EXSTYLE)) & ~WS_EX_WINDOWEDGE, 0u);
}

// Makes `link` a symbolic link to the folder or file `target`, as a user or
// another program could: Wine shows a link to a folder as a reparse point,
// and a link to a file as the file itself.
void MakeLink(const std::string& link, const std::string& target) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    // Only Wine's kernel32 exports this function, so a null pointer means another system.
    ASSERT_NE(unixName, nullptr) << "not running under Wine";
    auto toUnix = [&](const std::string& path) {
        std::wstring wide(path.begin(), path.end());
        char* name = unixName(wide.c_str());
        std::string result = name != nullptr ? name : "";
        // The name was allocated on the process heap for the caller, who frees it once it is
        // copied.
        HeapFree(GetProcessHeap(), 0, name);
        return result;
    };
    std::string folder = link.substr(0, link.find_last_of('\\'));
    // The link need not exist yet, so only its folder is translated and the last name is appended:
    // "C:\A\b" becomes the Unix path of "C:\A" plus "/b".
    std::string unixLink = toUnix(folder) + "/" + link.substr(folder.size() + 1);
    // Drive Z: is the Unix root. With -f and -n an existing link is replaced; without -n, a link
    // to a folder would be followed and the new one made inside it.
    std::string command = "Z:\\bin\\ln -sfn \"" + toUnix(target) + "\" \"" + unixLink + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << command;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A Unix process is not waited for through its handle: poll for the link.
    for (int i = 0; i < 1000 && GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(10);
    // The polling above gives up after 1000 turns of 10 ms, about ten seconds, so the link is
    // looked for once more to tell success from running out of time.
    ASSERT_NE(GetFileAttributesA(link.c_str()), INVALID_FILE_ATTRIBUTES) << "no link at " << link << ": " << command;
}

}  // namespace fixture
