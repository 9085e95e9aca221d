#include "common/install_plan.h"

#include <cstring>

#include "common/labels.h"
#include "common/names.h"
#include "common/texts.h"
#include "common/uninstall_entry.h"

namespace {

// Cut to what the field holds, counted in UTF-16 units as the field counts.
template <std::size_t N> void CopyCut(char (&dest)[N], const char* source) {
    std::size_t length = std::strlen(source);
    if (length >= ChoiceTextCapacity) length = ChoiceTextCapacity - 1;
    std::memcpy(dest, source, length);
    dest[length] = '\0';
    CutToUnits(dest, ChoiceTextUnits);
}

void AddRecord(InstallPlan& plan, JournalKind kind, unsigned entry, std::size_t length) {
    if (plan.RecordCount >= MaxPlannedRecords) return;
    plan.Records[plan.RecordCount++] = {kind, static_cast<std::uint16_t>(entry), static_cast<std::uint16_t>(length),
                                        0, false};
}

// An aside record of `path` (entry's target or a level of it, `length`
// characters), which is there: a folder when `folder`. Its name as the disk
// spells it is asked for once, here.
void AddAside(InstallPlan& plan, unsigned entry, const char* path, std::size_t length, bool folder,
              InstallListing& listing) {
    if (plan.RecordCount >= MaxPlannedRecords) return;
    AddRecord(plan, JournalKind::Aside, entry, length);
    PlannedRecord& record = plan.Records[plan.RecordCount - 1];
    record.OfFolder = folder;
    if (plan.DiskNameCount < MaxDiskNames &&
        listing.NameOnDisk(path, plan.DiskNames[plan.DiskNameCount], sizeof plan.DiskNames[0])) {
        record.DiskName = static_cast<std::uint16_t>(++plan.DiskNameCount);
    }
}

// Whether the file at `path` is spelt on the disk as the log spells it,
// letter case included: a new spelling comes only with a new copy.
bool SpelledAsListed(const char* path, InstallListing& listing) {
    char name[InstallPathCapacity];
    return listing.NameOnDisk(path, name, sizeof name) && std::strcmp(name, path + FolderPartLength(path)) == 0;
}

// Whether an earlier entry's records already set the file at `level` aside.
bool LevelSetAside(const InstallPlan& plan, const char* level) {
    std::size_t length = TextLength(level);
    for (std::size_t k = 0; k < plan.RecordCount; ++k) {
        const PlannedRecord& record = plan.Records[k];
        char path[InstallPathCapacity];
        if (record.Kind != JournalKind::Aside || record.Length != length || record.Entry == 0 ||
            !ComposeTarget(plan, record.Entry, path)) {
            continue;
        }
        path[length] = '\0';
        if (SameName(path, level)) return true;
    }
    return false;
}

// A folder record for each level of `path` from its first `insideFrom`
// characters on (a drive's root is no level) that is not there; for every
// level when `noneExist`. Below the product folder (an entry's levels), a
// file where a level must be is set aside first.
void AddMissingLevels(InstallPlan& plan, const char* path, std::size_t insideFrom, unsigned entry, bool noneExist,
                      InstallListing& listing) {
    char level[InstallPathCapacity];
    if (!CopyText(level, path)) return;
    for (std::size_t i = insideFrom; level[i] != '\0'; ++i) {
        if (level[i] != '\\' || i == 0 || level[i - 1] == ':') continue;
        level[i] = '\0';
        PathKind kind = noneExist ? PathKind::Missing : listing.KindOf(level);
        if (kind == PathKind::File && entry != 0 && !LevelSetAside(plan, level)) {
            AddAside(plan, entry, level, i, false, listing);
            kind = PathKind::Missing;
        }
        if (kind == PathKind::Missing) AddRecord(plan, JournalKind::Folder, entry, i);
        level[i] = '\\';
    }
}

bool Join(char (&path)[InstallPathCapacity], const char* folder, const char* name) {
    return CopyText(path, folder) && AppendText(path, name);
}

}  // namespace

void ProposedChoices(InstallChoices& choices, const char* source, const char* proposedTarget) {
    CopyCut(choices.Source, source);
    CopyCut(choices.Destination, proposedTarget);
    choices.DesktopShortcuts = true;
    choices.StartProgram = true;
}

