#include "uninstaller/self_removal.h"

#include <windows.h>

#include <cstring>

#include "common/cleanup_rules.h"
#include "common/command_line.h"
#include "common/names.h"
#include "common/exit_codes.h"
#include "common/pending_restart.h"
#include "common/win/by_handle.h"
#include "common/win/file_handle.h"
#include "common/win/file_ops.h"
#include "common/win/folder_security_win.h"
#include "common/win/pending_restart_win.h"
#include "common/win/removal_win.h"
#include "common/win/transcript.h"
#include "common/win/wide_text.h"

namespace {

constexpr char CleanupArgument[] = "-cleanup";
constexpr unsigned MaxFolders = MaxCleanupFolders;

char OwnFile[PathCapacity];
bool MachineWide;  // the run is an administrator's: the copy's folder gets the protected list
char Folders[MaxFolders][PathCapacity];
unsigned FolderCount;

void ScheduleAtRestart(const char* path) {
    if (DeleteAtRestart(path)) {
        Note("scheduled for deletion at restart: ", path);
    } else {
        NoteError("not scheduled for deletion at restart: ", path, GetLastError());
    }
}

// Where the uninstaller moves the running copy `copy` (its folder's file):
// into the temporary folder itself, under its folder's name and ".exe".
bool MovedCopyName(const char* copy, char (&moved)[PathCapacity]) {
    std::size_t folderEnd = FolderPartLength(copy);
    if (folderEnd < 2) return false;
    char folder[PathCapacity];
    if (!CopyText(folder, copy)) return false;
    folder[folderEnd - 1] = '\0';
    std::size_t nameStart = FolderPartLength(folder);
    if (nameStart == 0 || !CopyText(moved, folder)) return false;
    moved[nameStart] = '\0';
    return AppendText(moved, folder + nameStart) && AppendText(moved, ".exe");
}

// The copy's folder cannot go while the copy runs from a file in it, and a
// running program's file cannot be deleted. Moved through the handle that
// deletes it on close into the temporary folder itself, the file still
// goes once the copy has ended and that handle is closed, and the folder,
// empty now, goes at once: neither is left for the restart, and the
// deletions at restart asked for both are taken back.
void MoveCopyOutOfItsFolder(HANDLE deleteOnClose, const char* copy, const char* folder) {
    char moved[PathCapacity];
    wchar_t wideMoved[PathCapacity];
    wchar_t target[PathCapacity + 4];
    if (deleteOnClose == INVALID_HANDLE_VALUE || !MovedCopyName(copy, moved)) return;
    ToWide(moved, wideMoved);
    if (!PendingSourceOf(wideMoved, target, PathCapacity + 4)) return;
    DWORD error = RenameByHandle(deleteOnClose, nullptr, target, false);
    if (error != 0) {
        NoteError("the uninstaller's copy stays in its folder: ", copy, error);
        return;
    }
    if (!RemoveFolderByName(folder)) {
        NoteError("the folder of the uninstaller's copy stays: ", folder, GetLastError());
    }
    const char* gone[] = {copy, folder};
    WithdrawGone(gone, 2);
    Note("the uninstaller's copy runs on from ", moved);
}

// The identity of an open file as text: its volume, its file index and the
// time it was last written; empty when it cannot be read. Some systems give
// a file's index to the next file made once the file is deleted (Wine gives
// the Unix inode number): a new file under the same name may get the old
// one's index, never the old one's time of writing.
constexpr std::size_t IdentityCapacity = 48;

void IdentityOf(HANDLE file, char (&identity)[IdentityCapacity]) {
    identity[0] = '\0';
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) return;
    const DWORD parts[] = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow,
                           information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime};
    for (DWORD part : parts) {
        if (identity[0] != '\0') AppendText(identity, "-");
        AppendNumber(identity, part, 16);
    }
}

void IdentityOf(const char* path, char (&identity)[IdentityCapacity]) {
    identity[0] = '\0';
    FileHandle file(OpenByName(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0));
    if (file.IsValid()) IdentityOf(file.Get(), identity);
}

// Whether the file now under the name is another than the one recorded; an
// identity that could not be read on either side tells nothing.
bool IsAnotherFile(const char (&identity)[IdentityCapacity], const char* recorded) {
    return identity[0] != '\0' && recorded[0] != '-' && std::strcmp(identity, recorded) != 0;
}

