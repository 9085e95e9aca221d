#include "installer/set_aside.h"

#include <windows.h>

#include "common/paths.h"
#include "common/win/by_handle.h"
#include "common/win/file_ops.h"
#include "common/win/journal_win.h"
#include "common/win/transcript.h"
#include "common/win/wide_text.h"

namespace {

// What the copy or the shortcut meets on its own: nothing there, or a link
// on the way. The file's rename is not tried.
bool LeftForTheCopy(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_CANT_ACCESS_FILE;
}

// With `keep`, the handle of a file set aside is kept for the commit, which
// deletes the file through it (common/win/journal_win.h); `asideName` is then
// the whole aside path, as the journal's record holds it.
void SetAsideKeeping(const wchar_t* path, std::size_t insideFrom, const char* asideName, bool folder, bool keep) {
    wchar_t name[WidePathCapacity];
    ToWide(asideName + FolderPartLength(asideName), name);
    // Through the handle of the very file where the system allows, in the
    // folder reached level by level (file_ops.h): no link swapped in on the
    // way can make it another file.
    FileBelow file;
    if (!file.Open(path, insideFrom, DELETE, Disposition::Existing, folder)) {
        DWORD error = GetLastError();
        if (!LeftForTheCopy(error)) NoteErrorWide("not set aside: ", path, error);
        return;
    }
    DWORD error = file.Rename(name, false);
    if (error == 0) {
        NoteWide(folder ? "set aside, the folder with what it holds: " : "set aside: ", path);
        if (keep && !folder) KeepAsideHandle(asideName, file.Release());
    } else {
        NoteErrorWide("not set aside: ", path, error);
    }
}

}  // namespace

void SetAside(const wchar_t* path, std::size_t insideFrom, const char* asideName, bool folder) {
    SetAsideKeeping(path, insideFrom, asideName, folder, false);
}

void SetAside(const char* path, std::size_t insideFrom, const char* asideName, bool folder) {
    wchar_t widePath[WidePathCapacity];
    ToWide(path, widePath);
    char base[2 * PathCapacity];
    if (!CopyText(base, path) || insideFrom >= sizeof base) return;
    base[insideFrom] = '\0';
    wchar_t wideBase[WidePathCapacity];
    ToWide(base, wideBase);
    SetAsideKeeping(widePath, WideLength(wideBase), asideName, folder, true);
}
