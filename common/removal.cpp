#include "common/removal.h"

#include <cstring>

#include "common/command_line.h"
#include "common/labels.h"
#include "common/names.h"
#include "common/paths.h"

namespace {

unsigned Depth(const char* name, std::size_t length) {
    unsigned depth = 0;
    for (std::size_t i = 0; i < length; ++i) depth += name[i] == '\\';
    return depth;
}

}  // namespace

namespace {

// An in-place heap sort: a few hundred bytes in each program, where the
// library's sort would cost kilobytes, and n log n where the folders of a
// deep product number in the thousands.
template <typename T, typename Less> void SortBy(T* items, std::size_t count, Less less) {
    auto siftDown = [&](std::size_t root, std::size_t end) {
        for (std::size_t child = 2 * root + 1; child < end; root = child, child = 2 * root + 1) {
            if (child + 1 < end && less(items[child], items[child + 1])) ++child;
            if (!less(items[root], items[child])) return;
            T held = items[root];
            items[root] = items[child];
            items[child] = held;
        }
    };
    for (std::size_t i = count / 2; i-- > 0;) siftDown(i, count);
    for (std::size_t end = count; end-- > 1;) {
        T held = items[0];
        items[0] = items[end];
        items[end] = held;
        siftDown(0, end);
    }
}

// A folder a listed name passes through, with the place it was met in the
// log (entry by entry, each from the top down).
struct FolderSeen {
    FolderRef Folder;
    std::uint16_t Seen;
    std::uint8_t Depth;
};

const char* TextOf(const InstallLog& log, const FolderRef& folder) {
    return log.Entries[folder.Entry].FileName.Text;
}

// The next character of a name for the walk's order: a separator before
// every other character.
char32_t NextWalkKey(const char* text, std::size_t length, std::size_t& pos) {
    if (text[pos] != '\\') return NextFolded(text, length, pos);
    ++pos;
    return 0;
}

}  // namespace

std::size_t ListFoldersOf(const InstallLog& log, const bool* only, FolderRef* folders, std::size_t capacity) {
    static FolderSeen seen[MaxListedFolders];
    std::size_t count = 0;
    for (unsigned i = 1; i <= log.EntryCount && i <= MaxEntries; ++i) {
        if (only != nullptr && !only[i]) continue;
        const ShortString& name = log.Entries[i].FileName;
        std::uint8_t depth = 0;
        for (std::size_t end = 1; end < name.Length && count < MaxListedFolders; ++end) {
            if (name.Text[end] != '\\') continue;
            ++depth;
            seen[count] = {{static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(end)},
                           static_cast<std::uint16_t>(count), depth};
            ++count;
        }
    }
    // One folder, however spelled, is kept where it was met first: sorted by
    // name, its spellings lie together, the first met first.
    SortBy(seen, count, [&](const FolderSeen& a, const FolderSeen& b) {
        int order = CompareFolded(TextOf(log, a.Folder), a.Folder.Length, TextOf(log, b.Folder), b.Folder.Length);
        return order != 0 ? order < 0 : a.Seen < b.Seen;
    });
    std::size_t unique = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const FolderRef& folder = seen[k].Folder;
        if (unique > 0 && CompareFolded(TextOf(log, seen[unique - 1].Folder), seen[unique - 1].Folder.Length,
                                        TextOf(log, folder), folder.Length) == 0) {
            continue;
        }
        seen[unique++] = seen[k];
    }
    // Past the room given, the folders met first are kept.
    if (unique > capacity) {
        SortBy(seen, unique, [](const FolderSeen& a, const FolderSeen& b) { return a.Seen < b.Seen; });
        unique = capacity;
    }
    // Deepest first; folders of one depth keep the order of the log.
    SortBy(seen, unique, [](const FolderSeen& a, const FolderSeen& b) {
        return a.Depth != b.Depth ? a.Depth > b.Depth : a.Seen < b.Seen;
    });
    for (std::size_t k = 0; k < unique; ++k) folders[k] = seen[k].Folder;
    return unique;
}

