// processes.cpp - see processes.h.
#include "processes.h"

#include "failure.h"
#include "owners.h"
#include "window_search.h"

#include <utility>
#include <vector>

namespace bench {

namespace {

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
        startup.hStdError = output;
        inherit = TRUE;
    }
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    // Wine now and then refuses to start a process with ERROR_INTERNAL_ERROR
    // while the machine is loaded, before the program runs at all: that
    // says nothing about the program, so the start is tried again.
    const char* folder = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, inherit, 0, nullptr, folder, &startup, info)) break;
        DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 3) Fail("CreateProcess \"" + commandLine + "\"", error);
        Sleep(200);
    }
    CloseHandle(info->hThread);
}

}  // namespace

Process Process::Start(const std::string& commandLine, const std::string& workingDirectory) {
    PROCESS_INFORMATION info{};
    StartProcess(commandLine, workingDirectory, nullptr, &info);
    return Process(info.hProcess, info.dwProcessId);
}

Process Process::StartWithOutput(const std::string& commandLine, const std::string& workingDirectory,
                                 const std::string& outputFile) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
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

Process::Process(Process&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), id_(std::exchange(other.id_, 0)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

Process::~Process() { Close(); }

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

bool Process::IsRunning() const { return handle_ && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT; }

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
        process.Kill();
        throw Error("\"" + commandLine + "\" did not end within " + std::to_string(timeoutMs) + " ms");
    }
    return process.ExitCode();
}

}  // namespace bench
