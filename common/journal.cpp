/*
 * Turns journal records into lines and back, judges whether records read back name only what a run
 * of this product may touch, and plans the steps of a commit. ReadJournalText cuts the buffer into
 * lines and ParseJournalLine cuts each line into parts that point into that buffer, so the buffer
 * must outlive the records. CheckJournal then takes the records in order, because what is allowed
 * depends on whether a commit came earlier. PlanCommit refers to records by index and carries
 * nothing out itself.
 */
#include "common/journal.h"

#include <cstring>

#include "common/paths.h"
#include "common/uninstall_entry.h"

namespace {

struct KindName {
    JournalKind Kind;
    const char* Name;
    bool TwoParts;
};

// Writing and reading share this table, so a kind missing here can be neither composed nor parsed.
// TwoParts decides both whether a "|" is written and whether one is demanded.
constexpr KindName Kinds[] = {
    {JournalKind::Folder, "folder", false}, {JournalKind::New, "new", false},
    {JournalKind::Aside, "aside", true},    {JournalKind::Entry, "entry", true},
    {JournalKind::Text, "text", true},      {JournalKind::Number, "number", true},
    {JournalKind::NoEntry, "noentry", true},
    {JournalKind::Commit, "commit", false},       {JournalKind::Remove, "remove", false},
    {JournalKind::RemoveFolder, "removefolder", false}, {JournalKind::RemoveEntry, "removeentry", true},
};

const KindName* Find(JournalKind kind) {
    for (const KindName& k : Kinds) {
        if (k.Kind == kind) return &k;
    }
    return nullptr;
}

bool HasLineEnd(const char* text) {
    return std::strpbrk(text, "\r\n") != nullptr;
}

}  // namespace

// The kinds left out are Folder, New and NoEntry, whose undo only takes away what the run made. A
// kind added to the enum reads as false until it is named here.
bool KeepsWhatWasThere(JournalKind kind) {
    return kind == JournalKind::Aside || kind == JournalKind::Entry || kind == JournalKind::Text ||
           kind == JournalKind::Number || kind == JournalKind::Commit || kind == JournalKind::Remove ||
           kind == JournalKind::RemoveFolder || kind == JournalKind::RemoveEntry;
}

bool ComposeJournalLine(const JournalRecord& record, char* line, std::size_t capacity) {
    const KindName* kind = Find(record.Kind);
    const char* second = record.Second != nullptr ? record.Second : "";
    // A "|" in the first part would move the place where ParseJournalLine splits, and a line end
    // in either part would start another record. The second part may hold a "|", since only the
    // first one splits.
    if (kind == nullptr || record.First == nullptr || record.First[0] == '\0' || HasLineEnd(record.First) ||
        HasLineEnd(second) || std::strchr(record.First, '|') != nullptr) {
        return false;
    }
    // True when the parts do not suit the kind: a two-part kind with an empty second gives true ==
    // true, a one-part kind with a second gives false == false. Text is let through because its
    // value may be empty.
    if (kind->TwoParts == (second[0] == '\0') && record.Kind != JournalKind::Text) return false;
    std::size_t needed = std::strlen(kind->Name) + 1 + std::strlen(record.First) +
                         (kind->TwoParts ? 1 + std::strlen(second) : 0);
    // The count leaves out the closing NUL, so equality is refused too: "new a" needs 5 and fits a
    // capacity of 6, not 5.
    if (needed >= capacity) return false;
    std::strcpy(line, kind->Name);
    std::strcat(line, " ");
    std::strcat(line, record.First);
    if (kind->TwoParts) {
        std::strcat(line, "|");
        std::strcat(line, second);
    }
    return true;
}

bool ParseJournalLine(char* line, JournalRecord& record) {
    // No kind name holds a blank, so the first one ends the name and later blanks belong to the
    // path.
    char* blank = std::strchr(line, ' ');
    if (blank == nullptr) return false;
    *blank = '\0';
    const KindName* kind = nullptr;
    for (const KindName& k : Kinds) {
        if (std::strcmp(line, k.Name) == 0) kind = &k;
    }
    if (kind == nullptr) return false;
    char* first = blank + 1;
    // The record is filled before the remaining checks, so its contents mean nothing after a false
    // return.
    record.Kind = kind->Kind;
    record.First = first;
    record.Second = "";
    if (kind->TwoParts) {
        char* bar = std::strchr(first, '|');
        if (bar == nullptr) return false;
        *bar = '\0';
        record.Second = bar + 1;
        // A text value may be empty; every other second part names something.
        if (record.Second[0] == '\0' && kind->Kind != JournalKind::Text) return false;
    } else if (std::strchr(first, '|') != nullptr) {
        return false;
    }
    return first[0] != '\0';
}