// Whether the open file holds exactly the bytes of the running program's
// own file: the copy was made from the uninstaller's file, so any other
// file named to it is not the one it was started for.
bool HoldsOwnBytes(HANDLE file) {
    char self[PathCapacity];
    if (!OwnProgramFile(self)) return false;
    // The uninstaller may have moved the running copy out of its folder.
    char moved[PathCapacity];
    if (AttributesOf(self) == INVALID_FILE_ATTRIBUTES && MovedCopyName(self, moved)) CopyText(self, moved);
    FileHandle own(OpenByName(self, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, 0));
    if (!own.IsValid() || GetFileSize(own.Get(), nullptr) != GetFileSize(file, nullptr)) return false;
    static char ownBytes[16384];
    static char fileBytes[sizeof ownBytes];
    for (;;) {
        DWORD ownRead = 0;
        DWORD fileRead = 0;
        if (!ReadFile(own.Get(), ownBytes, sizeof ownBytes, &ownRead, nullptr) ||
            !ReadFile(file, fileBytes, sizeof fileBytes, &fileRead, nullptr) || ownRead != fileRead ||
            std::memcmp(ownBytes, fileBytes, ownRead) != 0) {
            return false;
        }
        if (ownRead == 0) return true;
    }
}

// Deletes `path` only when it is still the file of identity `recorded` ("-"
// when it could not be read: then whatever file has the name) and holds the
// bytes this copy was made from. Where the system allows, the file is
// checked and deleted through one handle, so an install that puts a new
// uninstaller under the name between the two is never hit. True when it is
// gone; `replaced` when another file has the name, `foreign` when the file
// is none this copy was made from.
bool DeleteIfStillIt(const char* path, const char* recorded, bool& replaced, bool& foreign) {
    char identity[IdentityCapacity];
    std::size_t folder = FolderPartLength(path);
    FileBelow file;
    if (folder == 0 || !file.Open(path, folder, DELETE | GENERIC_READ, Disposition::Existing, false)) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return true;
        return false;
    }
    IdentityOf(file.Handle(), identity);
    replaced = IsAnotherFile(identity, recorded);
    if (replaced) return false;
    foreign = !HoldsOwnBytes(file.Handle());
    if (foreign) return false;
    DWORD error = file.Delete();
    SetLastError(error);
    return error == 0;
}

using RandomFunction = BOOLEAN(WINAPI*)(void*, ULONG);

// A folder of a random name under the temporary folder, made anew: one that
// already exists (planted there by someone else) is never used. A per-user
// run's folder inherits the user's temporary folder's rights (the user and
// administrators); a machine-wide run may run as SYSTEM, whose temporary
// folder (the Windows folder's Temp) lets every user create files in its
// sub-folders, so its folder gets the protected list: administrators and
// SYSTEM write, users only read and execute.
bool MakeCleanupFolder(char (&folder)[PathCapacity]) {
    char temp[PathCapacity];
    if (!TemporaryFolder(temp)) return false;
    auto random = reinterpret_cast<RandomFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "SystemFunction036")));
    for (int attempt = 0; attempt < 8; ++attempt) {
        unsigned long long value = GetTickCount() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
        if (random != nullptr) random(&value, sizeof value);
        if (!CopyText(folder, temp) || !AppendText(folder, CleanupFolderPrefix) ||
            !AppendNumber(folder, static_cast<unsigned long>(value >> 32), 16, 8) ||
            !AppendNumber(folder, static_cast<unsigned long>(value), 16, 8)) {
            break;  // a temporary folder too long to hold one of ours
        }
        SECURITY_DESCRIPTOR descriptor;
        GetProtectedFolderDescriptor(descriptor);
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
        if (MakeFolderByName(folder, MachineWide ? &attributes : nullptr)) return true;
    }
    folder[0] = '\0';  // none of ours
    return false;
}

// Without a copy, the uninstaller's file and its folders wait for the
// restart: the run tells so (pending_restart_win.h).
void ScheduleEverythingAtRestart() {
    WaitForRestart(OwnFile);
    for (unsigned i = 0; i < FolderCount; ++i) WaitForRestart(Folders[i]);
}

