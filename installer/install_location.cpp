#include "installer/install_location.h"

#include <windows.h>

#include "common/texts.h"
#include "common/install_plan.h"
#include "common/text_encoding.h"
#include "common/win/registry.h"
#include "common/win/transcript.h"
#include "common/win/uninstall_entry_win.h"
#include "installer/installer_state.h"
#include "installer/own_stamp.h"
#include "common/uninstall_entry.h"

namespace {

const char* BaseValue;  // the value the base folder was read from; null for the kit's own default
char WholeBase[Utf8BytesFor(DestinationUnits) + 1];

// The value as it is, kept whole for the messages. The loader is given it cut
// to a path's length at most: one that long leaves no room for the product
// folder, and the loader refuses it before it can be proposed (setup_main
// then names the value); a cut folder is never installed into.
void ReadBaseFolder(RegistryKey& key, const char* value, char (&baseFolder)[PathCapacity]) {
    key.ReadString(value, WholeBase);
    AppendBackslash(WholeBase);
    BaseValue = value;
    char cut[sizeof WholeBase];
    CopyText(cut, WholeBase);
    CutToUnits(cut, PathUnits - 1);
    CutToFit(cut, sizeof baseFolder);
    CopyText(baseFolder, cut);
}

}  // namespace

void FindBaseFolder(char (&baseFolder)[PathCapacity]) {
    CopyText(baseFolder, texts::DefaultBaseFolder);
    CopyText(WholeBase, texts::DefaultBaseFolder);
    BaseValue = nullptr;

    RegistryKey machine;
    if (machine.OpenOnly(HKEY_LOCAL_MACHINE, texts::CurrentVersionKey)) {
        ReadBaseFolder(machine, texts::ProgramFilesDirValue, baseFolder);
        PerUserInstall = false;
        return;
    }
    RegistryKey user;
    if (user.OpenOnly(HKEY_CURRENT_USER, texts::VolatileEnvironmentKey)) {
        ReadBaseFolder(user, texts::AppDataValue, baseFolder);
        PerUserInstall = true;
    }
}

const char* BaseFolderValueName() {
    return BaseValue;
}

const char* WholeBaseFolder() {
    return WholeBase;
}

namespace {

// A machine-wide install is listed for every user, with the uninstaller in
// the Windows folder; a per-user one for its user only, with the uninstaller
// in the product folder.
HKEY EntryRoot() {
    return PerUserInstall ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

const char* EntryRootName() {
    return PerUserInstall ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\";
}

const char* UninstallerFolderFor(const char* targetDir) {
    return UninstallerFolder({SourceDir, targetDir, WindowsDir, PerUserInstall});
}

}  // namespace

void WriteUninstallEntry(const char* uninstallerFileName, const char* targetDir) {
    // With an empty FolderName the key would be the Uninstall key itself,
    // shared by every installed program.
    if (Log.FolderName[0] == '\0') return;

    char keyPath[UninstallKeyCapacity];
    char value[UninstallStringCapacity];
    if (!ComposeUninstallKey(keyPath, Log.FolderName) ||
        !ComposeUninstallString(value, UninstallerFolderFor(targetDir), uninstallerFileName, targetDir)) {
        return;
    }
    // The outcome of the open is not tested: a key that could not be opened
    // makes the first write fail, which is fatal.
    RegistryKey key;
    key.OpenOrCreate(EntryRoot(), keyPath);
    key.WriteString(texts::DisplayNameValue, Log.FolderName);
    key.WriteString(texts::UninstallStringValue, value);
    Note("entry written: ", EntryRootName(), keyPath);
}

void WriteUninstallDetails(const char* uninstallerFileName, const char* targetDir, const char* iconFile,
                           unsigned long long installedBytes) {
    char keyPath[UninstallKeyCapacity];
    char quiet[UninstallStringCapacity];
    if (Log.FolderName[0] == '\0' || !ComposeUninstallKey(keyPath, Log.FolderName) ||
        !ComposeQuietUninstallString(quiet, UninstallerFolderFor(targetDir), uninstallerFileName, targetDir)) {
        return;
    }
    RegistryKey key;
    key.OpenOrCreate(EntryRoot(), keyPath);
    key.WriteString(texts::QuietUninstallStringValue, quiet);
    key.WriteString(texts::InstallLocationValue, targetDir);
    key.WriteString(texts::DisplayIconValue, iconFile);
    key.WriteDword(texts::EstimatedSizeValue, static_cast<DWORD>((installedBytes + 1023) >> 10));
    key.WriteDword(texts::NoModifyValue, 1);
    key.WriteDword(texts::NoRepairValue, 1);
    // The day of the install, on the machine's calendar, as inventories read it.
    SYSTEMTIME today;
    GetLocalTime(&today);
    char date[9];
    if (FormatInstallDate(today.wYear, today.wMonth, today.wDay, date)) key.WriteString(texts::InstallDateValue, date);
    WriteProductDetails(key);
}

void WriteMadeRecord(unsigned foldersMade, const char* groupMade, bool allUsersShortcuts) {
    char keyPath[UninstallKeyCapacity];
    if (Log.FolderName[0] == '\0' || !ComposeUninstallKey(keyPath, Log.FolderName)) return;
    RegistryKey key;
    key.OpenOrCreate(EntryRoot(), keyPath);
    key.WriteDword(texts::FoldersMadeValue, foldersMade);
    key.WriteString(texts::GroupMadeValue, groupMade);
    if (allUsersShortcuts) {
        key.WriteString(texts::ShortcutScopeValue, texts::ShortcutScopeAllUsers);
    } else {
        key.DeleteValue(texts::ShortcutScopeValue);
    }
}

void RemoveUninstallEntry() {
    char keyPath[UninstallKeyCapacity];
    if (Log.FolderName[0] == '\0' || !ComposeUninstallKey(keyPath, Log.FolderName)) return;
    RemoveEntryValues(EntryRoot(), keyPath);
    Note("entry deleted: ", EntryRootName(), keyPath);
}