bool WantsDesktopShortcuts(const InstallChoices& choices) {
    return choices.DesktopShortcuts && !choices.NoDesktop;
}

const char* UninstallerFolder(const InstallFolders& folders) {
    return folders.PerUser ? folders.Product : folders.Windows;
}

const char* FolderOf(const LogEntry& entry, const InstallFolders& folders) {
    return ClassifyLabel(entry.Label.Text) == LabelKind::Deinst ? UninstallerFolder(folders) : folders.Product;
}

void ComposeAsideSuffix(char (&suffix)[AsideSuffixLength + 1], unsigned long seed) {
    CopyText(suffix, AsideMark);
    // The size given: where unsigned long is as wide as std::size_t, the
    // array form would lose to the one that takes a capacity.
    AppendNumberWithin(suffix, sizeof suffix, seed & 0xFFFFFFFFul, 16, 8);
}

bool ComposeAsideName(char* aside, std::size_t capacity, const char* path, const char* suffix) {
    return CopyText(aside, capacity, path) && AppendText(aside, capacity, suffix);
}

void PlanProductFolder(InstallPlan& plan, const InstallLog& log, const InstallFolders& folders,
                       const char* asideSuffix, InstallListing& listing) {
    plan.Log = &log;
    plan.Folders = folders;
    CopyText(plan.AsideSuffix, asideSuffix);
    plan.RecordCount = 0;
    plan.DiskNameCount = 0;
    for (PlannedFile& file : plan.Files) file = PlannedFile();
    // In a product folder this run makes, nothing is there yet: the plan
    // asks no more about the files and folders that go into it.
    plan.FreshProductFolder = listing.KindOf(folders.Product) == PathKind::Missing;
    AddMissingLevels(plan, folders.Product, 0, 0, false, listing);
}

void PlanFiles(InstallPlan& plan, bool productFolderMayBeSource, InstallListing& listing) {
    const InstallLog& log = *plan.Log;
    char key[UninstallKeyCapacity];
    if (log.FolderName[0] != '\0' && ComposeUninstallKey(key, log.FolderName)) {
        AddRecord(plan, JournalKind::Entry, 0, 0);
    }
    std::size_t productLength = TextLength(plan.Folders.Product);
    for (unsigned i = 1; i <= log.EntryCount && i <= MaxEntries; ++i) {
        const char* folder = FolderOf(log.Entries[i], plan.Folders);
        PlannedFile& file = plan.Files[i];
        file.InProductFolder = folder == plan.Folders.Product;
        char source[InstallPathCapacity];
        char target[InstallPathCapacity];
        if (!ComposeSource(plan, i, source) || !ComposeTarget(plan, i, target)) continue;
        // Installing into the distribution folder itself: such a file is
        // already in place. Only a distribution lying in the Windows folder
        // meets the uninstaller's own file there.
        bool mayBeSource = !file.InProductFolder || productFolderMayBeSource;
        file.OwnSource = mayBeSource && listing.IsSameFile(source, target);
        if (file.OwnSource) continue;
        bool inFreshFolder = plan.FreshProductFolder && file.InProductFolder;
        if (file.InProductFolder) AddMissingLevels(plan, target, productLength, i, inFreshFolder, listing);
        PathKind there = inFreshFolder ? PathKind::Missing : listing.KindOf(target);
        // A file already there as the copy would leave it (an install run
        // again, or a file an upgrade does not change) is left in place:
        // nothing to set aside, write, force to the disk and delete.
        file.Unchanged = there == PathKind::File && SpelledAsListed(target, listing) &&
                         listing.HoldsSameContent(source, target, TextLength(folder));
        if (file.Unchanged) continue;
        file.Replaces = there != PathKind::Missing;
        file.ReplacesFolder = there == PathKind::Folder;
        if (file.Replaces) {
            AddAside(plan, i, target, TextLength(target), file.ReplacesFolder, listing);
        } else {
            AddRecord(plan, JournalKind::New, i, TextLength(target));
        }
    }
}

bool ComposeSource(const InstallPlan& plan, unsigned entry, char (&path)[InstallPathCapacity]) {
    return Join(path, plan.Folders.Source, plan.Log->Entries[entry].FileName.Text);
}

bool ComposeTarget(const InstallPlan& plan, unsigned entry, char (&path)[InstallPathCapacity]) {
    const LogEntry& listed = plan.Log->Entries[entry];
    return Join(path, FolderOf(listed, plan.Folders), listed.FileName.Text);
}

