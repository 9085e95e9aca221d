#include "common/win/uninstall_entry_win.h"

#include "common/names.h"
#include "common/removal.h"
#include "common/win/registry.h"

EntryFacts ReadEntry(HKEY root, const char* keyPath) {
    EntryFacts facts = {};
    RegistryKey key;
    if (!key.OpenOnly(root, keyPath)) return facts;
    facts.Exists = true;
    key.ReadText(texts::UninstallStringValue, facts.UninstallString);
    key.ReadText(texts::InstallLocationValue, facts.InstallLocation);
    facts.RecordsMade = key.ReadNumber(texts::FoldersMadeValue, facts.FoldersMade);
    key.ReadText(texts::GroupMadeValue, facts.GroupMade);
    // A value that does not fit, or is no text, is no value the installer
    // wrote: it reads as present, and as no scope the installer knows.
    facts.HasShortcutScope = RegQueryValueExA(key.Handle(), texts::ShortcutScopeValue, nullptr, nullptr, nullptr,
                                              nullptr) == ERROR_SUCCESS;
    if (facts.HasShortcutScope && !key.ReadText(texts::ShortcutScopeValue, facts.ShortcutScopeText)) {
        CopyText(facts.ShortcutScopeText, "?");
    }
    return facts;
}

RecordedScope EntryFacts::Scope(bool machineEntry) const {
    return ReadRecordedScope(machineEntry, HasShortcutScope, ShortcutScopeText);
}

MadeRecord EntryFacts::Made() const {
    MadeRecord made;
    made.Recorded = RecordsMade;
    made.FolderLevels = FoldersMade;
    made.Group = GroupMade;
    return made;
}

void RemoveEntryValues(HKEY root, const char* keyPath) {
    {
        RegistryKey key;
        if (!key.OpenOnly(root, keyPath)) return;
        for (const char* name : EntryValueNames) key.DeleteValue(name);
    }
    if (!RegistryKey::DeleteIfNoSubKeys(root, keyPath)) return;
    // The keys a FolderName of several levels made ("Acme" for "Acme\Tool")
    // go when nothing else is in them; so does a user's Uninstall key, which
    // a per-user install may have started. The machine's stays.
    char parent[UninstallKeyCapacity];
    CopyText(parent, keyPath);
    std::size_t lastKept = TextLength(texts::UninstallKeyPrefix) - (root == HKEY_CURRENT_USER ? 2 : 1);
    for (;;) {
        std::size_t length = FolderPartLength(parent);
        if (length == 0 || length - 1 <= lastKept) return;
        parent[length - 1] = '\0';
        if (!RegistryKey::DeleteIfEmpty(root, parent)) return;
    }
}

bool AnotherEntryStarts(HKEY root, const char* exceptName, const char* program) {
    char uninstallKey[UninstallKeyCapacity];
    CopyText(uninstallKey, texts::UninstallKeyPrefix);
    uninstallKey[TextLength(uninstallKey) - 1] = '\0';
    RegistryKey entries;
    if (!entries.OpenOnly(root, uninstallKey)) return false;
    char name[SubKeyNameCapacity];
    for (DWORD i = 0; entries.SubKeyName(i, name); ++i) {
        if (SameName(name, exceptName)) continue;
        char keyPath[UninstallKeyCapacity];
        if (!ComposeUninstallKey(keyPath, name)) continue;
        RegistryKey entry;
        char command[UninstallStringCapacity];
        if (entry.OpenOnly(root, keyPath) && entry.ReadText(texts::UninstallStringValue, command) &&
            CommandStartsProgram(command, program)) {
            return true;
        }
    }
    return false;
}

namespace {

// Entries nest as deep as a FolderName of several levels; a depth this
// search does not reach is far beyond any real one.
constexpr unsigned MaxEntryDepth = 16;

bool ClaimsBelow(const char* keyPath, const char* folder, const char* exceptProgram, unsigned depth) {
    RegistryKey key;
    if (!key.OpenToRead(HKEY_LOCAL_MACHINE, keyPath)) return false;
    char command[UninstallStringCapacity];
    char location[PathCapacity];
    key.ReadText(texts::UninstallStringValue, command);
    key.ReadText(texts::InstallLocationValue, location);
    if (depth > 0 && EntryNamesFolder(command, location, folder) &&
        (exceptProgram == nullptr || !CommandStartsProgram(command, exceptProgram))) {
        return true;
    }
    if (depth == MaxEntryDepth) return false;
    char name[SubKeyNameCapacity];
    for (DWORD i = 0; key.SubKeyName(i, name); ++i) {
        char below[UninstallKeyCapacity];
        if (!CopyText(below, keyPath) || !AppendText(below, "\\") || !AppendText(below, name)) continue;
        if (ClaimsBelow(below, folder, exceptProgram, depth + 1)) return true;
    }
    return false;
}

}  // namespace

bool MachineEntryClaims(const char* folder, const char* exceptProgram) {
    char uninstallKey[UninstallKeyCapacity];
    CopyText(uninstallKey, texts::UninstallKeyPrefix);
    uninstallKey[TextLength(uninstallKey) - 1] = '\0';
    return ClaimsBelow(uninstallKey, folder, exceptProgram, 0);
}
