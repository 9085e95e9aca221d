#include "common/path_limits.h"

#include <cstring>

#include "common/labels.h"
#include "common/log_limits.h"
#include "common/paths.h"
#include "common/texts.h"

namespace {

// Keeps the path that passes its limit by the most.
class Worst {
public:
    explicit Worst(PathLimitCheck& check) : check_(check) {
        check_ = PathLimitCheck();
    }

    void Consider(PathLimit limit, const char* path) {
        std::size_t length = Utf16Length(path);
        std::size_t max = limit == PathLimit::Folder ? MaxFolderPath : MaxFilePath;
        if (length <= max) return;
        if (check_.Limit != PathLimit::None && length - max <= check_.Length - check_.Max) return;
        check_.Limit = limit;
        check_.Length = length;
        check_.Max = max;
        CopyText(check_.Path, path);
    }

    // A path and, when something is there to be replaced, the name it is set
    // aside under first (the run's suffix has a fixed length).
    // A folder where the file goes is set aside whole: what it holds then
    // lies below the aside name.
    void ConsiderFile(const char* path, InstallListing* listing) {
        Consider(PathLimit::File, path);
        PathKind there = listing == nullptr ? PathKind::Missing : listing->KindOf(path);
        if (there == PathKind::Missing) return;
        char aside[LimitPathCapacity];
        if (!AsideOf(path, aside)) return;
        Consider(PathLimit::File, aside);
        char relative[LimitPathCapacity];
        if (there == PathKind::Folder && listing->LongestBelow(path, relative, sizeof relative) &&
            AppendBackslash(aside) && AppendText(aside, relative)) {
            Consider(PathLimit::File, aside);
        }
    }

private:
    // The name a path is set aside under (the run's suffix has a fixed length).
    static bool AsideOf(const char* path, char (&aside)[LimitPathCapacity]) {
        char suffix[AsideSuffixLength + 1];
        ComposeAsideSuffix(suffix, 0);
        return ComposeAsideName(aside, sizeof aside, path, suffix);
    }

    PathLimitCheck& check_;
};

bool Join(char (&path)[LimitPathCapacity], const char* folder, const char* name) {
    return CopyText(path, folder) && AppendText(path, name);
}

// The folder with its final backslash: the form every folder of the kit has.
void FolderForm(char (&folder)[LimitPathCapacity], const char* text) {
    if (!CopyText(folder, text) || !AppendBackslash(folder)) folder[0] = '\0';
}

void WithoutBackslash(char* path) {
    std::size_t length = std::strlen(path);
    if (length > 0 && path[length - 1] == '\\') path[length - 1] = '\0';
}

}  // namespace

PathLimitCheck CheckInstallPaths(const InstallLog& log, const InstallTargets& targets, InstallListing* listing) {
    PathLimitCheck check;
    Worst worst(check);
    char product[LimitPathCapacity];
    FolderForm(product, targets.Product);
    char path[LimitPathCapacity];
    CopyText(path, product);
    WithoutBackslash(path);
    // Its levels are shorter: the deepest one stands for them all.
    worst.Consider(PathLimit::Folder, path);

    InstallFolders folders = {targets.Source, product, targets.Windows, targets.PerUser};
    for (unsigned i = 1; i <= log.EntryCount && i <= MaxEntries; ++i) {
        const LogEntry& entry = log.Entries[i];
        if (Join(path, targets.Source, entry.FileName.Text)) worst.Consider(PathLimit::File, path);
        const char* folder = FolderOf(entry, folders);
        if (!Join(path, folder, entry.FileName.Text)) continue;
        if (folder == folders.Product) {
            std::size_t part = FolderPartLength(entry.FileName.Text);
            if (part > 0) {
                char below[LimitPathCapacity];
                CopyText(below, path);
                below[std::strlen(folder) + part - 1] = '\0';
                worst.Consider(PathLimit::Folder, below);
                // A file at a level, set aside first, fits with it: a folder of
                // at most MaxFolderPath units and its aside suffix make at
                // most MaxFilePath.
            }
        }
        worst.ConsiderFile(path, listing);
    }

    char group[LimitPathCapacity] = "";
    if (targets.Programs[0] != '\0' && Join(group, targets.Programs, log.GroupName)) {
        worst.Consider(PathLimit::Folder, group);
        AppendBackslash(group);
    }
    static PlannedShortcut shortcuts[MaxShortcuts];
    std::size_t count = ListShortcuts(log, {targets.PerUser, targets.Desktop[0] != '\0'}, shortcuts, MaxShortcuts);
    for (std::size_t k = 0; k < count; ++k) {
        const PlannedShortcut& shortcut = shortcuts[k];
        const char* folder = shortcut.Folder == LinkFolder::Group ? group : targets.Desktop;
        if (folder[0] != '\0' && Join(path, folder, shortcut.Name)) worst.ConsiderFile(path, listing);
    }
    return check;
}

