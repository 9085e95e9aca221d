#include "uninstaller/uninstall_run.h"

#include <windows.h>
#include <shlobj.h>

#include "common/labels.h"
#include "common/texts.h"
#include "common/win/file_identity.h"
#include "common/win/registry.h"
#include "common/win/shell_folders.h"
#include "common/win/toolkit.h"
#include "common/win/unattended.h"
#include "common/win/wide_text.h"
#include "common/uninstall_entry.h"
#include "uninstaller/uninstaller_state.h"

namespace {

constexpr std::size_t FilePathCapacity = 2 * PathCapacity;

unsigned FilesLeft;                  // listed files that could not be deleted
wchar_t GroupDir[WidePathCapacity];  // empty when the "Programs" folder is unknown
char DesktopDir[MAX_PATH];           // empty when the desktop folder is unknown

void Join(char (&path)[FilePathCapacity], const char* folder, const char* name) {
    CopyText(path, folder);
    AppendText(path, name);
}

// A per-user install left the uninstaller in the product folder, with the
// group's "Uninstall.lnk" pointing to it; the running uninstaller is then that
// very file.
bool IsInstalledUninstaller(const char* fileName) {
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    if (length == 0 || length >= sizeof self) return false;
    char listed[FilePathCapacity];
    Join(listed, ProgramDir, fileName);
    return IsSameFile(self, listed);
}

// A read-only file is the product's all the same: the attribute is cleared
// first, and set again when the file stays (in use, no access). A link is
// deleted as the link itself, so its attributes are left alone.
bool EraseFile(const char* file) {
    DWORD attributes = GetFileAttributesA(file);
    bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                    (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (readOnly) SetFileAttributesA(file, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (DeleteFileA(file)) {
        Note("deleted: ", file);
        return true;
    }
    DWORD error = GetLastError();
    if (readOnly) SetFileAttributesA(file, attributes);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    NoteError("not deleted: ", file, error);
    return false;
}

// A folder between ProgramDir and a listed file that is a junction or a
// symbolic link leads to files that are not the product's: nothing is
// deleted through it.
void EraseListedFiles() {
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        const char* fileName = Log.Entries[i].FileName.Text;
        char file[FilePathCapacity];
        Join(file, ProgramDir, fileName);
        if (PassesReparsePoint(file, TextLength(ProgramDir), false)) {
            Note("not deleted: ", file, ": a junction or symbolic link on the way leads outside the folder");
            ++FilesLeft;
        } else if (!EraseFile(file) && !IsInstalledUninstaller(fileName)) {
            // The running uninstaller of a per-user install cannot delete
            // itself; that is expected, not a failure.
            ++FilesLeft;
        }
    }
}

// RemoveDirectory takes only an empty folder; a linked one is left alone, as
// removing the link would not look into the folder behind it.
void RemoveFolderIfEmpty(const char* folder) {
    if (!IsReparsePoint(folder) && RemoveDirectoryA(folder)) Note("folder removed: ", folder);
}

// As the installer built it. Empty when the "Programs" folder is unknown:
// the group's shortcuts are then not looked for in the current folder.
void FindGroupFolder() {
    GroupDir[0] = L'\0';
    wchar_t programs[WidePathCapacity] = L"";
    if (IsNtFamily) {
        GetProgramsFolder(programs);
    } else {
        char ansiPrograms[PathCapacity] = "";
        RegistryKey shellFolders;
        if (shellFolders.OpenOnly(HKEY_CURRENT_USER, texts::ShellFoldersKey)) {
            shellFolders.ReadString(texts::ProgramsValue, ansiPrograms);
        }
        ToWide(ansiPrograms, programs);
    }
    if (programs[0] == L'\0') return;
    AppendWideBackslash(programs);
    AppendWide(programs, Log.GroupName);
    AppendWideBackslash(programs);
    AppendWide(GroupDir, programs);
}

void FindDesktopFolder() {
    GetSpecialFolder(nullptr, CSIDL_DESKTOPDIRECTORY, DesktopDir);
    AppendBackslash(DesktopDir);
}

void NotifyFolderUpdated(const char* path) {
    char folder[FilePathCapacity];
    CopyText(folder, path);
    folder[FolderPartLength(folder)] = '\0';
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA | SHCNF_FLUSH, folder, nullptr);
}

void DeleteStartMenuLink(const wchar_t* link) {
    char ansiLink[FilePathCapacity];
    ToAnsi(link, ansiLink);
    if (IsNtFamily) {
        if (DeleteFileW(link)) NoteWide("shortcut deleted: ", link);
        SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW, link, nullptr);
    } else {
        if (DeleteFileA(ansiLink)) Note("shortcut deleted: ", ansiLink);
        SHChangeNotify(SHCNE_DELETE, SHCNF_PATHA, ansiLink, nullptr);
    }
    NotifyFolderUpdated(ansiLink);
}

