#include "common/upgrade_plan.h"

#include "common/names.h"
#include "common/paths.h"

namespace {

// Whether `name` is a level of `path`: "data" of "data\x.txt", as Windows
// compares names.
bool IsLevelOf(const char* name, const char* path) {
    std::size_t length = TextLength(name);
    if (length == 0 || TextLength(path) <= length || path[length] != '\\') return false;
    char level[sizeof(ShortString::Text)];
    if (!CopyText(level, path) || length >= sizeof level) return false;
    level[length] = '\0';
    return SameName(level, name);
}

}  // namespace

void PlanOldFiles(const InstallLog& oldLog, const InstallLog& newLog, OldFileFate (&fates)[MaxEntries + 1]) {
    for (OldFileFate& fate : fates) fate = OldFileFate::Kept;
    for (unsigned i = 1; i <= oldLog.EntryCount && i <= MaxEntries; ++i) {
        const char* name = oldLog.Entries[i].FileName.Text;
        bool listed = false;
        bool level = false;
        for (unsigned j = 1; j <= newLog.EntryCount && j <= MaxEntries && !listed; ++j) {
            const char* newName = newLog.Entries[j].FileName.Text;
            listed = SameName(name, newName);
            level = level || IsLevelOf(name, newName);
        }
        fates[i] = listed ? OldFileFate::Kept : level ? OldFileFate::BecomesFolder : OldFileFate::Dropped;
    }
}

void PlanDroppedFiles(const InstallLog& oldLog, const InstallLog& newLog, bool (&dropped)[MaxEntries + 1]) {
    OldFileFate fates[MaxEntries + 1];
    PlanOldFiles(oldLog, newLog, fates);
    for (unsigned i = 0; i <= MaxEntries; ++i) dropped[i] = fates[i] == OldFileFate::Dropped;
}

bool RelocatedName(const char* name, const FolderSetAside* folders, std::size_t count, char* relocated,
                   std::size_t capacity) {
    for (std::size_t k = 0; k < count; ++k) {
        if (!IsLevelOf(folders[k].Name, name)) continue;
        return CopyText(relocated, capacity, folders[k].Aside) &&
               AppendText(relocated, capacity, name + TextLength(folders[k].Name));
    }
    return CopyText(relocated, capacity, name);
}