std::size_t LongestProductFolder(const InstallLog& log, bool asides) {
    std::size_t longest = MaxFolderPath;
    auto atMost = [&](std::size_t limit, std::size_t below) {
        // The folder, its backslash and what lies below it.
        std::size_t room = limit > below ? limit - below - 1 : 0;
        if (room < longest) longest = room;
    };
    for (unsigned i = 1; i <= log.EntryCount && i <= MaxEntries; ++i) {
        const char* name = log.Entries[i].FileName.Text;
        std::size_t length = Utf16Length(name);
        atMost(MaxFilePath, length + (asides ? AsideSuffixLength : 0));
        std::size_t part = FolderPartLength(name);
        if (part > 0) atMost(MaxFolderPath, Utf16LengthOf(name, part - 1));
    }
    return longest;
}

std::size_t LongestDefaultProductFolder(const InstallLog& log) {
    return LongestDefaultFolder(DefaultFolder::Base) + Utf16Length(log.FolderName);
}

namespace {

void AppendUnits(char* text, std::size_t capacity, std::size_t units) {
    AppendNumberWithin(text, capacity, static_cast<unsigned long>(units), 10);
}

}  // namespace

void ComposePathTooLongMessage(char* text, std::size_t capacity, const PathLimitCheck& check,
                               const char* proposedBase) {
    text[0] = '\0';
    if (proposedBase != nullptr) {
        AppendWindows1252(text, capacity, texts::ProposedFolderTooLong);
        AppendText(text, capacity, proposedBase);
        AppendWindows1252(text, capacity, texts::ProposedFolderTooLongEnd);
        AppendText(text, capacity, "\r\n\r\n");
    }
    AppendWindows1252(text, capacity, texts::PathTooLong);
    AppendText(text, capacity, "\r\n");
    AppendText(text, capacity, check.Path);
    AppendText(text, capacity, "\r\n");
    AppendWindows1252(text, capacity, texts::PathTooLongHas);
    AppendUnits(text, capacity, check.Length);
    AppendWindows1252(text, capacity, texts::PathTooLongLimit);
    AppendUnits(text, capacity, check.Max);
    AppendWindows1252(text, capacity, check.Limit == PathLimit::Folder ? texts::FolderLimitEnd : texts::FileLimitEnd);
    AppendWindows1252(text, capacity, texts::ChooseShorterTarget);
}

void ComposeBaseFolderTooLongMessage(char* text, std::size_t capacity, const char* valueName, const char* baseFolder,
                                     std::size_t proposedLength, std::size_t limit) {
    text[0] = '\0';
    AppendWindows1252(text, capacity, texts::ProposedFolderTooLong);
    AppendText(text, capacity, valueName);
    AppendWindows1252(text, capacity, texts::ProposedFolderTooLongEnd);
    AppendText(text, capacity, "\r\n");
    AppendText(text, capacity, baseFolder);
    AppendText(text, capacity, "\r\n");
    AppendWindows1252(text, capacity, texts::ProposedTargetHas);
    AppendUnits(text, capacity, proposedLength);
    AppendWindows1252(text, capacity, texts::PathTooLongLimit);
    AppendUnits(text, capacity, limit);
    AppendWindows1252(text, capacity, texts::FolderLimitEnd);
    AppendWindows1252(text, capacity, texts::ChooseShorterTarget);
}
