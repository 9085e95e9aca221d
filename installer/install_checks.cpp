#include "installer/install_checks.h"

#include <windows.h>

#include "common/exit_codes.h"
#include "common/install_plan.h"
#include "common/paths.h"
#include "common/texts.h"
#include "common/win/fatal.h"
#include "common/win/file_ops.h"
#include "common/win/in_use.h"
#include "common/win/transcript.h"
#include "installer/installer_state.h"
#include "installer/own_payload.h"
#include "installer/upgrade.h"

namespace {

constexpr std::size_t FilePathCapacity = 2 * PathCapacity;

const char* FileInUse() {
    static char path[FilePathCapacity];
    // Nothing in a product folder that is not there yet can be in use.
    bool folderThere = AttributesOf(TargetDir) != INVALID_FILE_ATTRIBUTES;
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        if (!folderThere && !IsUninstallerInWindowsFolder(Log.Entries[i])) continue;
        TargetOf(Log.Entries[i], path);
        if (IsInUse(path)) return path;
    }
    // What the install removes of an earlier version once it is done.
    return FileToRemoveInUse();
}

// A listed file's size: as its payload's directory declares it, else the
// distribution folder's file's.
unsigned long long SourceSizeOf(const LogEntry& entry) {
    if (HasOwnPayload()) {
        const PayloadFile* file = OwnPayloadFile(entry.FileName.Text);
        return file != nullptr ? file->Size : 0;
    }
    char source[FilePathCapacity];
    CopyText(source, SourceDir);
    AppendText(source, entry.FileName.Text);
    return FileSizeOf(source);
}

// The free bytes of the drive that holds `folder`, from its nearest folder
// that exists, and that drive's allocation unit.
bool FreeSpaceOf(const char* folder, unsigned long long& free, unsigned long long& cluster) {
    char existing[FilePathCapacity];
    CopyText(existing, folder);
    while (!FreeBytesOf(existing, free)) {
        std::size_t length = TextLength(existing);
        if (length > 0 && existing[length - 1] == '\\') existing[--length] = '\0';
        std::size_t parent = FolderPartLength(existing);
        if (parent == 0) return false;
        existing[parent] = '\0';
    }
    cluster = 4096;
    char root[4] = {existing[0], ':', '\\', '\0'};
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD clusters = 0;
    if (existing[1] == ':' && GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
        cluster = static_cast<unsigned long long>(sectorsPerCluster) * bytesPerSector;
        if (cluster == 0) cluster = 4096;
    }
    return true;
}

// What the copies need on the destination's drive, each file rounded up to
// whole allocation units. The files they replace stay set aside until the
// run has ended well, so they free nothing before.
unsigned long long NeededBytes(unsigned long long cluster) {
    unsigned long long needed = cluster;  // the journal
    bool windowsOnSameDrive = (WindowsDir[0] | 0x20) == (TargetDir[0] | 0x20) && WindowsDir[1] == ':';
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        const LogEntry& entry = Log.Entries[i];
        if (IsUninstallerInWindowsFolder(entry) && !windowsOnSameDrive) continue;
        needed += (SourceSizeOf(entry) + cluster - 1) / cluster * cluster;
    }
    return needed;
}

// A message that offers to try again; a silent run only tells and ends.
void RetryOrEnd(const char* message, const char* caption, unsigned silentExitCode) {
    if (SilentRun) {
        ShowComposedBox(nullptr, message, caption, MB_OK | MB_ICONWARNING);
        EndProgram(silentExitCode);
    }
    if (ShowComposedBox(nullptr, message, caption, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY) EndProgram(ExitSuccess);
}

}  // namespace

void CheckBeforeChanging() {
    for (;;) {
        if (const char* file = FileInUse()) {
            static char message[FilePathCapacity + 400];
            char pattern[400] = "";
            CopyWindows1252(pattern, texts::FileInUse);
            wsprintfA(message, pattern, file);
            Note("in use by a running program: ", file);
            RetryOrEnd(message, texts::FileInUseCaption, ExitFileInUse);
            continue;
        }
        unsigned long long free = 0;
        unsigned long long cluster = 0;
        if (FreeSpaceOf(TargetDir, free, cluster)) {
            unsigned long long needed = NeededBytes(cluster);
            if (needed > free) {
                char neededKb[24];
                char freeKb[24];
                wsprintfA(neededKb, "%lu", static_cast<unsigned long>((needed + 1023) / 1024));
                wsprintfA(freeKb, "%lu", static_cast<unsigned long>(free / 1024));
                static char message[FilePathCapacity + 400];
                char pattern[400] = "";
                CopyWindows1252(pattern, texts::DiskFull);
                wsprintfA(message, pattern, TargetDir, neededKb, freeKb);
                Note("no room for the product: ", neededKb, " KB needed, free KB: ", freeKb);
                RetryOrEnd(message, texts::DiskFullCaption, ExitDiskFull);
                continue;
            }
        }
        Note("checked: no file in use, room for the product");
        return;
    }
}

