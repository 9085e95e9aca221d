#include "installer/ownership.h"

#include <windows.h>

#include "common/command_line.h"
#include "common/exit_codes.h"
#include "common/install_scope.h"
#include "common/labels.h"
#include "common/texts.h"
#include "common/uninstall_entry.h"
#include "common/removal.h"
#include "common/win/fatal.h"
#include "common/win/file_ops.h"
#include "common/win/registry.h"
#include "common/win/toolkit.h"
#include "common/win/transcript.h"
#include "common/win/uninstall_entry_win.h"
#include "installer/installer_state.h"

namespace {

[[noreturn]] void Refuse(const char* pattern, const char* name) {
    char format[400] = "";
    CopyWindows1252(format, pattern);
    static char message[2 * PathCapacity + 400];
    wsprintfA(message, format, name);
    ShowComposedBox(SilentRun ? nullptr : WelcomeWindow, message, texts::InstallImpossible,
                    MB_OK | MB_ICONINFORMATION);
    EndProgram(SilentRun ? ExitOtherProduct : ExitSuccess);
}

EntryFacts ExistingEntry;

// An entry of this kit is one whose command starts one of its uninstallers.
// One that names this very folder is this installation's, made again; an
// empty or half-written key (no command) is nobody's and may be taken.
bool EntryMayBeWritten() {
    if (!ExistingEntry.Exists || ExistingEntry.UninstallString[0] == '\0') return true;
    if (EntryNamesFolder(ExistingEntry.UninstallString, ExistingEntry.InstallLocation, TargetDir)) return true;
    char program[MaxArgumentLength + 1];
    GetArgument(ExistingEntry.UninstallString, 0, program);
    return IsKitUninstaller(program);
}

const char* DeinstFileName() {
    for (unsigned i = 1; i <= Log.EntryCount; ++i) {
        if (ClassifyLabel(Log.Entries[i].Label.Text) == LabelKind::Deinst) return Log.Entries[i].FileName.Text;
    }
    return nullptr;
}

}  // namespace

const EntryFacts& EntryBeforeInstall() {
    return ExistingEntry;
}

bool IsKitUninstaller(const char* file) {
    HMODULE image = LoadAsDataFile(file);
    if (image == nullptr) return false;
    bool marked = FindResourceA(image, "KESTROWUNINSTALLER", MAKEINTRESOURCEA(10)) != nullptr;  // RT_RCDATA
    FreeLibrary(image);
    return marked;
}

void RefuseWhatBelongsToOthers() {
    const char* uninstaller = DeinstFileName();
    // Without an uninstaller the install registers nothing; an empty
    // FolderName names no entry of its own.
    if (uninstaller == nullptr || Log.FolderName[0] == '\0') return;
    char key[UninstallKeyCapacity];
    if (!ComposeUninstallKey(key, Log.FolderName)) return;
    ExistingEntry = ReadEntry(PerUserInstall ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, key);
    if (!EntryMayBeWritten()) {
        Note("refused: the Uninstall entry of this name belongs to another program: ", Log.FolderName);
        Refuse(texts::OtherProductEntry, Log.FolderName);
    }
    // Only the Windows folder holds other programs' files where the
    // uninstaller goes.
    InstallFolders folders = CurrentFolders();
    if (UninstallerFolder(folders) != folders.Windows) return;
    char file[2 * PathCapacity];
    CopyText(file, folders.Windows);
    AppendText(file, uninstaller);
    // The file this installation's own entry starts is its own, made again.
    bool ours = ExistingEntry.Exists && CommandStartsProgram(ExistingEntry.UninstallString, file) &&
                EntryNamesFolder(ExistingEntry.UninstallString, ExistingEntry.InstallLocation, TargetDir);
    if (AttributesOf(file) != INVALID_FILE_ATTRIBUTES && !ours && !IsKitUninstaller(file)) {
        Note("refused: the file in the Windows folder belongs to another program: ", file);
        Refuse(texts::OtherProgramFile, file);
    }
}

void RefuseBesideTheOtherKind() {
    char key[UninstallKeyCapacity];
    if (Log.FolderName[0] == '\0' || !ComposeUninstallKey(key, Log.FolderName)) return;
    // The machine's entry is read with read access only: a per-user run may
    // read it but not write it.
    RegistryKey entry;
    OtherKindFacts facts;
    static char command[UninstallStringCapacity];
    char location[PathCapacity] = "";
    command[0] = '\0';
    facts.EntryExists = entry.OpenToRead(PerUserInstall ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key);
    if (facts.EntryExists) {
        entry.ReadText(texts::UninstallStringValue, command);
        entry.ReadText(texts::InstallLocationValue, location);
    }
    facts.HasCommand = command[0] != '\0';
    static char argument[MaxArgumentLength + 1];
    if (facts.HasCommand) {
        GetArgument(command, 0, argument);
        facts.StartsKitUninstaller = IsKitUninstaller(argument);
    }
    if (facts.HasCommand && location[0] == '\0') {
        GetArgument(command, 1, argument);
        CopyText(location, argument);
    }
    char folder[PathCapacity];
    if (!PerUserInstall && facts.StartsKitUninstaller && location[0] != '\0' && CopyText(folder, location) &&
        AppendBackslash(folder)) {
        facts.FolderOfTheMachine = MachineEntryClaims(folder);
        if (facts.FolderOfTheMachine) Note("the user's entry of the product names a folder of the machine's: ", folder);
    }
    if (!RefusedBesideOtherKind(facts)) return;
    Note(PerUserInstall ? "refused: the product is installed for all users of the machine in "
                        : "refused: the product is installed for this user only in ",
         location);
    char format[400] = "";
    CopyWindows1252(format, PerUserInstall ? texts::InstalledForAllUsers : texts::InstalledForThisUser);
    static char message[4 * PathCapacity + 400];
    wsprintfA(message, format, Log.ProductName, location);
    ShowComposedBox(SilentRun ? nullptr : WelcomeWindow, message, texts::InstallImpossible,
                    MB_OK | MB_ICONINFORMATION);
    EndProgram(SilentRun ? ExitNothingDone : ExitSuccess);
}
