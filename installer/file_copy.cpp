#include "installer/file_copy.h"

#include <windows.h>

#include "common/win/file_identity.h"
#include "common/win/toolkit.h"
#include "installer/install_rules.h"

namespace {

// One block serves the texts and then the whole copy.
char Block[CopyTextCapacity];

// Copies block by block; false when a read or a write fails. A write that
// takes fewer bytes than it was given ends the copy without a failure.
bool CopyBlocks(HANDLE source, HANDLE target) {
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(source, Block, sizeof Block, &read, nullptr)) return false;
        DWORD written = 0;
        if (!WriteFile(target, Block, read, &written, nullptr)) return false;
        if (read == 0 || written < read) return true;
    }
}

// Opens both files, copies and closes them; false on any failure.
bool CopyFileContents(const char* sourcePath, const char* targetPath) {
    HANDLE source = CreateFileA(sourcePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE) return false;
    // Installing into the distribution folder itself: the file is already in
    // place, and creating the target would empty it before it is read.
    if (IsSameFile(source, targetPath)) return CloseHandle(source) != FALSE;

    HANDLE target = CreateFileA(targetPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        CloseHandle(source);
        return false;
    }
    bool ok = CopyBlocks(source, target);
    if (!CloseHandle(source)) ok = false;
    if (!CloseHandle(target)) ok = false;
    return ok;
}

}  // namespace

bool CopyFileWithProgress(const char* source, const char* target, std::size_t targetFolderLength) {
    ComposeProgressText(Block, source, target);
    SendMessageA(ProgressText, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Block));
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // A link planted in the target folder (a sub-folder, or the file itself)
    // would carry the copy to wherever it points.
    bool ok = !LeadsOutside(target, targetFolderLength) && CopyFileContents(source, target);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    if (!ok) {
        ComposeCopyErrorText(Block, source, target);
        MessageBoxA(nullptr, Block, nullptr, MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
    }
    return ok;
}
