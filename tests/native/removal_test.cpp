#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/names.h"
#include "common/removal.h"
#include "common/shortcut_file.h"
#include "common/upgrade_plan.h"
#include "log_of.h"

namespace {

// A log holding just the given file names (labels do not matter here).
InstallLog LogListing(const std::vector<std::string>& names) {
    static InstallLog log;
    std::memset(&log, 0, sizeof log);
    log.EntryCount = static_cast<std::uint16_t>(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        ShortString& name = log.Entries[i + 1].FileName;
        name.Length = static_cast<unsigned char>(names[i].size());
        std::memcpy(name.Text, names[i].c_str(), names[i].size() + 1);
    }
    return log;
}


std::vector<std::string> FoldersOf(const InstallLog& log, const bool* only = nullptr) {
    static FolderRef folders[MaxListedFolders];
    std::size_t count = ListFoldersOf(log, only, folders, MaxListedFolders);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < count; ++k) {
        names.emplace_back(log.Entries[folders[k].Entry].FileName.Text, folders[k].Length);
    }
    return names;
}

TEST(Removal, FoldersComeDeepestFirstEachOnce) {
    struct Case {
        std::vector<std::string> Names;
        std::vector<std::string> Folders;
    } cases[] = {
        {{"a.exe", "Install.log"}, {}},
        {{"data\\x.dat"}, {"data"}},
        {{"a\\b\\c\\d.txt", "a\\e.txt"}, {"a\\b\\c", "a\\b", "a"}},
        // Letter case aside, DATA and data are one folder (the first spelling is kept).
        {{"data\\x.dat", "DATA\\y.dat", "D\xC3\x81TA\\z", "d\xC3\xA1ta\\w"}, {"data", "D\xC3\x81TA"}},
        {{"maps\\x\\1", "docs\\2", "maps\\y\\3", "maps\\x\\4"}, {"maps\\x", "maps\\y", "maps", "docs"}},
        {{"a\\b\\c", "z\\b\\c"}, {"a\\b", "z\\b", "a", "z"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldersOf(LogListing(c.Names)), c.Folders) << c.Names[0];
    }
}

TEST(Removal, FoldersOfChosenEntriesOnly) {
    InstallLog log = LogListing({"old\\a", "keep\\b", "old\\deep\\c"});
    bool only[MaxEntries + 1] = {};
    only[1] = only[3] = true;
    EXPECT_EQ(FoldersOf(log, only), (std::vector<std::string>{"old\\deep", "old"}));
}

TEST(Removal, ManyFoldersFitTheirBound) {
    // 200 names of 48 folders each, all different, in 98 characters.
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) {
        std::string name(1, static_cast<char>('A' + i % 26));
        name += static_cast<char>('a' + i / 26);
        for (int level = 1; level < 48; ++level) name += "\\x";
        names.push_back(name + "\\f");
    }
    std::vector<std::string> folders = FoldersOf(LogListing(names));
    EXPECT_EQ(folders.size(), 200u * 48u);
    EXPECT_EQ(folders.front().size(), 96u);  // the deepest first
    EXPECT_EQ(folders.back(), "Rh");  // the shallowest of the last name
    // The most any name can pass through: 49 folders in 99 characters.
    std::string deepest;
    for (int level = 0; level < 49; ++level) deepest += "a\\";
    EXPECT_EQ(FoldersOf(LogListing({deepest + "f"})).size(), 49u);
    EXPECT_LE(49u * MaxEntries, MaxListedFolders);
}

std::vector<std::string> OneWalkOf(const InstallLog& log) {
    static FolderRef folders[MaxListedFolders];
    std::size_t count = ListFoldersOf(log, nullptr, folders, MaxListedFolders);
    OrderForOneWalk(log, folders, count);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < count; ++k) {
        names.emplace_back(log.Entries[folders[k].Entry].FileName.Text, folders[k].Length);
    }
    return names;
}

bool IsBelow(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path[folder.size()] == '\\' &&
           SameName(path.substr(0, folder.size()).c_str(), folder.c_str());
}

// What a walk needs: everything below a folder comes right before it, so
// that the folders it is reached through are the ones the last one was.
void ExpectOneWalk(const std::vector<std::string>& order) {
    for (std::size_t k = 0; k < order.size(); ++k) {
        std::size_t below = 0;
        for (const std::string& other : order) below += IsBelow(other, order[k]);
        ASSERT_LE(below, k) << order[k] << " comes before a folder below it";
        for (std::size_t j = k - below; j < k; ++j) {
            EXPECT_TRUE(IsBelow(order[j], order[k])) << order[j] << " lies among the folders below " << order[k];
        }
    }
}