bool ComposeRecordPath(const InstallPlan& plan, const PlannedRecord& record, char (&path)[InstallPathCapacity]) {
    if (record.Kind == JournalKind::Entry) return false;
    bool whole = record.Kind != JournalKind::Folder;
    if (record.Entry == 0) {
        if (whole || !CopyText(path, plan.Folders.Product)) return false;
    } else if (!ComposeTarget(plan, record.Entry, path)) {
        return false;
    }
    if ((!whole || record.Kind == JournalKind::Aside) && record.Length < TextLength(path)) path[record.Length] = '\0';
    if (record.Kind != JournalKind::Aside || record.DiskName == 0 || record.DiskName > plan.DiskNameCount) return true;
    // The same name but for letter case (the disk's own spelling), or the
    // composed path stays.
    const char* onDisk = plan.DiskNames[record.DiskName - 1];
    std::size_t folder = FolderPartLength(path);
    if (!SameName(path + folder, onDisk)) return true;
    path[folder] = '\0';
    return AppendText(path, onDisk);
}

std::size_t ListShortcuts(const InstallLog& log, const ShortcutRules& rules, PlannedShortcut* shortcuts,
                          std::size_t capacity) {
    std::size_t count = 0;
    auto add = [&](LinkFolder folder, unsigned entry, const char* name, const char* extension) {
        if (count >= capacity) return;
        PlannedShortcut& shortcut = shortcuts[count++];
        shortcut.Folder = folder;
        shortcut.Entry = static_cast<std::uint16_t>(entry);
        CopyText(shortcut.Name, name);
        AppendText(shortcut.Name, extension);
    };
    for (unsigned i = 1; i <= log.EntryCount && i <= MaxEntries; ++i) {
        const LogEntry& entry = log.Entries[i];
        LabelKind kind = ClassifyLabel(entry.Label.Text);
        if (kind == LabelKind::Deinst && rules.UninstallLink) add(LinkFolder::Group, i, texts::UninstallLink, "");
        if (kind != LabelKind::Caption) continue;
        add(LinkFolder::Group, i, entry.Label.Text, texts::LinkExtension);
        // The desktop's folders are not the product's: a caption with a
        // folder part is made in the group only.
        if (rules.DesktopShortcuts && IsProgramFile(entry.FileName.Text) && MayHaveDesktopShortcut(entry.Label.Text)) {
            add(LinkFolder::Desktop, i, entry.Label.Text, texts::LinkExtension);
        }
    }
    return count;
}

unsigned ProgramToStart(const InstallLog& log) {
    unsigned program = 0;
    for (unsigned i = 1; i <= log.EntryCount && i <= MaxEntries; ++i) {
        const LogEntry& entry = log.Entries[i];
        if (ClassifyLabel(entry.Label.Text) == LabelKind::Caption && IsProgramFile(entry.FileName.Text)) program = i;
    }
    return program;
}

void PlanShortcuts(ShortcutPlan& plan, const InstallLog& log, bool perUser, bool desktopShortcuts, bool groupKnown,
                   bool desktopKnown, ShortcutListing& listing) {
    plan.GroupKnown = groupKnown;
    plan.DesktopKnown = desktopKnown;
    ShortcutRules rules = {perUser, desktopShortcuts && desktopKnown};
    plan.Count = ListShortcuts(log, rules, plan.Shortcuts, MaxShortcuts);
    plan.RecordCount = 0;
    auto add = [&](JournalKind kind, std::size_t shortcut) {
        plan.Records[plan.RecordCount++] = {kind, static_cast<std::uint16_t>(shortcut)};
    };
    if (groupKnown && listing.GroupToMake()) add(JournalKind::Folder, MaxShortcuts);
    for (std::size_t k = 0; k < plan.Count; ++k) {
        const PlannedShortcut& shortcut = plan.Shortcuts[k];
        if (shortcut.Folder == LinkFolder::Group && !groupKnown) continue;
        if (listing.ReachedThroughLink(shortcut)) continue;
        ShortcutOwner owner = listing.OwnerOf(shortcut);
        if (owner == ShortcutOwner::Others) continue;  // never made
        add(owner == ShortcutOwner::Nobody ? JournalKind::New : JournalKind::Aside, k);
    }
}