JournalReading ReadJournalText(char* text, std::size_t size, JournalRecord* records, std::size_t capacity) {
    JournalReading reading{JournalProblem::None, 0, 0};
    // This scan has to come before the terminator is written: from then on a NUL stands for the
    // end of the text or of a cut line.
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] == '\0') return {JournalProblem::NulByte, 0, 0};
    }
    text[size] = '\0';
    char* line = text;
    std::size_t number = 0;
    while (*line != '\0') {
        ++number;
        char* end = line;
        while (*end != '\0' && *end != '\r' && *end != '\n') ++end;
        // The last line without its line end is the record a kill cut short:
        // its path may be the start of another one, and it is passed over.
        if (*end == '\0' || (end[0] == '\r' && end[1] == '\0')) {
            // A header cut short refuses the journal. On a later line the loop just ends, and the
            // records before it stand with no problem reported.
            if (number == 1) return {JournalProblem::NoHeader, 1, 0};
            break;
        }
        // Reading end[1] is within bounds because the text is terminated at text[size]. A lone LF
        // fails the first test, a CR followed by anything but LF the second.
        if (end[0] != '\r' || end[1] != '\n') return {JournalProblem::BareLineEnd, number, reading.Count};
        *end = '\0';
        if (number == 1) {
            if (std::strcmp(line, JournalHeader) != 0) return {JournalProblem::NoHeader, 1, 0};
        } else if (reading.Count == capacity) {
            // Tested before parsing, so that ParseJournalLine never writes past the end of
            // records.
            return {JournalProblem::TooManyRecords, number, reading.Count};
        } else if (ParseJournalLine(line, records[reading.Count])) {
            ++reading.Count;
        } else {
            return {JournalProblem::NotARecord, number, reading.Count};
        }
        line = end + 2;
    }
    // Empty text never enters the loop and is reported as a missing header.
    if (number == 0) return {JournalProblem::NoHeader, 1, 0};
    return reading;
}

