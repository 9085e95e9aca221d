// What is written into DIR, each checked as an install checks it (the whole
// payload against the stamp, Install.log against it and the log's files
// against the log, each file's size and SHA-256 as it is written):
//  - every file of the payload under its listed name, Install.log and the
//    uninstaller among them;
//  - a setup.exe that installs from that folder: this program's own bytes up
//    to the payload, followed by a stamp of the first format version with the
//    same texts and digests. It is unsigned: the security directory is
//    cleared, as the signature covered the payload that is gone. It checks
//    the folder's files against the same digests, so a folder someone
//    changed is still refused.
// DIR is made when missing; one that exists and holds anything is refused.
// A failure deletes what the extraction wrote.
#include "installer/extract.h"

#include <windows.h>

#include <cstring>

#include "common/command_line.h"
#include "common/exit_codes.h"
#include "common/paths.h"
#include "common/stamp.h"
#include "common/text_encoding.h"
#include "common/texts.h"
#include "common/win/fatal.h"
#include "common/win/file_ops.h"
#include "common/win/transcript.h"
#include "installer/installer_state.h"
#include "installer/own_payload.h"
#include "installer/own_stamp.h"

namespace {

constexpr std::size_t ExtractPathCapacity = 2 * PathCapacity;
// "C:\" and "\\server\share\" are never made: at most this many levels are.
constexpr unsigned MaxLevels = 64;

char Folder[ExtractPathCapacity];  // with its final backslash
unsigned LevelsMade;
std::size_t LevelEnds[MaxLevels];  // the made levels' lengths, the outermost first
unsigned char Block[64 * 1024];
char Message[ExtractPathCapacity + 400];

[[noreturn]] void ShowAndEnd(const char* text, unsigned exitCode) {
    ShowBox(nullptr, text, texts::ExtractCaption, MB_OK | (exitCode == 0 ? MB_ICONINFORMATION : MB_ICONWARNING));
    EndProgram(exitCode);
}

// A damaged payload: the box an install shows for it.
[[noreturn]] void ShowDamagedAndEnd() {
    ShowBox(nullptr, texts::InstallLogDamaged, texts::InstallImpossible, MB_OK | MB_ICONINFORMATION);
    EndProgram(ExitNothingDone);
}

[[noreturn]] void ShowWithFolderAndEnd(const char* pattern, unsigned exitCode) {
    char converted[400] = "";
    CopyWindows1252(converted, pattern);
    // The folder as it was given: without its final backslash.
    char shown[ExtractPathCapacity];
    CopyText(shown, Folder);
    std::size_t length = TextLength(shown);
    if (length > 3 && shown[length - 1] == '\\') shown[length - 1] = '\0';
    wsprintfA(Message, converted, shown);
    ShowComposedBox(nullptr, Message, texts::ExtractCaption,
                    MB_OK | (exitCode == 0 ? MB_ICONINFORMATION : MB_ICONWARNING));
    EndProgram(exitCode);
}

// The folder from the command line, with its final backslash; false when it
// is no plain absolute folder path ("C:\..." or "\\server\share\..."). A
// relative one is refused rather than resolved: the current folder of a
// program started by another is rarely what its user has in mind.
bool TakeFolder(const char* commandLine) {
    static char argument[MaxArgumentLength + 1];
    GetArgument(commandLine, 2, argument);
    return argument[0] != '-' && CopyText(Folder, argument) && AppendBackslash(Folder) &&
           IsPlainAbsoluteFolder(Folder);
}

// True when the folder is there and holds nothing, or is not there.
bool FolderIsFree(bool& exists) {
    DWORD attributes = AttributesOf(Folder);
    exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists) return true;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
    char pattern[ExtractPathCapacity];
    CopyText(pattern, Folder);
    AppendText(pattern, "*");
    FoundFile found;
    HANDLE search = FindFirstByName(pattern, found);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool empty = true;
    do {
        bool dots = std::strcmp(found.Name, ".") == 0 || std::strcmp(found.Name, "..") == 0;
        if (!dots) empty = false;
    } while (empty && FindNextByName(search, found));
    FindClose(search);
    return empty;
}