TEST(Removal, FoldersInTheOrderOfOneWalk) {
    struct Case {
        std::vector<std::string> Names;
        std::vector<std::string> Folders;
    } cases[] = {
        {{"a.exe", "Install.log"}, {}},
        {{"a\\b\\c\\d.txt", "a\\e.txt"}, {"a\\b\\c", "a\\b", "a"}},
        // Deepest first would go back and forth between a and z.
        {{"a\\b\\c", "z\\b\\c"}, {"a\\b", "a", "z\\b", "z"}},
        {{"maps\\x\\1", "docs\\2", "maps\\y\\3", "maps\\x\\4"}, {"docs", "maps\\x", "maps\\y", "maps"}},
        // A name that begins another is beside it, not above it.
        {{"ab\\2", "a\\x\\1", "a b\\3"}, {"a\\x", "a", "a b", "ab"}},
        {{"Data\\x\\1", "data\\Y\\2", "DATA\\x\\z\\3"}, {"DATA\\x\\z", "Data\\x", "data\\Y", "Data"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> order = OneWalkOf(LogListing(c.Names));
        EXPECT_EQ(order, c.Folders) << c.Names[0];
        ExpectOneWalk(order);
    }
    // 200 names of 48 folders each, interleaved: each name's folders in turn,
    // deepest first, every one once.
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) {
        std::string name = i % 2 == 0 ? "even" : "odd";
        name += std::to_string(i / 2 % 10) + "\\";
        for (int level = 1; level < 44; ++level) name += "x\\";
        names.push_back(name + "f" + std::to_string(i));
    }
    std::vector<std::string> order = OneWalkOf(LogListing(names));
    ExpectOneWalk(order);
    EXPECT_EQ(order.size(), 20u * 44u);
    std::string deepest = "even0";
    for (int level = 1; level < 44; ++level) deepest += "\\x";
    EXPECT_EQ(order.front(), deepest);
    EXPECT_EQ(order.back(), "odd9");
}

TEST(Removal, SameNameFoldsWindows1252Letters) {
    // In UTF-8, as the programs hold every name: é š œ ž ÿ against É Š Œ Ž Ÿ.
    EXPECT_TRUE(SameName("Caf\xC3\xA9\\\xC5\xA1\xC5\x93\xC5\xBE\xC3\xBF",
                         "CAF\xC3\x89\\\xC5\xA0\xC5\x92\xC5\xBD\xC5\xB8"));
    EXPECT_FALSE(SameName("a\xC3\xB7", "A\xC3\x97"));  // division and multiplication signs are not letters
    EXPECT_FALSE(SameName("abc", "abcd"));
    EXPECT_TRUE(IsInsideFolder("c:\\program files\\x\\a.exe", "C:\\Program Files\\X\\"));
    EXPECT_FALSE(IsInsideFolder("C:\\Program Files\\X2\\a.exe", "C:\\Program Files\\X\\"));
    EXPECT_FALSE(IsInsideFolder("C:\\Program Files\\X\\", "C:\\Program Files\\X\\"));
    EXPECT_FALSE(IsInsideFolder("C:\\X\\a", "C:\\X"));  // a folder is given with its backslash
}

TEST(Removal, ProductFolderLevels) {
    struct Case {
        const char* ProgramDir;
        const char* FolderName;
        unsigned Levels;
    } cases[] = {
        {"C:\\Program Files\\Acme\\", "Acme", 1},
        {"C:\\Program Files\\Acme\\Tool\\", "Acme\\Tool", 2},
        {"C:\\Program Files\\acme\\tool\\", "Acme\\Tool", 2},
        {"C:\\Program Files\\My Tool\\", "Acme\\Tool", 1},      // a folder of the user's choice
        {"C:\\Program Files\\XAcme\\Tool\\", "Acme\\Tool", 1},  // the whole first level must match
        {"C:\\Apps\\", "Acme\\Tool", 1},
        {"C:\\Acme\\Tool\\", "", 1},
        {"Acme\\Tool\\", "Acme\\Tool", 1},  // no base folder above it: never up to a root
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProductFolderLevels(c.ProgramDir, c.FolderName), c.Levels) << c.ProgramDir << " " << c.FolderName;
    }
}