namespace {

// Only a to z are folded; the bytes of other UTF-8 letters must match exactly.
char FoldAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Reads up to `length` bytes of both texts, so callers compare the lengths first.
bool SameAscii(const char* a, const char* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

bool SameText(const char* a, const char* b) {
    std::size_t length = std::strlen(a);
    return length == std::strlen(b) && SameAscii(a, b, length);
}

// The part of `path` after `folder`, or null when `path` does not begin with it.
const char* After(const char* path, const char* folder) {
    std::size_t length = std::strlen(folder);
    // Without the test for zero length, a folder left empty in the scope would match every path.
    // The folder's trailing backslash keeps "C:\Apps\Lab2\x" from passing as a path in
    // "C:\Apps\Lab\".
    if (length == 0 || std::strlen(path) < length || !SameAscii(path, folder, length)) return nullptr;
    return path + length;
}

// Takes null as a plain no, so the result of After can be passed straight in.
bool IsPlainBelow(const char* rest) {
    return rest != nullptr && CheckRelativePath(rest) == PathProblem::None;
}

bool EndsWithLink(const char* path) {
    std::size_t length = std::strlen(path);
    // The length test also keeps path + length - 4 inside the text.
    return length > 4 && SameText(path + length - 4, ".lnk");
}

// `rest` is one of the groups (whole: `whole`) or a level of one: "A" of "A\B".
bool IsGroupOrLevel(const char* rest, const JournalScope& scope, bool whole) {
    std::size_t length = std::strlen(rest);
    for (const char* group : scope.Groups) {
        if (group == nullptr) break;
        std::size_t groupLength = std::strlen(group);
        if (length > groupLength || !SameAscii(rest, group, length)) continue;
        // For the group "A\B", the rest "A" has length 1 and group[1] is the backslash, so it is a
        // level. "A\" fails, because group[2] is "B".
        if (length == groupLength || (!whole && group[length] == '\\')) return true;
    }
    return false;
}

// `rest` is a name below one of the groups: "<group>\<name>".
bool IsBelowGroup(const char* rest, const JournalScope& scope) {
    for (const char* group : scope.Groups) {
        if (group == nullptr) break;
        std::size_t groupLength = std::strlen(group);
        // The length test demands at least one character after the backslash and makes
        // rest[groupLength] safe to read.
        if (std::strlen(rest) > groupLength + 1 && SameAscii(rest, group, groupLength) && rest[groupLength] == '\\' &&
            IsPlainBelow(rest + groupLength + 1)) {
            return true;
        }
    }
    return false;
}

bool IsProductFolderLevel(const char* path, const JournalScope& scope) {
    // "C:\Apps" of "C:\Apps\Lab\": a level with a backslash after it, not a drive's root.
    std::size_t length = std::strlen(path);
    std::size_t folderLength = std::strlen(scope.ProductFolder);
    // The product folder itself passes when written without its last backslash: "C:\Apps\Lab" has
    // 11 characters, fewer than the 12 of "C:\Apps\Lab\", and character 11 of the latter is the
    // backslash. "C:\Ap" fails because a "p" follows it there.
    return length > 3 && length < folderLength && SameAscii(path, scope.ProductFolder, length) &&
           scope.ProductFolder[length] == '\\' && path[length - 1] != '\\';
}

bool IsGroupFolder(const char* path, const char* programsFolder, const JournalScope& scope) {
    const char* rest = After(path, programsFolder);
    return rest != nullptr && (IsGroupOrLevel(rest, scope, false) || IsBelowGroup(rest, scope));
}

bool MayBeFolder(const char* path, const JournalScope& scope) {
    // The first test covers the product folder and the levels above it, the second what lies below
    // it.
    if (IsProductFolderLevel(path, scope) || IsPlainBelow(After(path, scope.ProductFolder))) return true;
    return IsGroupFolder(path, scope.ProgramsFolder, scope) || IsGroupFolder(path, scope.CommonProgramsFolder, scope);
}

bool IsShortcutIn(const char* path, const char* programsFolder, const char* desktopFolder, const JournalScope& scope) {
    const char* inPrograms = After(path, programsFolder);
    if (inPrograms != nullptr && IsBelowGroup(inPrograms, scope)) return true;
    const char* onDesktop = After(path, desktopFolder);
    // On the desktop a shortcut must lie directly in the folder, hence no backslash; in the
    // Programs folder it must lie below a group.
    return onDesktop != nullptr && std::strchr(onDesktop, '\\') == nullptr && IsPlainBelow(onDesktop);
}

bool IsShortcut(const char* path, const JournalScope& scope) {
    if (!EndsWithLink(path)) return false;
    // Each Programs folder is paired with the desktop of the same scope. Folders left empty in the
    // scope match nothing.
    return IsShortcutIn(path, scope.ProgramsFolder, scope.DesktopFolder, scope) ||
           IsShortcutIn(path, scope.CommonProgramsFolder, scope.CommonDesktopFolder, scope);
}

bool IsUninstaller(const char* path, const JournalScope& scope) {
    const char* rest = After(path, scope.WindowsFolder);
    if (rest == nullptr) return false;
    for (const char* name : scope.Uninstallers) {
        if (name == nullptr) break;
        // The whole rest must equal a listed name, so no other file in the Windows folder is
        // accepted.
        if (SameText(rest, name)) return true;
    }
    return false;
}

bool MayBeFile(const char* path, const JournalScope& scope) {
    return IsPlainBelow(After(path, scope.ProductFolder)) || IsShortcut(path, scope) || IsUninstaller(path, scope);
}

bool IsAsideOf(const char* aside, const char* path) {
    std::size_t length = std::strlen(path);
    // The path is compared with its case, since the aside name repeats it exactly. A path of 10
    // characters needs an aside name of 22, which also keeps the set-aside file in the same
    // folder.
    if (std::strlen(aside) != length + AsideSuffixLength || std::strncmp(aside, path, length) != 0) return false;
    const char* suffix = aside + length;
    if (std::strncmp(suffix, AsideMark, sizeof AsideMark - 1) != 0) return false;
    // The length is already fixed at 12 past the path and the mark takes 4, so exactly 8 digits
    // are looked at. Capital A to F are refused.
    for (const char* digit = suffix + sizeof AsideMark - 1; *digit != '\0'; ++digit) {
        if (!((*digit >= '0' && *digit <= '9') || (*digit >= 'a' && *digit <= 'f'))) return false;
    }
    return true;
}

bool IsOwnEntry(const JournalRecord& record, const JournalScope& scope) {
    bool machine = std::strcmp(record.First, "HKLM") == 0;
    bool user = std::strcmp(record.First, "HKCU") == 0;
    if (!((machine && scope.MachineEntry) || (user && scope.UserEntry))) return false;
    for (const char* folderName : scope.FolderNames) {
        if (folderName == nullptr) break;
        char key[UninstallKeyCapacity];
        // The key is built from the scope's names and compared whole, rather than taken apart from
        // the record. A name that gives no key is skipped.
        if (ComposeUninstallKey(key, folderName) && SameText(record.Second, key)) return true;
    }
    return false;
}

bool IsKitValue(const char* name) {
    for (const char* kitName : EntryValueNames) {
        if (std::strcmp(name, kitName) == 0) return true;
    }
    return false;
}

bool IsNumber(const char* text) {
    std::size_t digits = 0;
    for (; text[digits] != '\0'; ++digits) {
        if (text[digits] < '0' || text[digits] > '9') return false;
    }
    return digits > 0 && digits <= 10;
}

// Looks only at the record itself, the one before it and `committed`, so it relies on CheckJournal
// having accepted all earlier records.
bool MayRecord(const JournalRecord* records, std::size_t at, bool committed, const JournalScope& scope) {
    const JournalRecord& record = records[at];
    switch (record.Kind) {
        case JournalKind::Folder:
            return !committed && MayBeFolder(record.First, scope);
        case JournalKind::New:
            return !committed && MayBeFile(record.First, scope);
        case JournalKind::Aside:
            return !committed && MayBeFile(record.First, scope) && IsAsideOf(record.Second, record.First);
        case JournalKind::Entry:
        case JournalKind::NoEntry:
            return !committed && IsOwnEntry(record, scope);
        case JournalKind::Text:
        case JournalKind::Number: {
            // Looking one record back is enough: in Entry, Text, Number, the Number follows a Text
            // that was itself accepted for following the Entry. A value after NoEntry is refused.
            bool afterEntry = at > 0 && (records[at - 1].Kind == JournalKind::Entry ||
                                         records[at - 1].Kind == JournalKind::Text ||
                                         records[at - 1].Kind == JournalKind::Number);
            return !committed && afterEntry && IsKitValue(record.First) &&
                   (record.Kind == JournalKind::Text || IsNumber(record.Second));
        }
        case JournalKind::Commit:
            // A second commit is refused because `committed` is already true by then.
            return !committed && SameText(record.First, scope.ProductFolder);
        case JournalKind::Remove:
            return committed && MayBeFile(record.First, scope);
        case JournalKind::RemoveFolder:
            return committed && MayBeFolder(record.First, scope);
        case JournalKind::RemoveEntry:
            return committed && IsOwnEntry(record, scope);
    }
    return false;
}

}  // namespace

JournalVerdict CheckJournal(const JournalRecord* records, std::size_t count, const JournalScope& scope) {
    bool committed = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!MayRecord(records, i, committed, scope)) return {false, i};
        // Updated after the check, so the commit record itself is still judged as coming before
        // the commit.
        committed = committed || records[i].Kind == JournalKind::Commit;
    }
    return {true, count};
}