// Makes the missing levels of `path` up to its last backslash, from the
// first one after `from` characters; each level made of DIR itself is
// recorded so that a failure removes it.
bool MakeFoldersOf(const char* path, std::size_t from, bool record) {
    char level[ExtractPathCapacity];
    CopyText(level, path);
    for (std::size_t end = from; level[end] != '\0'; ++end) {
        if (level[end] != '\\') continue;
        level[end] = '\0';
        if (AttributesOf(level) == INVALID_FILE_ATTRIBUTES) {
            if (!MakeFolderByName(level, nullptr)) {
                NoteError("not made: ", level, GetLastError());
                return false;
            }
            if (record && LevelsMade < MaxLevels) LevelEnds[LevelsMade++] = end;
        }
        level[end] = '\\';
    }
    return true;
}

// Where DIR's own levels start: after "C:\" or "\\server\share\".
std::size_t RootLength() {
    if (Folder[0] != '\\') return 3;
    std::size_t slashes = 0;
    for (std::size_t i = 0; Folder[i] != '\0'; ++i) {
        if (Folder[i] == '\\' && ++slashes == 4) return i + 1;
    }
    return TextLength(Folder);
}

class FileSink final : public PayloadSink {
public:
    explicit FileSink(HANDLE file) : file_(file) {}
    bool Write(const unsigned char* data, std::size_t size) override {
        DWORD written = 0;
        return WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    }

private:
    HANDLE file_;
};

bool PathOf(const char* name, char (&path)[ExtractPathCapacity]) {
    return CopyText(path, Folder) && AppendText(path, name);
}

// Removes what the extraction wrote: the first `count` files of the payload,
// setup.exe when `withSetup`, the folders made on their way and the levels
// of DIR it made. A folder that holds anything else stays.
void RemoveWritten(std::size_t count, bool withSetup) {
    const PayloadDirectory& directory = OwnPayloadDirectory();
    char path[ExtractPathCapacity];
    if (withSetup && PathOf("setup.exe", path)) DeleteByName(path);
    for (std::size_t f = 0; f < count; ++f) {
        if (!PathOf(directory.Files[f].Name, path)) continue;
        DeleteByName(path);
        for (std::size_t end = TextLength(path); end > TextLength(Folder); --end) {
            if (path[end - 1] != '\\') continue;
            path[end - 1] = '\0';
            RemoveFolderByName(path);
        }
    }
    while (LevelsMade > 0) {
        CopyText(path, Folder);
        path[LevelEnds[--LevelsMade]] = '\0';
        RemoveFolderByName(path);
    }
}

enum class Written { Done, Damaged, Failed };