void DeleteDesktopLink(const char* link) {
    if (DeleteFileA(link)) Note("shortcut deleted: ", link);
    SHChangeNotify(SHCNE_DELETE, SHCNF_PATHA, link, nullptr);
    NotifyFolderUpdated(link);
}

void DeleteShortcuts() {
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        const LogEntry& entry = Log.Entries[i];
        LabelKind kind = ClassifyLabel(entry.Label.Text);
        wchar_t startMenuLink[WidePathCapacity];
        CopyMemory(startMenuLink, GroupDir, sizeof GroupDir);
        bool onDesktop = false;
        if (kind == LabelKind::Caption) {
            AppendWide(startMenuLink, entry.Label.Text);
            AppendWide(startMenuLink, texts::LinkExtension);
            onDesktop = IsProgramFile(entry.FileName.Text);
        } else if (kind == LabelKind::Deinst && IsInstalledUninstaller(entry.FileName.Text)) {
            AppendWide(startMenuLink, texts::UninstallLink);
        } else {
            continue;
        }
        if (GroupDir[0] != L'\0') DeleteStartMenuLink(startMenuLink);
        if (!onDesktop || DesktopDir[0] == '\0') continue;
        char desktopLink[FilePathCapacity];
        Join(desktopLink, DesktopDir, entry.Label.Text);
        AppendText(desktopLink, texts::LinkExtension);
        DeleteDesktopLink(desktopLink);
    }
}

void RemoveGroupFolder() {
    if (GroupDir[0] == L'\0') return;
    wchar_t group[WidePathCapacity];
    CopyMemory(group, GroupDir, sizeof GroupDir);
    group[lstrlenW(group) - 1] = L'\0';
    char ansiGroup[FilePathCapacity];
    ToAnsi(group, ansiGroup);
    if (!IsReparsePoint(ansiGroup)) {
        bool removed = IsNtFamily ? RemoveDirectoryW(group) : RemoveDirectoryA(ansiGroup);
        if (removed) Note("folder removed: ", ansiGroup);
    }
    NotifyFolderUpdated(ansiGroup);
}

}  // namespace

void DeleteUninstallEntry() {
    // An empty FolderName would name the Uninstall key itself, with every
    // other program's entry below it.
    if (Log.FolderName[0] == '\0') return;
    char key[UninstallKeyCapacity];
    if (!ComposeUninstallKey(key, Log.FolderName)) return;
    bool existed;
    {
        RegistryKey entry;
        existed = entry.OpenOnly(HKEY_LOCAL_MACHINE, key);
    }
    RegistryKey::DeleteTree(HKEY_LOCAL_MACHINE, key);
    if (existed) Note("entry deleted: HKEY_LOCAL_MACHINE\\", key);
}

void RemoveProduct() {
    Note("uninstalling from ", ProgramDir);
    EraseListedFiles();
    RemoveFolderIfEmpty(ProgramDir);
    FindGroupFolder();
    FindDesktopFolder();
    DeleteShortcuts();
    RemoveGroupFolder();
    DeleteUninstallEntry();
}

unsigned RunSilentUninstall() {
    RemoveProduct();
    return FilesLeft;
}

void RunUninstall() {
    ShowWindow(WelcomeWindow, SW_HIDE);
    RegisterWindowClass(ProgressWindowProc, texts::ProgressClass, nullptr, FaceBrush);
    CreateProgressWindow(texts::UninstallerTitle, texts::UninstallProgressHeading, texts::UninstallProgressText);
    ShowWindow(ProgressWindow, SW_SHOW);

    RemoveProduct();

    ShowBox(ProgressWindow, texts::UninstallDone, texts::UninstallDoneCaption,
            MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
    DestroyWindow(ProgressWindow);
    UnregisterClassA(texts::ProgressClass, GetModuleHandleA(nullptr));
    PostQuitMessage(0);
}