// The folders above the product folder go only where the log's FolderName
// and the entry's record of what the install made agree; the record alone
// never reaches above what the log names, and the log alone (an edited one,
// or an earlier kit's install without a record) never above the product folder.
TEST(Removal, FolderLevelsRemovedAreThoseTheInstallMade) {
    const MadeRecord none;
    auto made = [](unsigned levels) {
        MadeRecord record;
        record.Recorded = true;
        record.FolderLevels = levels;
        return record;
    };
    struct Case {
        const char* ProgramDir;
        const char* FolderName;
        MadeRecord Made;
        unsigned Levels;
    } cases[] = {
        {"C:\\Program Files\\Acme\\Tool\\", "Acme\\Tool", made(2), 2},
        {"C:\\Program Files\\Acme\\Tool\\", "Acme\\Tool", made(3), 2},  // the log bounds the record
        {"C:\\Program Files\\Acme\\Tool\\", "Acme\\Tool", made(1), 1},  // Acme was there before
        {"C:\\Program Files\\Acme\\Tool\\", "Acme\\Tool", made(0), 1},  // so was Tool: it goes when empty, as ever
        {"C:\\Program Files\\Acme\\Tool\\", "Acme\\Tool", none, 1},     // an earlier kit's install
        // An installed log edited to claim the administrator's folder above.
        {"C:\\Apps\\Lab U\\", "Apps\\Lab U", made(1), 1},
        {"C:\\Apps\\Lab U\\", "Apps\\Lab U", none, 1},
        {"C:\\Apps\\Lab U\\", "Apps\\Lab U", made(2), 2},  // the install made C:\Apps
        {"C:\\Tools\\Lab\\", "Lab", made(2), 1},           // the user's own destination: its parent is the user's
        {"C:\\Program Files\\A\\B\\C\\", "A\\B\\C", made(2), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemovableFolderLevels(c.ProgramDir, c.FolderName, c.Made), c.Levels)
            << c.ProgramDir << " " << c.FolderName << " recorded " << c.Made.Recorded << " " << c.Made.FolderLevels;
    }
}

// The group folder goes only when the entry records it as made by the
// install, under the very name the log gives; an earlier kit's install,
// without a record, loses it only when the run just deleted a shortcut of
// the product from it.
TEST(Removal, TheGroupFolderGoesOnlyWhenTheInstallMadeIt) {
    auto made = [](const char* group) {
        MadeRecord record;
        record.Recorded = true;
        record.Group = group;
        return record;
    };
    struct Case {
        const char* GroupName;
        MadeRecord Made;
        bool HeldShortcut;
        bool Removable;
    } cases[] = {
        {"Lab", made("Lab"), true, true},
        {"Lab", made("Lab"), false, true},
        {"lab", made("LAB"), false, true},
        {"Mine", made("Lab"), false, false},  // an edited log naming the user's folder
        {"Mine", made("Lab"), true, false},
        {"Lab", made(""), true, false},  // the group was there before the install
        {"", made(""), false, false},
        {"Lab", MadeRecord(), true, true},  // an earlier kit's install
        {"Mine", MadeRecord(), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MayRemoveGroupFolder(c.GroupName, c.Made, c.HeldShortcut), c.Removable)
            << c.GroupName << " recorded " << c.Made.Recorded << " " << c.Made.Group << " held " << c.HeldShortcut;
    }
}

// What an install records: what it made now, or, going on with what an
// earlier installation of the product made, what that one recorded.
TEST(Removal, AnInstallRecordsWhatItAndTheInstallationItReplacesMade) {
    MadeRecord old;
    old.Recorded = true;
    old.FolderLevels = 2;
    old.Group = "Lab";
    const MadeRecord none;
    struct LevelCase {
        unsigned MadeNow;
        bool SameFolder;
        MadeRecord Old;
        unsigned Recorded;
    } levels[] = {
        {2, false, none, 2},
        {1, true, old, 1},    // made now: nothing was there to replace
        {0, true, old, 2},    // an upgrade in place keeps the record
        {0, true, none, 0},   // over an earlier kit's install: nothing known to be made
        {0, false, old, 0},   // the entry named another folder (a moved product)
    };
    for (const LevelCase& c : levels) {
        EXPECT_EQ(FolderLevelsToRecord(c.MadeNow, c.SameFolder, c.Old), c.Recorded)
            << c.MadeNow << " " << c.SameFolder << " " << c.Old.Recorded;
    }
    struct GroupCase {
        bool MadeNow;
        const char* GroupName;
        bool Replaced;
        MadeRecord Old;
        bool Recorded;
    } groups[] = {
        {true, "Lab", false, none, true},
        {false, "Lab", true, old, true},      // upgraded in place or moved, same group
        {false, "LAB", true, old, true},
        {false, "Lab Two", true, old, false},  // the new group was there before
        {false, "Lab", false, old, false},     // no installation replaced: the entry is not its
        {false, "Lab", true, none, false},
    };
    for (const GroupCase& c : groups) {
        EXPECT_EQ(GroupToRecord(c.MadeNow, c.GroupName, c.Replaced, c.Old), c.Recorded)
            << c.MadeNow << " " << c.GroupName << " " << c.Replaced << " " << c.Old.Recorded;
    }
}

