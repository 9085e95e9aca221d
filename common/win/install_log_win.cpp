#include "common/win/install_log_win.h"

#include <windows.h>

#include "common/command_line.h"
#include "common/texts.h"
#include "common/win/file_handle.h"
#include "common/win/file_ops.h"
#include "common/win/wide_text.h"

namespace {

class FileSource final : public ByteSource {
public:
    explicit FileSource(HANDLE file) : file_(file) {}
    bool Read(char* buffer, std::size_t capacity, std::size_t* received) override {
        DWORD got = 0;
        BOOL ok = ReadFile(file_, buffer, static_cast<DWORD>(capacity), &got, nullptr);
        *received = got;
        return ok != FALSE;
    }

private:
    HANDLE file_;
};

bool FindFolder(LogFolder where, char (&folder)[PathCapacity]) {
    const char* commandLine = ProgramCommandLine();
    if (where == LogFolder::FirstArgumentOrProgramFolder && CountArguments(commandLine) >= 1) {
        static char argument[MaxArgumentLength + 1];
        GetArgument(commandLine, 1, argument);
        return CopyText(folder, argument) && AppendBackslash(folder);
    }
    if (!OwnProgramFile(folder)) return false;
    folder[FolderPartLength(folder)] = '\0';
    return AppendBackslash(folder);
}

bool ReadLogIn(const char* folder, BaseFolderLookup findBaseFolder, InstallLog& log, OpenedLogCheck check,
               LoadFailure* failure = nullptr) {
    if (failure != nullptr) *failure = LoadFailure{};
    char path[PathCapacity];
    if (!CopyText(path, folder) || !AppendText(path, texts::LogFileName)) return false;

    FileHandle file(OpenByName(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!file.IsValid() || (check != nullptr && !check(file.Get()))) return false;
    FileSource source(file.Get());
    if (!ReadInstallLog(source, findBaseFolder, log, failure)) return false;
    ConvertLogToUtf8(log);
    return true;
}

}  // namespace

bool LoadInstallLogFrom(LogFolder where, BaseFolderLookup findBaseFolder, char (&folder)[PathCapacity],
                        InstallLog& log, OpenedLogCheck check, LoadFailure* failure) {
    if (failure != nullptr) *failure = LoadFailure{};
    return FindFolder(where, folder) && ReadLogIn(folder, findBaseFolder, log, check, failure);
}

bool LoadInstallLogFromBytes(LogFolder where, BaseFolderLookup findBaseFolder, char (&folder)[PathCapacity],
                             InstallLog& log, const unsigned char* bytes, std::size_t size, LoadFailure* failure) {
    if (failure != nullptr) *failure = LoadFailure{};
    if (!FindFolder(where, folder)) return false;
    MemorySource source(reinterpret_cast<const char*>(bytes), size);
    if (!ReadInstallLog(source, findBaseFolder, log, failure)) return false;
    ConvertLogToUtf8(log);
    return true;
}

bool LoadInstallLogIn(const char* folder, InstallLog& log) {
    return ReadLogIn(folder, nullptr, log, nullptr);
}

bool LoadInstallLogFile(const wchar_t* path, InstallLog& log) {
    FileHandle file(OpenByName(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!file.IsValid()) return false;
    FileSource source(file.Get());
    if (!ReadInstallLog(source, nullptr, log, nullptr)) return false;
    ConvertLogToUtf8(log);
    return true;
}