std::size_t PlanCommit(const JournalRecord* records, std::size_t count, CommitAction* actions, std::size_t capacity) {
    // A value equal to count means that no commit record was found; every record then counts as
    // made before the commit.
    std::size_t commit = count;
    for (std::size_t i = 0; i < count && commit == count; ++i) {
        if (records[i].Kind == JournalKind::Commit) commit = i;
    }
    // For New, Aside, Commit, Remove, commit is 2 and 3 < 4 means removals follow. The plan is
    // then FlushNewCopy for 1, WriteCommit, DeleteAside for 1, and the journal stays for the
    // removals still to be done.
    bool removals = commit + 1 < count;
    bool asides = false;
    for (std::size_t i = 0; i < commit; ++i) asides = asides || records[i].Kind == JournalKind::Aside;
    std::size_t used = 0;
    auto add = [&](CommitStep step, std::size_t record) {
        // A plan takes at most two steps for each aside record and two more, so the capacity must
        // cover that.
        if (used < capacity) actions[used++] = {step, record};
    };
    for (std::size_t i = 0; i < commit; ++i) {
        if (records[i].Kind == JournalKind::Aside) add(CommitStep::FlushNewCopy, i);
    }
    if (asides || removals) add(CommitStep::WriteCommit, 0);
    for (std::size_t i = 0; i < commit; ++i) {
        if (records[i].Kind != JournalKind::Aside) continue;
        // Reading records[commit] is valid here because removals can only be true when a commit
        // record was found.
        if (removals && IsLogAside(records[i], records[commit].First, "Install.log")) continue;
        add(CommitStep::DeleteAside, i);
    }
    if (!removals) add(CommitStep::DeleteJournal, 0);
    return used;
}

bool IsLogAside(const JournalRecord& record, const char* commitFolder, const char* logName) {
    const char* rest = After(record.First, commitFolder);
    // The whole rest must be the log's name, so a file of that name in a folder further down does
    // not count.
    return record.Kind == JournalKind::Aside && rest != nullptr && SameText(rest, logName);
}