TEST(Removal, AnEntryBelongsToTheFolderItNames) {
    struct Case {
        const char* UninstallString;
        const char* InstallLocation;
        bool Belongs;
    } cases[] = {
        {"\"C:\\WINDOWS\\uninst.exe\" \"C:\\Program Files\\Acme\\\"", "", true},
        {"\"C:\\WINDOWS\\uninst.exe\" \"c:\\program files\\ACME\\\"", "", true},
        {"\"C:\\WINDOWS\\uninst.exe\" \"C:\\Program Files\\Acme\" -silent", "", true},
        {"\"C:\\WINDOWS\\uninst.exe\" \"C:\\Program Files\\Other\\\"", "", false},
        {"\"C:\\WINDOWS\\uninst.exe\" \"C:\\Program Files\\Acme\\Tool\\\"", "", false},
        {"MsiExec.exe /X{12345678-1234-1234-1234-123456789012}", "", false},
        {"MsiExec.exe /X{12345678-1234-1234-1234-123456789012}", "C:\\Program Files\\Acme\\", true},
        {"MsiExec.exe /X{1}", "C:\\Program Files\\Acme", true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntryNamesFolder(c.UninstallString, c.InstallLocation, "C:\\Program Files\\Acme\\"), c.Belongs)
            << c.UninstallString << " | " << c.InstallLocation;
    }
    EXPECT_TRUE(CommandStartsProgram("\"C:\\Windows\\UNINST.EXE\" \"C:\\X\\\"", "c:\\windows\\uninst.exe"));
    EXPECT_FALSE(CommandStartsProgram("\"C:\\Windows\\uninst-a.exe\" \"C:\\X\\\"", "C:\\Windows\\uninst.exe"));
    EXPECT_FALSE(CommandStartsProgram("", "C:\\Windows\\uninst.exe"));
}