void OrderForOneWalk(const InstallLog& log, FolderRef* folders, std::size_t count) {
    // The order of a walk that leaves each folder after everything below it,
    // and the folders beside each other by name, a separator before any
    // other character.
    SortBy(folders, count, [&](const FolderRef& a, const FolderRef& b) {
        const char* aText = TextOf(log, a);
        const char* bText = TextOf(log, b);
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < a.Length && j < b.Length) {
            char32_t aKey = NextWalkKey(aText, a.Length, i);
            char32_t bKey = NextWalkKey(bText, b.Length, j);
            if (aKey != bKey) return aKey < bKey;
        }
        // One begins the other: a folder below another comes first; a
        // longer name beside it comes after.
        if (i < a.Length) return aText[i] == '\\';
        if (j < b.Length) return bText[j] != '\\';
        return false;
    });
}

unsigned ProductFolderLevels(const char* programDir, const char* folderName) {
    std::size_t dirLength = std::strlen(programDir);
    std::size_t nameLength = std::strlen(folderName);
    if (dirLength > 0 && programDir[dirLength - 1] == '\\') --dirLength;
    if (nameLength == 0 || nameLength + 1 > dirLength) return 1;
    const char* tail = programDir + dirLength - nameLength;
    if (tail[-1] != '\\' || !SamePrefix(tail, folderName, nameLength)) return 1;
    return Depth(folderName, nameLength) + 1;
}

unsigned RemovableFolderLevels(const char* programDir, const char* folderName, const MadeRecord& made) {
    if (!made.Recorded || made.FolderLevels <= 1) return 1;
    unsigned levels = ProductFolderLevels(programDir, folderName);
    return levels < made.FolderLevels ? levels : made.FolderLevels;
}

bool MayRemoveGroupFolder(const char* groupName, const MadeRecord& made, bool heldProductShortcut) {
    if (!made.Recorded) return heldProductShortcut;
    return groupName[0] != '\0' && SameName(made.Group, groupName);
}

unsigned FolderLevelsToRecord(unsigned madeNow, bool sameFolder, const MadeRecord& old) {
    if (madeNow > 0 || !sameFolder || !old.Recorded) return madeNow;
    return old.FolderLevels;
}

bool GroupToRecord(bool madeNow, const char* groupName, bool replaced, const MadeRecord& old) {
    if (madeNow) return true;
    return replaced && old.Recorded && groupName[0] != '\0' && SameName(old.Group, groupName);
}

namespace {

bool NamesFolder(const char* path, const char* folder) {
    char withBackslash[MaxArgumentLength + 2];
    if (path[0] == '\0' || !CopyText(withBackslash, path) || !AppendBackslash(withBackslash)) return false;
    return SameName(withBackslash, folder);
}

}  // namespace

bool EntryNamesFolder(const char* uninstallString, const char* installLocation, const char* programDir) {
    char argument[MaxArgumentLength + 1];
    GetArgument(uninstallString, 1, argument);
    return NamesFolder(argument, programDir) || NamesFolder(installLocation, programDir);
}

bool CommandStartsProgram(const char* command, const char* program) {
    char argument[MaxArgumentLength + 1];
    GetArgument(command, 0, argument);
    return argument[0] != '\0' && SameName(argument, program);
}

bool MayHaveDesktopShortcut(const char* caption) {
    return std::strchr(caption, '\\') == nullptr;
}

bool ListsDesktopShortcuts(const InstallLog& log) {
    for (unsigned i = 1; i <= log.EntryCount && i <= MaxEntries; ++i) {
        const LogEntry& entry = log.Entries[i];
        if (ClassifyLabel(entry.Label.Text) == LabelKind::Caption && IsProgramFile(entry.FileName.Text) &&
            MayHaveDesktopShortcut(entry.Label.Text)) {
            return true;
        }
    }
    return false;
}