// "<copy>" -cleanup <process> <identity> "<transcript>" "<file>" "<folder>"...:
// the process handle is inherited; the identity is the file's while this
// process runs from it, "-" when it cannot be read; the transcript is "-"
// without one. The copy opens the transcript only for its last lines: a
// caller reading it right after the exit code finds it free.
bool StartCopy(const char* copy, HANDLE self) {
    static char commandLine[MaxFolders * (PathCapacity + 3) + 3 * PathCapacity + IdentityCapacity + 32];
    char identity[IdentityCapacity];
    IdentityOf(OwnFile, identity);
    // Handles have 32 significant bits on 64-bit Windows too.
    char handle[16] = "";
    AppendNumber(handle, static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(self)), 10);
    const char* parts[] = {"\"", copy, "\" ", CleanupArgument, " ", handle, " ", identity[0] != '\0' ? identity : "-",
                           " \"", TranscriptPath()[0] != '\0' ? TranscriptPath() : "-", "\" \"", OwnFile, "\""};
    commandLine[0] = '\0';
    for (const char* part : parts) AppendText(commandLine, part);
    for (unsigned i = 0; i < FolderCount; ++i) {
        AppendText(commandLine, " \"");
        AppendText(commandLine, Folders[i]);
        AppendText(commandLine, "\"");
    }
    // The copy runs from the system folder, not from its own, which it
    // would otherwise keep from being removed.
    char systemFolder[PathCapacity];
    if (!SystemFolder(systemFolder)) return false;
    PROCESS_INFORMATION process = {};
    if (!StartProgram(copy, commandLine, systemFolder, CREATE_NO_WINDOW, process)) {
        NoteError("the uninstaller's copy could not be started: ", copy, GetLastError());
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// GetCurrentProcess() is the same value as INVALID_HANDLE_VALUE, so no
// handle is refused here.
HANDLE Inheritable(HANDLE handle, DWORD access) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, access, TRUE, 0)) {
        return nullptr;
    }
    return copy;
}

}  // namespace

void KeepOwnFileAfterExit() {
    OwnFile[0] = '\0';
    FolderCount = 0;
}

void RemoveAfterExit(const char* ownFile, bool machineWide) {
    CopyText(OwnFile, ownFile);
    MachineWide = machineWide;
}

void AlsoRemoveFolderAfterExit(const char* folder) {
    if (FolderCount < MaxFolders && CopyText(Folders[FolderCount], folder)) ++FolderCount;
}

bool FinishSelfRemoval() {
    if (OwnFile[0] == '\0') return false;
    char folder[PathCapacity] = "";
    char copy[PathCapacity];
    if (!MakeCleanupFolder(folder) || !CopyText(copy, folder) || !AppendText(copy, "\\") ||
        !AppendText(copy, CleanupCopyName) || !CopyByName(OwnFile, copy, true)) {
        Note("the uninstaller's own file could not be copied to a temporary folder");
        if (folder[0] != '\0') RemoveFolderByName(folder);  // made just now, empty
        ScheduleEverythingAtRestart();
        return false;
    }
    // Held open by this process until it ends, never handed down.
    HANDLE deleteOnClose = OpenByName(copy, DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING,
                                      FILE_FLAG_DELETE_ON_CLOSE);
    ScheduleAtRestart(copy);
    ScheduleAtRestart(folder);
    // The copy reads this run's exit code for the transcript's last line.
    HANDLE self = Inheritable(GetCurrentProcess(), SYNCHRONIZE | PROCESS_QUERY_INFORMATION);
    if (self != nullptr && StartCopy(copy, self)) {
        Note("the uninstaller's own file goes once this run has ended: ", OwnFile);
        MoveCopyOutOfItsFolder(deleteOnClose, copy, folder);
        return TranscriptPath()[0] != '\0';
    }
    if (deleteOnClose != INVALID_HANDLE_VALUE) CloseHandle(deleteOnClose);
    DeleteByName(copy);
    RemoveFolderByName(folder);
    const char* gone[] = {copy, folder};
    WithdrawGone(gone, 2);
    ScheduleEverythingAtRestart();
    return false;
}