// A shortcut as Windows and Wine write one: the header, an optional item ID
// list, then the link information with the local base path and the suffix.
std::vector<unsigned char> Shortcut(const std::string& base, const std::string& suffix, bool idList = true,
                                    std::uint32_t infoFlags = 1) {
    std::vector<unsigned char> bytes(0x4C, 0);
    auto put32 = [&bytes](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(0, 0x4C);
    put32(0x14, (idList ? 1u : 0u) | 2u);
    if (idList) {
        bytes.insert(bytes.end(), {4, 0, 2, 0, 0, 0});  // one item of 2 bytes, then the list's end
    }
    std::size_t info = bytes.size();
    std::size_t baseAt = 28 + 16;  // after the header, a volume id of 16 bytes
    std::size_t suffixAt = baseAt + base.size() + 1;
    std::size_t size = suffixAt + suffix.size() + 1;
    bytes.resize(info + size, 0);
    put32(info, static_cast<std::uint32_t>(size));
    put32(info + 4, 28);
    put32(info + 8, infoFlags);
    put32(info + 12, 28);
    put32(info + 16, static_cast<std::uint32_t>(baseAt));
    put32(info + 24, static_cast<std::uint32_t>(suffixAt));
    std::memcpy(&bytes[info + baseAt], base.c_str(), base.size() + 1);
    std::memcpy(&bytes[info + suffixAt], suffix.c_str(), suffix.size() + 1);
    bytes.insert(bytes.end(), {0, 0, 0, 0});  // no string data, an empty extra block
    return bytes;
}

TEST(Removal, ShortcutTargetFromItsLinkInformation) {
    char target[520];
    std::vector<unsigned char> link = Shortcut("C:\\Program Files\\Acme\\edit.exe", "");
    ASSERT_TRUE(ReadShortcutTarget(link.data(), link.size(), target, sizeof target));
    EXPECT_STREQ(target, "C:\\Program Files\\Acme\\edit.exe");
    link = Shortcut("\\\\server\\share\\", "Acme\\edit.exe", false);
    ASSERT_TRUE(ReadShortcutTarget(link.data(), link.size(), target, sizeof target));
    EXPECT_STREQ(target, "\\\\server\\share\\Acme\\edit.exe");

    struct Broken {
        const char* Why;
        std::vector<unsigned char> Bytes;
    } broken[] = {
        {"empty", {}},
        {"not a shortcut", std::vector<unsigned char>(0x100, 'x')},
        {"network only, no local path", Shortcut("C:\\x.exe", "", true, 2)},
        {"empty base path", Shortcut("", "")},
    };
    for (Broken& b : broken) {
        EXPECT_FALSE(ReadShortcutTarget(b.Bytes.data(), b.Bytes.size(), target, sizeof target)) << b.Why;
    }
    // Cut anywhere, a shortcut never reads past its end.
    std::vector<unsigned char> whole = Shortcut("C:\\Program Files\\Acme\\edit.exe", "");
    for (std::size_t size = 0; size + 4 < whole.size(); ++size) {
        std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        EXPECT_FALSE(ReadShortcutTarget(cut.data(), cut.size(), target, sizeof target)) << size;
    }
    // No link information at all: only an item ID list.
    std::vector<unsigned char> idOnly = Shortcut("C:\\x.exe", "");
    idOnly[0x14] = 1;
    EXPECT_FALSE(ReadShortcutTarget(idOnly.data(), idOnly.size(), target, sizeof target));
    // A target longer than the room given is refused, not cut.
    EXPECT_FALSE(ReadShortcutTarget(link.data(), link.size(), target, 10));
}

// The item ID list is found whole, or not at all: each item inside the list
// and the list inside the file.
TEST(Removal, ShortcutIdListIsFoundOnlyWhole) {
    std::vector<unsigned char> link = Shortcut("C:\\x.exe", "");  // one item of 2 bytes, then the end
    std::size_t offset = 0;
    std::size_t length = 0;
    ASSERT_TRUE(FindShortcutIdList(link.data(), link.size(), offset, length));
    EXPECT_EQ(offset, 0x4Eu);
    EXPECT_EQ(length, 4u);

    struct Broken {
        const char* Why;
        std::size_t At;  // the byte changed, from the start of the file
        unsigned char Value;
    } broken[] = {
        {"no list flag", 0x14, 2},
        {"an item larger than the list", 0x4E, 9},
        {"an item that counts less than its own size", 0x4E, 1},
        {"a list larger than the file", 0x4D, 0xFF},
        {"no empty item before the list's end", 0x4C, 2},
    };
    for (const Broken& b : broken) {
        std::vector<unsigned char> bytes = link;
        bytes[b.At] = b.Value;
        EXPECT_FALSE(FindShortcutIdList(bytes.data(), bytes.size(), offset, length)) << b.Why;
    }
    for (std::size_t size = 0; size < 0x4E + 4; ++size) {
        EXPECT_FALSE(FindShortcutIdList(link.data(), size, offset, length)) << size;
    }
}

// The shortcut of Shortcut() with string data: a description and the
// working folder, in UTF-16, counted as Wine counts them (the terminating
// zero included) or as Windows does (without one).
std::vector<unsigned char> WithWorkingFolder(std::vector<unsigned char> bytes, const std::u16string& folder,
                                             bool countZero) {
    bytes.resize(bytes.size() - 4);  // the terminal block goes after the strings
    bytes[0x14] |= 0x04 | 0x10 | 0x80;
    auto put = [&bytes](const std::u16string& text, bool zero) {
        std::size_t count = text.size() + (zero ? 1 : 0);
        bytes.push_back(static_cast<unsigned char>(count & 0xFF));
        bytes.push_back(static_cast<unsigned char>(count >> 8));
        for (char16_t unit : text) {
            bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
            bytes.push_back(static_cast<unsigned char>(unit >> 8));
        }
        if (zero) bytes.insert(bytes.end(), {0, 0});
    };
    put(u"Programa", countZero);
    put(folder, countZero);
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    return bytes;
}

TEST(Removal, ShortcutWorkingFolderFromItsStringData) {
    char folder[PathCapacity];
    for (bool countZero : {true, false}) {
        std::vector<unsigned char> link =
            WithWorkingFolder(Shortcut("C:\\x.exe", ""), u"C:\\Ferramentas \u00D3timas", countZero);
        ASSERT_TRUE(ReadShortcutWorkingFolder(link.data(), link.size(), folder, sizeof folder)) << countZero;
        EXPECT_STREQ(folder, "C:\\Ferramentas \xC3\x93timas") << countZero;
        // Cut anywhere in its strings, it is never read past its end.
        for (std::size_t size = link.size() - 30; size + 4 < link.size(); ++size) {
            std::vector<unsigned char> cut(link.begin(), link.begin() + static_cast<long>(size));
            char part[PathCapacity];
            if (ReadShortcutWorkingFolder(cut.data(), cut.size(), part, sizeof part)) {
                EXPECT_EQ(std::string(folder).find(part), 0u) << size;  // at most a cut-off folder, never more
            }
        }
    }
    std::vector<unsigned char> none = Shortcut("C:\\x.exe", "");
    EXPECT_FALSE(ReadShortcutWorkingFolder(none.data(), none.size(), folder, sizeof folder));
}

// A target that a code page lacking some of its letters recorded: ASCII the
// same, every other letter one byte beyond ASCII or "?".
TEST(Removal, AnsiPathFollowsItsFolderLetterForLetter) {
    const char* folder = "C:\\Program Files\\Ferramentas \xC3\x93timas\\";  // "Ó": two bytes, one character
    struct Case {
        const char* Name;
        const char* Recorded;
        std::size_t FolderPart;
    } cases[] = {
        {"Windows1252Byte", "C:\\Program Files\\Ferramentas \xD3timas\\Programa \xD3timo.exe", 36},
        {"DefaultCharacter", "C:\\Program Files\\Ferramentas ?timas\\Programa ?timo.exe", 36},
        {"AnotherCodePagesLetter", "c:\\program files\\FERRAMENTAS \xD3TIMAS\\a.exe", 36},
        {"AsciiLetterInItsPlace", "C:\\Program Files\\Ferramentas Otimas\\a.exe", 0},
        {"AnotherFolder", "C:\\Program Files\\Ferramentas \xD3timas2\\a.exe", 0},
        {"TheFolderItself", "C:\\Program Files\\Ferramentas \xD3timas\\", 0},
        {"Shorter", "C:\\Program Files\\Ferr", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(AnsiPathFollowsFolder(c.Recorded, folder), c.FolderPart) << c.Name;
    EXPECT_EQ(AnsiPathFollowsFolder("C:\\x\\a", "C:\\x"), 0u);  // a folder is given with its backslash
}

// A shortcut whose link information also holds the UTF-16 forms of its base
// path and suffix (a header of 0x24 bytes), as Windows writes one whose path
// its ANSI code page cannot spell; the ANSI fields hold what that code page
// made of it.
std::vector<unsigned char> UnicodeShortcut(const std::string& ansiBase, const std::u16string& base,
                                           const std::u16string& suffix) {
    std::vector<unsigned char> bytes(0x4C, 0);
    auto put32 = [&bytes](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    put32(0, 0x4C);
    put32(0x14, 2u);
    std::size_t info = bytes.size();
    std::size_t ansiAt = 0x24 + 16;
    std::size_t ansiSuffixAt = ansiAt + ansiBase.size() + 1;
    std::size_t baseAt = ansiSuffixAt + 1;
    std::size_t suffixAt = baseAt + 2 * (base.size() + 1);
    std::size_t size = suffixAt + 2 * (suffix.size() + 1);
    bytes.resize(info + size, 0);
    put32(info, static_cast<std::uint32_t>(size));
    put32(info + 4, 0x24);
    put32(info + 8, 1);
    put32(info + 12, 0x24);
    put32(info + 16, static_cast<std::uint32_t>(ansiAt));
    put32(info + 24, static_cast<std::uint32_t>(ansiSuffixAt));
    put32(info + 28, static_cast<std::uint32_t>(baseAt));
    put32(info + 32, static_cast<std::uint32_t>(suffixAt));
    std::memcpy(&bytes[info + ansiAt], ansiBase.c_str(), ansiBase.size() + 1);
    for (std::size_t i = 0; i < base.size(); ++i) {
        bytes[info + baseAt + 2 * i] = static_cast<unsigned char>(base[i] & 0xFF);
        bytes[info + baseAt + 2 * i + 1] = static_cast<unsigned char>(base[i] >> 8);
    }
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        bytes[info + suffixAt + 2 * i] = static_cast<unsigned char>(suffix[i] & 0xFF);
        bytes[info + suffixAt + 2 * i + 1] = static_cast<unsigned char>(suffix[i] >> 8);
    }
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    return bytes;
}

// The UTF-16 path is taken where the file has one, as UTF-8; the ANSI one,
// whose code page only the Windows side knows, is handed over as recorded.
TEST(Removal, ShortcutTargetInUtf16WhereTheFileHasIt) {
    char target[PathCapacity];
    ShortcutTextForm form = ShortcutTextForm::Utf8;
    std::vector<unsigned char> link =
        UnicodeShortcut("C:\\Ferramentas ?timas\\Programa ?timo.exe",
                        u"C:\\Ferramentas \u00D3timas\\Programa \u00D3timo.exe", u"");
    ASSERT_TRUE(ReadShortcutTarget(link.data(), link.size(), target, sizeof target, &form));
    EXPECT_STREQ(target, "C:\\Ferramentas \xC3\x93timas\\Programa \xC3\x93timo.exe");
    EXPECT_EQ(form, ShortcutTextForm::Utf8);
    EXPECT_TRUE(IsInsideFolder(target, "C:\\ferramentas \xC3\xB3timas\\"));

    link = UnicodeShortcut("\\\\server\\share\\", u"\\\\server\\share\\", u"\u0418\u0432\u0430\u043D\\a.exe");
    ASSERT_TRUE(ReadShortcutTarget(link.data(), link.size(), target, sizeof target, &form));
    EXPECT_STREQ(target, "\\\\server\\share\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\\a.exe");

    link = Shortcut("C:\\Program Files\\Acme\\edit.exe", "");
    ASSERT_TRUE(ReadShortcutTarget(link.data(), link.size(), target, sizeof target, &form));
    EXPECT_EQ(form, ShortcutTextForm::AnsiCodePage);

    // Cut anywhere inside its UTF-16 texts, it is never read past its end.
    std::vector<unsigned char> whole = UnicodeShortcut("C:\\x.exe", u"C:\\\u00D3.exe", u"");
    for (std::size_t size = 0; size + 4 < whole.size(); ++size) {
        std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        EXPECT_FALSE(ReadShortcutTarget(cut.data(), cut.size(), target, sizeof target)) << size;
    }
}

// The install makes a shortcut again only when it is this product's: one
// pointing into the new folder, or into the old installation's folder when
// the product moves; a user's or another program's stays as it is.
TEST(Removal, WhoseShortcutFollowsItsTarget) {
    const char* product = "C:\\Tools\\Lab\\";
    const char* old = "C:\\Program Files\\Lab\\";
    struct Case {
        bool Exists;
        const char* Target;
        const char* OldDir;
        ShortcutOwner Owner;
    } cases[] = {
        {false, "", old, ShortcutOwner::Nobody},
        {false, "C:\\Other\\x.exe", "", ShortcutOwner::Nobody},
        {true, "C:\\Tools\\Lab\\bin\\lab.exe", old, ShortcutOwner::Product},
        {true, "c:\\tools\\LAB\\lab.exe", "", ShortcutOwner::Product},
        {true, "C:\\Program Files\\Lab\\bin\\lab.exe", old, ShortcutOwner::OldInstallation},
        {true, "C:\\PROGRAM FILES\\LAB\\uninst.exe", old, ShortcutOwner::OldInstallation},
        // Without an old installation replaced, its folder is anybody's.
        {true, "C:\\Program Files\\Lab\\bin\\lab.exe", "", ShortcutOwner::Others},
        // A folder beside it whose name starts alike is another folder.
        {true, "C:\\Program Files\\Lab 2\\lab.exe", old, ShortcutOwner::Others},
        {true, "C:\\Tools\\Lab2\\lab.exe", old, ShortcutOwner::Others},
        // The folder itself is no file inside it.
        {true, "C:\\Program Files\\Lab\\", old, ShortcutOwner::Others},
        {true, "C:\\Windows\\notepad.exe", old, ShortcutOwner::Others},
        {true, "", old, ShortcutOwner::Others},  // unreadable: nobody can tell
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WhoseShortcut(c.Exists, c.Target, product, c.OldDir), c.Owner) << c.Target << " / " << c.OldDir;
    }
}

TEST(Removal, AnUpgradeDropsWhatTheNewLogNoLongerLists) {
    struct Case {
        std::vector<std::string> Old;
        std::vector<std::string> New;
        std::vector<bool> Dropped;  // per old entry
    } cases[] = {
        {{"a.exe", "b.txt", "Install.log"}, {"a.exe", "Install.log"}, {false, true, false}},
        {{"A.EXE", "Data\\X.DAT"}, {"a.exe", "data\\x.dat"}, {false, false}},  // letter case aside
        {{"bin\\a.exe"}, {"a.exe"}, {true}},                                  // moved to another folder
        {{"caf\xC3\xA9.txt"}, {"CAF\xC3\x89.TXT"}, {false}},
        {{"x"}, {}, {true}},
        {{}, {"x"}, {}},
    };
    for (const Case& c : cases) {
        InstallLog oldLog = LogListing(c.Old);
        InstallLog newLog;
        std::memset(&newLog, 0, sizeof newLog);
        newLog.EntryCount = static_cast<std::uint16_t>(c.New.size());
        for (std::size_t i = 0; i < c.New.size(); ++i) {
            newLog.Entries[i + 1].FileName.Length = static_cast<unsigned char>(c.New[i].size());
            std::memcpy(newLog.Entries[i + 1].FileName.Text, c.New[i].c_str(), c.New[i].size() + 1);
        }
        bool dropped[MaxEntries + 1];
        PlanDroppedFiles(oldLog, newLog, dropped);
        for (std::size_t i = 0; i < c.Dropped.size(); ++i) EXPECT_EQ(dropped[i + 1], c.Dropped[i]) << c.Old[i];
        EXPECT_FALSE(dropped[0]);
        EXPECT_FALSE(dropped[c.Old.size() + 1]);
    }
}

// Where the new version has a folder of an old file's name, the file is
// neither kept nor dropped: the install sets it aside and the commit deletes
// it. An old file below a folder that became a file is dropped.
TEST(Removal, AnUpgradeSetsAsideAnOldFileWhereTheNewVersionHasAFolder) {
    struct Case {
        const char* Name;
        std::vector<std::string> Old;
        std::vector<std::string> New;
        std::vector<OldFileFate> Fates;  // per old entry
    };
    const OldFileFate K = OldFileFate::Kept;
    const OldFileFate D = OldFileFate::Dropped;
    const OldFileFate F = OldFileFate::BecomesFolder;
    const Case cases[] = {
        {"a file becomes a folder", {"data", "a.exe"}, {"data\\x.txt", "a.exe"}, {F, K}},
        {"a level deeper, letter case aside", {"Bin\\Tools", "bin\\t.exe"}, {"bin\\tools\\deep\\t.exe"}, {F, D}},
        {"a folder becomes a file", {"data\\x.txt", "data\\y.txt"}, {"data"}, {D, D}},
        {"a name that only begins the same is no level", {"dat", "data.txt"}, {"data\\x.txt"}, {D, D}},
        {"listed again wins over a level", {"data"}, {"data", "data\\x.txt"}, {K}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        InstallLog oldLog = LogListing(c.Old);
        std::vector<std::pair<std::string, std::string>> entries;
        for (const std::string& name : c.New) entries.emplace_back(name, "NEIN!");
        InstallLog newLog = LogOf(entries);
        OldFileFate fates[MaxEntries + 1];
        PlanOldFiles(oldLog, newLog, fates);
        for (std::size_t i = 0; i < c.Fates.size(); ++i) EXPECT_EQ(fates[i + 1], c.Fates[i]) << c.Old[i];
        bool dropped[MaxEntries + 1];
        PlanDroppedFiles(oldLog, newLog, dropped);
        for (std::size_t i = 0; i < c.Fates.size(); ++i) EXPECT_EQ(dropped[i + 1], c.Fates[i] == D) << c.Old[i];
    }
}

// The old files of a folder set aside whole are looked for below its aside
// name; every other name stays as it is.
TEST(Removal, AnOldFileInAFolderSetAsideIsFoundBelowItsAsideName) {
    const FolderSetAside folders[] = {{"data", "data.~kw0000beef"}, {"a\\B", "a\\B.~kw0000beef"}};
    struct Case {
        const char* Name;
        const char* Relocated;
    };
    const Case cases[] = {
        {"data\\x.txt", "data.~kw0000beef\\x.txt"},
        {"DATA\\deep\\y.txt", "data.~kw0000beef\\deep\\y.txt"},
        {"a\\b\\c.txt", "a\\B.~kw0000beef\\c.txt"},
        {"data", "data"},
        {"database\\x.txt", "database\\x.txt"},
        {"a\\c.txt", "a\\c.txt"},
    };
    for (const Case& c : cases) {
        char relocated[300];
        ASSERT_TRUE(RelocatedName(c.Name, folders, 2, relocated, sizeof relocated)) << c.Name;
        EXPECT_STREQ(relocated, c.Relocated);
    }
    char small[16];
    EXPECT_FALSE(RelocatedName("data\\x.txt", folders, 2, small, sizeof small)) << "a name that does not fit";
}

TEST(Removal, DesktopShortcutsOnlyForPlainCaptions) {
    EXPECT_TRUE(MayHaveDesktopShortcut("Editor"));
    EXPECT_TRUE(MayHaveDesktopShortcut(""));
    EXPECT_FALSE(MayHaveDesktopShortcut("Tools\\mine"));
}

// A run looks the desktop folder up only for a log that can have a desktop
// shortcut: a caption on a program file, the caption without a folder part.
TEST(Removal, ALogListsDesktopShortcutsOnlyForCaptionedProgramsWithPlainCaptions) {
    struct Case {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Entries;
        bool Lists;
    } cases[] = {
        {"no entries", {}, false},
        {"tags only", {{"Install.log", "NEIN!"}, {"uninst.exe", "DEINST!"}, {"go.exe", "EXEC!"},
                       {"run.exe", "AUTOSTART!"}, {"opt.exe", "NEINIFNOTEXIST!"}}, false},
        {"a caption on a document", {{"readme.txt", "Read me"}}, false},
        {"a caption with a folder part", {{"editor.exe", "Tools\\Editor"}}, false},
        {"a program in a sub-folder", {{"bin\\editor.exe", "Editor"}}, true},
        {"an empty caption", {{"editor.exe", ""}}, true},
        {"a tag in lower case is a caption", {{"editor.EXE", "exec!"}}, true},
        {"the last of several entries", {{"Install.log", "NEIN!"}, {"readme.txt", "Read me"}, {"a.exe", "A"}}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ListsDesktopShortcuts(LogOf(c.Entries)), c.Lists) << c.Name;
}

}  // namespace
