#include "common/win/removal_win.h"

#include "common/names.h"
#include "common/removal.h"
#include "common/shortcut_file.h"
#include "common/win/by_handle.h"
#include "common/win/file_handle.h"
#include "common/win/file_identity.h"
#include "common/win/file_ops.h"
#include "common/win/pending_restart_win.h"
#include "common/win/shell_folders.h"
#include "common/win/transcript.h"
#include "common/win/wide_text.h"

namespace {

// 0 when the file is deleted, else the reason. A read-only file is the
// product's all the same: the attribute is cleared first, and set again when
// the file stays.
DWORD DeleteBelowFolder(const char* file, const char* folder) {
    FileBelow below;
    if (!below.Open(file, TextLength(folder), DELETE | FILE_WRITE_ATTRIBUTES, Disposition::Existing, false)) {
        return GetLastError();
    }
    bool readOnly = (below.Attributes() & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) below.SetAttributes(below.Attributes() & ~FILE_ATTRIBUTE_READONLY);
    DWORD error = below.Delete();
    if (error != 0 && readOnly) below.SetAttributes(below.Attributes());
    return error;
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The same for a file named by its full path alone (the uninstaller's file
// in the Windows folder).
DWORD DeleteNamed(const char* file) {
    DWORD attributes = AttributesOf(file);
    if (attributes == INVALID_FILE_ATTRIBUTES && IsMissing(GetLastError())) return GetLastError();
    // A link is deleted as the link itself, so its attributes are left alone.
    bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                    (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (readOnly) SetAttributesByName(file, attributes & ~FILE_ATTRIBUTE_READONLY);
    DWORD error = DeleteByName(file) ? 0 : GetLastError();
    if (error != 0 && readOnly) SetAttributesByName(file, attributes);
    return error;
}

// A folder kept only for files in use that go at the next restart goes
// then too. True when it does.
bool NoteFolderKept(const char* folder, DWORD error) {
    if (error == ERROR_DIR_NOT_EMPTY) {
        if (FolderWaitsForRestart(folder)) return true;
        Note("folder kept: ", folder, ": it holds files the log does not list");
    } else if (error == ERROR_CANT_ACCESS_FILE) {
        Note("folder kept: ", folder, ": a junction or symbolic link on the way leads outside the folder");
    } else {
        NoteError("folder kept: ", folder, error);
    }
    return false;
}

}  // namespace

bool EraseFile(const char* file, const char* folder) {
    DWORD error = folder != nullptr ? DeleteBelowFolder(file, folder) : DeleteNamed(file);
    if (error == 0) {
        Note("deleted: ", file);
        return true;
    }
    if (IsMissing(error)) return true;
    if (error == ERROR_CANT_ACCESS_FILE) {
        Note("not deleted: ", file, ": a junction or symbolic link leads outside the folder");
    } else {
        NoteError("not deleted: ", file, error);
    }
    SetLastError(error);  // for the caller that asks why
    return false;
}

bool RemoveFolderIfEmpty(const char* folder) {
    ReleaseFolderHandles();  // a folder of a walk stays until its handle is closed
    if (IsReparsePoint(folder)) {
        Note("folder kept: ", folder, ": a junction or symbolic link, not the product's own folder");
        return false;
    }
    if (RemoveFolderByName(folder)) {
        Note("folder removed: ", folder);
        return true;
    }
    DWORD error = GetLastError();
    if (IsMissing(error)) return true;
    return NoteFolderKept(folder, error);
}

void RemoveListedFolders(const char* base, const InstallLog& log, const bool* only) {
    static FolderRef folders[MaxListedFolders];
    std::size_t count = ListFoldersOf(log, only, folders, MaxListedFolders);
    // One walk from the base for them all: a product of thousands of nested
    // folders would otherwise be walked from the base once per folder.
    OrderForOneWalk(log, folders, count);
    std::size_t baseLength = TextLength(base);
    for (std::size_t k = 0; k < count; ++k) {
        char folder[2 * PathCapacity];
        if (!CopyText(folder, base) || baseLength + folders[k].Length >= sizeof folder) continue;
        CopyMemory(folder + baseLength, log.Entries[folders[k].Entry].FileName.Text, folders[k].Length);
        folder[baseLength + folders[k].Length] = '\0';
        DWORD error = RemoveFolderBelow(folder, baseLength, true);
        if (error == 0) {
            Note("folder removed: ", folder);
        } else if (!IsMissing(error)) {
            NoteFolderKept(folder, error);
        }
    }
    ReleaseFolderHandles();
}

namespace {

// Whether the open shortcut file points to a file inside `folder`.
bool PointsInto(HANDLE file, const char* folder) {
    // A shortcut made for a file holds its target's path in the first few
    // hundred bytes; 16 KiB is far more than any we could have made.
    static unsigned char bytes[16384];
    DWORD size = 0;
    if (!ReadFile(file, bytes, sizeof bytes, &size, nullptr)) return false;
    char target[PathCapacity];
    return ReadShortcutTargetUtf8(bytes, size, target) && IsInsideFolder(target, folder);
}

}  // namespace

namespace {

// The length of `folder` (UTF-8, with its trailing backslash) at the start of
// `recorded`, a path in this system's ANSI code page, where the shell wrote
// the folder there as that code page converts it, letters it lacks by
// similar ones ("Otimas" for "Ótimas" where there is no "Ó"); 0 otherwise.
std::size_t AsThisCodePageSpellsIt(const char* recorded, const char* folder) {
    wchar_t wide[WidePathCapacity];
    char spelt[2 * WidePathCapacity];
    ToWide(folder, wide);
    if (wide[0] == L'\0' ||
        WideCharToMultiByte(CP_ACP, 0, wide, -1, spelt, sizeof spelt, nullptr, nullptr) == 0) {
        return 0;
    }
    std::size_t length = TextLength(spelt);
    if (TextLength(recorded) <= length) return 0;
    char start[2 * WidePathCapacity];
    CopyMemory(start, recorded, length);
    start[length] = '\0';
    return lstrcmpiA(start, spelt) == 0 ? length : 0;
}

}  // namespace

bool ReadShortcutTargetUtf8(const unsigned char* bytes, std::size_t size, char (&target)[PathCapacity]) {
    ShortcutTextForm form = ShortcutTextForm::Utf8;
    char recorded[PathCapacity];
    if (!ReadShortcutTarget(bytes, size, recorded, sizeof recorded, &form)) return false;
    if (form == ShortcutTextForm::Utf8) return CopyText(target, recorded);
    // Only the ANSI code page's form, of the system that wrote it, which may
    // have been another one or lacked a letter of the path (Wine writes no
    // other): the item ID list's names, which the shell reads in UTF-16,
    // tell the path whole.
    std::size_t offset = 0;
    std::size_t length = 0;
    alignas(8) static unsigned char list[16384];
    if (FindShortcutIdList(bytes, size, offset, length) && length <= sizeof list) {
        CopyMemory(list, bytes + offset, length);
        if (PathOfItemList(reinterpret_cast<LPCITEMIDLIST>(list), target)) return true;
    }
    AnsiToUtf8(recorded, target);
    // A code page that lacks a letter of the path (another system's, or
    // this one's) spelt it with another letter or "?": the working folder,
    // which the string data keeps in UTF-16, tells the folder part whole
    // where the recorded path follows it letter for letter.
    char working[PathCapacity];
    if (!ReadShortcutWorkingFolder(bytes, size, working, sizeof working) || !AppendBackslash(working) ||
        IsInsideFolder(target, working)) {
        return target[0] != '\0';
    }
    std::size_t folderPart = AnsiPathFollowsFolder(recorded, working);
    if (folderPart == 0) folderPart = AsThisCodePageSpellsIt(recorded, working);
    char rest[PathCapacity];
    AnsiToUtf8(recorded + folderPart, rest);
    if (folderPart > 0 && CopyText(target, working) && AppendText(target, rest)) return true;
    AnsiToUtf8(recorded, target);
    return target[0] != '\0';
}

bool ShortcutPointsInto(const wchar_t* link, const char* folder) {
    FileHandle file(OpenByName(link, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
    return file.IsValid() && PointsInto(file.Get(), folder);
}

ShortcutFate EraseShortcutInto(const wchar_t* link, const char* folder) {
    std::size_t base = WideFolderLength(link);
    if (base == 0) {
        // A name without a folder: the current folder's, by name.
        if (AttributesOf(link) == INVALID_FILE_ATTRIBUTES) return ShortcutFate::Missing;
        if (!ShortcutPointsInto(link, folder)) return ShortcutFate::NotOurs;
        return DeleteByName(link) ? ShortcutFate::Deleted : ShortcutFate::Failed;
    }
    FileBelow file;
    if (!file.Open(link, base, GENERIC_READ | DELETE, Disposition::Existing, false)) {
        DWORD error = GetLastError();
        if (IsMissing(error)) return ShortcutFate::Missing;
        return error == ERROR_CANT_ACCESS_FILE ? ShortcutFate::NotOurs : ShortcutFate::Failed;
    }
    if (!PointsInto(file.Handle(), folder)) return ShortcutFate::NotOurs;
    return file.Delete() == 0 ? ShortcutFate::Deleted : ShortcutFate::Failed;
}

void RemoveProductFolders(const char* programDir, unsigned levels, FolderRemoval removeLevel) {
    char folder[PathCapacity];
    if (!CopyText(folder, programDir)) return;
    for (unsigned level = 0; level < levels; ++level) {
        std::size_t length = TextLength(folder);
        if (length < 2) return;
        folder[length - 1] = '\0';  // without its backslash
        if (!removeLevel(folder)) return;
        folder[FolderPartLength(folder)] = '\0';
    }
}