Written ExtractFile(const PayloadFile& file) {
    char path[ExtractPathCapacity];
    if (!PathOf(file.Name, path) || !MakeFoldersOf(path, TextLength(Folder), false)) return Written::Failed;
    HANDLE out = OpenByName(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (out == INVALID_HANDLE_VALUE) {
        NoteError("not written: ", path, GetLastError());
        return Written::Failed;
    }
    FileSink sink(out);
    DecodeResult result = OwnPayloadDecoder().Decode(file, sink);
    bool closed = CloseHandle(out) != FALSE;
    if (result == DecodeResult::Done && closed) {
        Note("extracted: ", path);
        return Written::Done;
    }
    DeleteByName(path);
    if (result == DecodeResult::WriteFailed || !closed) {
        NoteError("not written: ", path, GetLastError());
        return Written::Failed;
    }
    Note("not extracted: ", path, ": its bytes in the payload do not decode to what the payload declares");
    return Written::Damaged;
}

// This program up to its payload, its security directory cleared, and a
// stamp of the first version after it.
bool WriteFolderSetup() {
    char path[ExtractPathCapacity];
    if (!PathOf("setup.exe", path)) return false;
    HANDLE out = OpenByName(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (out == INVALID_HANDLE_VALUE) {
        NoteError("not written: ", path, GetLastError());
        return false;
    }
    HANDLE self = static_cast<HANDLE>(OwnProgramHandle());
    unsigned long long end = OwnPayloadStart();
    unsigned long long security = OwnProgramLayout().SecurityEntryOffset;
    bool ok = SetFilePointer(self, 0, nullptr, FILE_BEGIN) == 0;
    for (unsigned long long done = 0; ok && done < end;) {
        DWORD size = end - done < sizeof Block ? static_cast<DWORD>(end - done) : sizeof Block;
        DWORD read = 0;
        DWORD written = 0;
        ok = ReadFile(self, Block, size, &read, nullptr) && read == size;
        // The security directory's entry: where the certificate table starts, and its size.
        for (unsigned i = 0; ok && security != 0 && i < 8; ++i) {
            if (security + i >= done && security + i < done + size) Block[security + i - done] = 0;
        }
        ok = ok && WriteFile(out, Block, size, &written, nullptr) && written == size;
        done += size;
    }
    static Stamp folderStamp;
    folderStamp = *OwnStampRead();
    folderStamp.HasPayload = false;
    static unsigned char block[StampMaxSize];
    std::size_t size = ComposeStamp(folderStamp, end, block);
    DWORD written = 0;
    ok = ok && size != 0 && WriteFile(out, block, static_cast<DWORD>(size), &written, nullptr) && written == size;
    if (!ok) NoteError("not written: ", path, GetLastError());
    if (!CloseHandle(out)) ok = false;
    if (ok) Note("extracted: ", path, " (installs from the folder, unsigned)");
    return ok;
}

}  // namespace

void ExtractDistribution(const char* commandLine) {
    Note("extraction asked: ", commandLine);
    if (!TakeFolder(commandLine)) {
        Note("refused: no plain folder path to extract to");
        ShowAndEnd(texts::ExtractNoFolder, ExitNothingDone);
    }
    if (!ReadOwnStamp()) ShowDamagedAndEnd();
    if (!HasOwnPayload()) {
        Note("refused: setup.exe carries no distribution to extract");
        ShowAndEnd(texts::ExtractNoPayload, ExitNothingDone);
    }
    // The same checks as an install's start: the payload against the stamp,
    // the log against both.
    LogLoad load = LoadInstallLog();
    if (load == LogLoad::BaseFolderTooLong) load = LoadInstallLogWithoutProposal() ? LogLoad::Loaded : LogLoad::Refused;
    if (load != LogLoad::Loaded) ShowDamagedAndEnd();
    bool exists = false;
    if (!FolderIsFree(exists)) {
        Note("refused: the folder exists and is not empty: ", Folder);
        ShowWithFolderAndEnd(texts::ExtractFolderNotEmpty, ExitNothingDone);
    }
    if (!exists && !MakeFoldersOf(Folder, RootLength(), true)) {
        RemoveWritten(0, false);
        ShowWithFolderAndEnd(texts::ExtractFailed, ExitNothingDone);
    }
    const PayloadDirectory& directory = OwnPayloadDirectory();
    for (std::size_t f = 0; f < directory.FileCount; ++f) {
        Written written = ExtractFile(directory.Files[f]);
        if (written == Written::Done) continue;
        RemoveWritten(f, false);
        if (written == Written::Damaged) ShowDamagedAndEnd();
        ShowWithFolderAndEnd(texts::ExtractFailed, ExitNothingDone);
    }
    if (!WriteFolderSetup()) {
        RemoveWritten(directory.FileCount, true);
        ShowWithFolderAndEnd(texts::ExtractFailed, ExitNothingDone);
    }
    ShowWithFolderAndEnd(texts::ExtractDone, ExitSuccess);
}
