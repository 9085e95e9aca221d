#include "common/win/uninstall_entry_win.h"

#include "common/removal.h"
#include "common/win/registry.h"

EntryFacts ReadEntry(HKEY root, const char* keyPath) {
    EntryFacts facts;
    RegistryKey key;
    if (!key.OpenOnly(root, keyPath)) return facts;
    facts.Exists = true;
    key.ReadText(texts::UninstallStringValue, facts.UninstallString);
    key.ReadText(texts::InstallLocationValue, facts.InstallLocation);
    return facts;
}

void RemoveEntryValues(HKEY root, const char* keyPath) {
    {
        RegistryKey key;
        if (!key.OpenOnly(root, keyPath)) return;
        for (const char* name : EntryValueNames) key.DeleteValue(name);
    }
    RegistryKey::DeleteIfNoSubKeys(root, keyPath);
}

bool AnotherEntryStarts(HKEY root, const char* exceptName, const char* program) {
    char uninstallKey[UninstallKeyCapacity];
    CopyText(uninstallKey, texts::UninstallKeyPrefix);
    uninstallKey[TextLength(uninstallKey) - 1] = '\0';
    RegistryKey entries;
    if (!entries.OpenOnly(root, uninstallKey)) return false;
    char name[256];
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