namespace {

HANDLE HandleArgument(const char* commandLine, unsigned index) {
    char argument[MaxArgumentLength + 1];
    GetArgument(commandLine, index, argument);
    UINT_PTR value = 0;
    for (const char* p = argument; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<UINT_PTR>(*p - '0');
    return reinterpret_cast<HANDLE>(value);
}

// A per-user uninstaller asks its copy to remove its product folder once
// the run has emptied it: then the folder holds nothing but the
// uninstaller's file, and a folder that holds more is no such product's.
bool HoldsOnly(const char* folder, const char* file) {
    char pattern[PathCapacity];
    if (!CopyText(pattern, folder) || !AppendText(pattern, "\\*")) return false;
    FoundFile found;
    HANDLE search = FindFirstByName(pattern, found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool only = true;
    do {
        const char* name = found.Name;
        bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
        only = dots || SameName(name, file + FolderPartLength(file));
    } while (only && FindNextByName(search, found));
    FindClose(search);
    return only;
}

// The request the command line makes, judged by CheckCleanupRequest before
// anything else: a run that is not the copy the uninstaller made, or that
// names what its uninstaller could not have asked for, does nothing at all.
bool IsRequestOfTheUninstaller(const char* commandLine) {
    static char file[MaxArgumentLength + 1];
    static char folders[MaxCleanupFolders][MaxArgumentLength + 1];
    const char* folderList[MaxCleanupFolders];
    unsigned count = 0;
    for (;; ++count) {
        GetArgument(commandLine, 6 + count, file);
        if (file[0] == '\0') break;
        if (count == MaxCleanupFolders) return false;  // more than any uninstaller asks for
        CopyText(folders[count], file);
        folderList[count] = folders[count];
    }
    GetArgument(commandLine, 5, file);
    char self[PathCapacity];
    char temp[PathCapacity];
    char windows[PathCapacity];
    if (!OwnProgramFile(self) || !TemporaryFolder(temp) || !WindowsFolder(windows) || !AppendBackslash(windows)) {
        return false;
    }
    CleanupRequest request{self, temp, windows, file, folderList, count};
    return CheckCleanupRequest(request) == CleanupVerdict::Act && (count == 0 || HoldsOnly(folders[0], file));
}

}  // namespace

bool IsCleanupRun(const char* commandLine) {
    return FirstArgumentIs(commandLine, CleanupArgument);
}

void RunCleanup(const char* commandLine) {
    if (!IsRequestOfTheUninstaller(commandLine)) ExitProcess(ExitNothingDone);
    HANDLE parent = HandleArgument(commandLine, 2);
    WaitForSingleObject(parent, INFINITE);
    DWORD parentCode = ExitNothingDone;
    if (!GetExitCodeProcess(parent, &parentCode)) parentCode = ExitNothingDone;
    CloseHandle(parent);

    static char recorded[MaxArgumentLength + 1];
    GetArgument(commandLine, 3, recorded);
    static char argument[MaxArgumentLength + 1];
    GetArgument(commandLine, 5, argument);
    // The ended process's file may be held a moment longer by the system.
    // Meanwhile an install may have put a new uninstaller under the same name
    // (a deployment tool reinstalling right after the uninstall ended): only
    // the file this process was started for is deleted.
    bool deleted = false;
    bool replaced = false;
    bool foreign = false;
    for (int attempt = 0; attempt < 50 && !deleted && !replaced && !foreign; ++attempt) {
        if (attempt > 0) Sleep(100);
        deleted = DeleteIfStillIt(argument, recorded, replaced, foreign);
    }
    static char transcript[MaxArgumentLength + 1];
    GetArgument(commandLine, 4, transcript);
    if (!(transcript[0] == '-' && transcript[1] == '\0')) OpenTranscript(transcript, true);
    if (deleted) {
        Note("the uninstaller's own file deleted: ", argument);
    } else if (replaced) {
        Note("the uninstaller's own file stays: another file has taken its name since: ", argument);
    } else if (foreign) {
        Note("the file stays: it is not the uninstaller this copy was made from: ", argument);
    } else {
        NoteError("the uninstaller's own file not deleted: ", argument, GetLastError());
        WaitForRestart(argument);
    }
    for (unsigned index = 6;; ++index) {
        GetArgument(commandLine, index, argument);
        if (argument[0] == '\0') break;
        if (foreign) break;
        if (!deleted && !replaced) {
            WaitForRestart(argument);
        } else if (!RemoveFolderIfEmpty(argument)) {
            break;
        }
    }
    // Where the system lets the copy go once the uninstaller's handle on it
    // is closed, its folder is empty a moment after the uninstaller ended;
    // where the uninstaller moved the copy out, the folder is gone already.
    // The deletions at restart the uninstaller asked for the two are taken
    // back for what has gone.
    char self[PathCapacity];
    if (OwnProgramFile(self) && FolderPartLength(self) > 0) {
        char folder[PathCapacity];
        CopyText(folder, self);
        folder[FolderPartLength(folder) - 1] = '\0';
        for (int attempt = 0;
             attempt < 20 && AttributesOf(folder) != INVALID_FILE_ATTRIBUTES && !RemoveFolderByName(folder);
             ++attempt) {
            Sleep(100);
        }
        const char* own[] = {self, folder};
        WithdrawGone(own, 2);
    }
    NoteWaiting();
    // The uninstall's outcome is the last line, written by the last writer.
    NoteResult(parentCode);
    ExitProcess(0);
}
