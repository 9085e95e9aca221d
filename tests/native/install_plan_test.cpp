/*
 * Checks the planning half of an installation: which folder, journal record and shortcut each log
 * entry leads to, and in what order. Small logs built by LogOf go through the planning calls,
 * while TableListing and ShortcutTable answer the planner's questions about the machine from
 * tables that each case fills in. The resulting plan is turned into lines of text and compared
 * whole with the expected list, so an extra, missing or misplaced record fails the case. For files
 * PlanProductFolder has to run before PlanFiles, since both add to the same plan. Log entries are
 * counted from 1, which leaves 0 free to mean no entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/install_plan.h"
#include "log_of.h"

namespace {

using Lines = std::vector<std::string>;

// ASCII letters compared without case, as the file system compares names.
struct FoldedLess {
    // Only a to z are folded, and every other character compares by its own value. Two spellings
    // such as "README.txt" and "readme.txt" are therefore one key: a table can hold just one of
    // them, and find returns it with the spelling it was stored under.
    bool operator()(const std::string& a, const std::string& b) const {
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [&](char x, char y) { return fold(x) < fold(y); });
    }
};
using Machine = std::map<std::string, PathKind, FoldedLess>;

// The machine as a table: every path that is there, as a file or a folder,
// spelt as the disk spells it (found whatever the letter case asked).
// Records what it was asked.
class TableListing : public InstallListing {
public:
    // Lookups drop a trailing backslash from longer paths, so a folder has to be entered here
    // without one or it is never found.
    Machine There;
    // Pairs of source path and target path, in the order the planner passes them. They are matched
    // letter for letter, unlike the paths in There.
    std::set<std::pair<std::string, std::string>> SameFiles;
    std::set<std::string> SameContent;  // targets that hold what their copy would write
    // Filled by KindOf alone. The other questions leave no trace here, so a check on this list
    // says nothing about them.
    std::vector<std::string> Asked;

    // A path that is not in the table is Missing, so a case needs to list only what exists.
    PathKind KindOf(const char* path) override {
        Asked.emplace_back(path);
        auto found = There.find(WithoutBackslash(path));
        return found == There.end() ? PathKind::Missing : found->second;
    }
    // Gives the last part of the path as the table spells it: asked for "README.txt" where the
    // table has "readme.txt", it writes "readme.txt". When the path is unknown or the name does
    // not fit, it returns false and leaves the buffer untouched.
    bool NameOnDisk(const char* path, char* name, std::size_t capacity) override {
        auto found = There.find(WithoutBackslash(path));
        if (found == There.end()) return false;
        // For a key without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole
        // key is taken.
        std::string last = found->first.substr(found->first.rfind('\\') + 1);
        // A name exactly as long as the capacity is refused too, because strcpy also writes the
        // terminating zero.
        if (last.size() >= capacity) return false;
        std::strcpy(name, last.c_str());
        return true;
    }
    bool IsSameFile(const char* path, const char* otherPath) override {
        return SameFiles.count({path, otherPath}) > 0;
    }
    // insideFrom is the length of the leading part of target that is the root folder, closing
    // backslash included. The expectations run inside the planner's own call, so a wrong split is
    // reported even when the finished plan looks right. They are EXPECT and not ASSERT because a
    // fatal assertion can't be used in a function that returns a value.
    bool HoldsSameContent(const char* source, const char* target, std::size_t insideFrom) override {
        // The folder of ours the copy goes below: the product's or the Windows folder.
        std::string ours = std::string(target).substr(0, insideFrom);
        EXPECT_TRUE(ours == "C:\\Program Files\\Acme\\Tool\\" || ours == "C:\\Users\\u\\AppData\\Tool\\" ||
                    ours == "C:\\WINDOWS\\")
            << target;
        // Six characters are the whole of the source folder with its closing backslash, so a
        // source that merely begins with a similar name does not pass.
        EXPECT_EQ(std::strncmp(source, "D:\\CD\\", 6), 0) << source;
        // Matched with letter case. The case about identical bytes therefore lists both
        // "Readme.txt" and "readme.txt", so the answer is yes whichever spelling is asked about,
        // and the file can be set aside only because of its spelling.
        return SameContent.count(target) > 0;
    }
    // No path below a folder is ever reported, and the buffer is not written, so these cases plan
    // as if the listing had nothing to say about lengths.
    bool LongestBelow(const char*, char*, std::size_t) override { return false; }

private:
    // A folder is asked about with or without its trailing backslash.
    static std::string WithoutBackslash(const char* path) {
        std::string name = path;
        // A drive root such as "C:\\" has three characters and keeps its backslash. Anything
        // longer loses exactly one.
        if (name.size() > 3 && name.back() == '\\') name.pop_back();
        return name;
    }
};

// One line of text for each record. An aside record shows the path and the name it is moved to,
// separated by "|", a character that Windows file names can't contain. A kind that is not handled
// becomes a text no case expects, so it fails the comparison and does not pass unseen.
std::string Describe(const InstallPlan& plan, const PlannedRecord& record) {
    char path[InstallPathCapacity] = "";
    switch (record.Kind) {
    case JournalKind::Entry:
        return "entry";
    case JournalKind::Folder:
        ComposeRecordPath(plan, record, path);
        return std::string("folder ") + path;
    case JournalKind::New:
        ComposeRecordPath(plan, record, path);
        return std::string("new ") + path;
    // The braces are needed: without them the jump to the default label would pass the
    // initialisation of aside, which C++ does not allow.
    case JournalKind::Aside: {
        ComposeRecordPath(plan, record, path);
        char aside[InstallPathCapacity] = "";
        ComposeAsideName(aside, path, plan.AsideSuffix);
        return std::string(record.OfFolder ? "aside folder " : "aside ") + path + "|" + aside;
    }
    default:
        return "unexpected record";
    }
}

// Keeps the order of the plan, because that order is part of what is tested. Only the first
// RecordCount records count; the plans are reused between cases, so later slots may hold something
// older.
Lines RecordsOf(const InstallPlan& plan) {
    Lines lines;
    for (std::size_t k = 0; k < plan.RecordCount; ++k) lines.push_back(Describe(plan, plan.Records[k]));
    return lines;
}

// What becomes of each file: "own", "replaces" or "new", and where it goes.
Lines FilesOf(const InstallPlan& plan) {
    Lines lines;
    // Runs from 1 up to and including EntryCount, as Files has the numbering of the log's entries.
    // The log is reached through the plan, so it must still exist when this is called.
    for (unsigned i = 1; i <= plan.Log->EntryCount; ++i) {
        const PlannedFile& file = plan.Files[i];
        char target[InstallPathCapacity] = "";
        ComposeTarget(plan, i, target);
        // The first flag that is set decides the word, so a file marked both OwnSource and
        // Replaces would read "own". "new" is what remains when none of the three is set.
        lines.push_back(std::string(file.OwnSource   ? "own "
                                    : file.Unchanged ? "unchanged "
                                    : file.Replaces  ? "replaces "
                                                     : "new ") +
                        target);
    }
    return lines;
}

// Folders are given with their closing backslash, so that a file name can be appended directly.
// The checks in TableListing spell out the same paths and have to change with these.
constexpr char Source[] = "D:\\CD\\";
constexpr char Windows[] = "C:\\WINDOWS\\";
// The form ComposeAsideSuffix gives for the seed 0xbeef, fixed here so that the expected names can
// be written out.
constexpr char Suffix[] = ".~kw0000beef";

// The label has to be exactly "DEINST!" and the install machine-wide. The same label per user, in
// small letters or without its exclamation mark leaves the file in the product folder.
TEST(InstallPlan, TheUninstallerGoesToTheWindowsFolderOnlyForAMachineWideInstall) {
    struct Case {
        const char* Label;
        bool PerUser;
        const char* Folder;
    };
    const Case cases[] = {
        {"DEINST!", false, Windows},  {"DEINST!", true, "C:\\P\\"}, {"deinst!", false, "C:\\P\\"},
        {"DEINST", false, "C:\\P\\"}, {"EXEC!", false, "C:\\P\\"},  {"Uninstall", false, "C:\\P\\"},
        {"", false, "C:\\P\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Label) + (c.PerUser ? " per user" : " machine-wide"));
        // The log has a single entry, which is entry 1 below.
        InstallLog log = LogOf({{"uninst.exe", c.Label}});
        InstallFolders folders = {Source, "C:\\P\\", Windows, c.PerUser};
        EXPECT_STREQ(FolderOf(log.Entries[1], folders), c.Folder);
    }
    // The same rule asked without a log: the folder depends only on whether the install is per
    // user.
    EXPECT_STREQ(UninstallerFolder({Source, "C:\\P\\", Windows, false}), Windows);
    EXPECT_STREQ(UninstallerFolder({Source, "C:\\P\\", Windows, true}), "C:\\P\\");
}

TEST(InstallPlan, AnAsideNameIsThePathAndTheRunsSuffix) {
    struct Case {
        unsigned long Seed;
        const char* Suffix;
    };
    // The seed is written as eight small hexadecimal digits, padded with zeros. The smallest and
    // largest 32-bit values show that the length never varies.
    const Case suffixes[] = {{0x1234abcdul, ".~kw1234abcd"}, {0, ".~kw00000000"}, {0xffffffffUL, ".~kwffffffff"}};
    for (const Case& c : suffixes) {
        // AsideSuffixLength does not include the terminating zero, hence the extra character.
        char suffix[AsideSuffixLength + 1];
        ComposeAsideSuffix(suffix, c.Seed);
        EXPECT_STREQ(suffix, c.Suffix);
    }
    char aside[InstallPathCapacity];
    ASSERT_TRUE(ComposeAsideName(aside, "C:\\P\\bin\\a.exe", Suffix));
    EXPECT_STREQ(aside, "C:\\P\\bin\\a.exe.~kw0000beef");
    // A shortcut's name relative to its folder works like a full path. The shortcut test below
    // relies on this.
    ASSERT_TRUE(ComposeAsideName(aside, "Tools\\Editor.lnk", Suffix));
    EXPECT_STREQ(aside, "Tools\\Editor.lnk.~kw0000beef");
    // The path has 10 characters and the suffix 12, so the full name needs 23 with its terminating
    // zero and 16 are too few. The path alone needs 11 and fits. The starting text shows that the
    // buffer is written even though the call returns false.
    char small[16] = "unchanged";
    EXPECT_FALSE(ComposeAsideName(small, "C:\\P\\a.exe", Suffix)) << "a name that does not fit";
    EXPECT_STREQ(small, "C:\\P\\a.exe") << "the path is kept whole, the suffix not cut in";
}

TEST(InstallPlan, SilentChoicesAreWhatTheWindowProposes) {
    InstallChoices choices = {};
    // Three characters for the drive and 300 more make 303, of which the first 255 are expected to
    // be kept: the drive and 252 times the letter x.
    std::string longTarget = "C:\\" + std::string(300, 'x');
    ProposedChoices(choices, "D:\\CD", longTarget.c_str());
    EXPECT_STREQ(choices.Source, "D:\\CD");
    EXPECT_EQ(std::string(choices.Destination), longTarget.substr(0, 255)) << "cut as the field would give it";
    EXPECT_TRUE(choices.DesktopShortcuts);
    EXPECT_TRUE(choices.StartProgram);

    struct Case {
        bool Box, NoDesktop, Wanted;
    };
    // Shortcuts are wanted only when the box is ticked and NoDesktop is not set; either one alone
    // can turn them off.
    for (const Case& c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        choices.DesktopShortcuts = c.Box;
        choices.NoDesktop = c.NoDesktop;
        EXPECT_EQ(WantsDesktopShortcuts(choices), c.Wanted) << c.Box << c.NoDesktop;
    }
}

// Every kind of label in one log, as the end-to-end test installs it.
InstallLog EveryLabel() {
    // The order matters, since the expected shortcut lists follow it. The small "exec!" is an
    // ordinary caption while "EXEC!" is a reserved label. The extensions "exe2", "myexe" and "EXE"
    // are there because a program is recognised by an extension that contains those letters in
    // either case.
    return LogOf({
        {"editor.exe", "Sample Editor"},  {"plugin.exe2", "Plugin"},  {"tool.myexe", "Ferramenta"},
        {"readme.txt", "Leia-me"},        {"runme.exe", "exec!"},     {"blank.exe", ""},
        {"bin\\viewer.EXE", "Visualizador"}, {"bin\\edit.exe", "Tools\\Editor"},
        {"first.exe", "EXEC!"},           {"auto.exe", "AUTOSTART!"}, {"nein.exe", "NEIN!"},
        {"maybe.exe", "NEINIFNOTEXIST!"}, {"uninst.exe", "DEINST!"},  {"Install.log", "NEIN!"},
    });
}

// The entry's file name is added to each shortcut so that a right caption pointing to the wrong
// file is noticed.
Lines Described(const InstallLog& log, const PlannedShortcut* shortcuts, std::size_t count) {
    Lines lines;
    for (std::size_t k = 0; k < count; ++k) {
        const PlannedShortcut& s = shortcuts[k];
        lines.push_back(std::string(s.Folder == LinkFolder::Group ? "group " : "desktop ") + s.Name + " -> " +
                        log.Entries[s.Entry].FileName.Text);
    }
    return lines;
}

TEST(InstallPlan, ShortcutsAreNamedByTheirCaptionsAndGoWhereTheRulesSay) {
    const InstallLog log = EveryLabel();
    // Entries with a reserved label in capitals give no group shortcut. An empty caption still
    // does and is named just ".lnk", and a caption with a folder part keeps that folder.
    const Lines groupCaptions = {
        "group Sample Editor.lnk -> editor.exe", "group Plugin.lnk -> plugin.exe2",
        "group Ferramenta.lnk -> tool.myexe",    "group Leia-me.lnk -> readme.txt",
        "group exec!.lnk -> runme.exe",          "group .lnk -> blank.exe",
        "group Visualizador.lnk -> bin\\viewer.EXE", "group Tools\\Editor.lnk -> bin\\edit.exe",
    };
    struct Case {
        const char* Name;
        // The two values are, in order, per user and desktop shortcuts.
        ShortcutRules Rules;
        Lines Expected;
    };
    const Case cases[] = {
        {"machine-wide, no desktop", {false, false}, groupCaptions},
        {"per user: the uninstaller's shortcut in its place in the log",
         {true, false},
         [&] {
             // Appending is right because uninst.exe comes after every captioned entry in the log,
             // and the one entry behind it, Install.log, has no shortcut.
             Lines lines = groupCaptions;
             lines.push_back("group Uninstall.lnk -> uninst.exe");
             return lines;
         }()},
        {"desktop: programs whose extension holds EXE, a caption without a folder part, right after their group's",
         {false, true},
         {
             "group Sample Editor.lnk -> editor.exe",
             "desktop Sample Editor.lnk -> editor.exe",
             "group Plugin.lnk -> plugin.exe2",
             "desktop Plugin.lnk -> plugin.exe2",
             "group Ferramenta.lnk -> tool.myexe",
             "desktop Ferramenta.lnk -> tool.myexe",
             "group Leia-me.lnk -> readme.txt",
             "group exec!.lnk -> runme.exe",
             "desktop exec!.lnk -> runme.exe",
             "group .lnk -> blank.exe",
             "desktop .lnk -> blank.exe",
             "group Visualizador.lnk -> bin\\viewer.EXE",
             "desktop Visualizador.lnk -> bin\\viewer.EXE",
             "group Tools\\Editor.lnk -> bin\\edit.exe",
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Shared by all cases, so only the first count elements belong to the current one.
        static PlannedShortcut shortcuts[MaxShortcuts];
        std::size_t count = ListShortcuts(log, c.Rules, shortcuts, MaxShortcuts);
        EXPECT_EQ(Described(log, shortcuts, count), c.Expected);
    }
    // A list that is full keeps the first ones.
    PlannedShortcut two[2];
    // The full list would have 14 shortcuts. The result is the number stored, not the number
    // wanted, so it never exceeds the capacity passed in.
    ASSERT_EQ(ListShortcuts(log, {false, true}, two, 2), 2u);
    EXPECT_EQ(Described(log, two, 2),
              (Lines{"group Sample Editor.lnk -> editor.exe", "desktop Sample Editor.lnk -> editor.exe"}));
}

TEST(InstallPlan, TheProgramStartedIsTheLastCaptionedProgram) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> Entries;
        unsigned Program;
    };
    // In the first case entry 3 wins: entry 4 is a program too, but its label is reserved, and
    // entry 2 is no program. In the third the two programs have reserved labels and the captioned
    // file is a text, so the answer is 0, as for an empty log.
    const Case cases[] = {
        {{{"a.exe", "A"}, {"b.txt", "B"}, {"c.EXE", "C"}, {"d.exe", "EXEC!"}}, 3},
        {{{"a.exe", "A"}, {"tools\\t.myexe", "Tools\\T"}}, 2},  // a caption with a folder part too
        {{{"a.exe", "DEINST!"}, {"b.exe", "AUTOSTART!"}, {"c.txt", "C"}}, 0},
        {{{"a.exe", "A"}, {"b.exe", "NEIN!"}}, 1},
        {{}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgramToStart(LogOf(c.Entries)), c.Program) << c.Entries.size();
    }
}

// One install to plan: the log, the state of the machine, and the expected journal and fate of
// each file. Records is in journal order and Files in log order, and their lengths differ, since
// folders have records while files left in place have none.
struct FilesCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Entries;
    const char* FolderName;
    bool PerUser;
    Machine There;
    std::set<std::pair<std::string, std::string>> SameFiles;
    // Concerns the product folder only. With false, a file there is not taken for its own source
    // even if SameFiles says so, yet the uninstaller's file in the Windows folder still is.
    bool ProductFolderMayBeSource;
    Lines Records;
    Lines Files;
    // Last and with a default, so that the cases without identical files can leave it out.
    std::set<std::string> SameContent = {};
};

// Missing levels of the product folder come first, outermost first, then the entry record, then
// the files in log order, each after the folders it needs. A file standing where a folder must go
// is set aside before the folder's record.
TEST(InstallPlan, FilesAreCopiedNewOrSetAsideAndJournaledBeforehand) {
    const PathKind F = PathKind::File;
    const PathKind D = PathKind::Folder;
    // In the first case "bin" is recorded twice, once for each file, because "bin\\b.exe" follows
    // a file from the deeper "bin\\tools"; the comparison is exact, so both lines belong in the
    // list. In the upgrade case "data" is recorded once, although two files go below it. In the
    // letter case one, "data\\Map.dat" is set aside as "data\\MAP.DAT": only the last part takes
    // the disk's spelling, while the folder keeps the log's.
    const FilesCase cases[] = {
        {"a fresh install: every level made, the uninstaller's old file set aside in the Windows folder",
         {{"bin\\tools\\a.exe", "A"}, {"bin\\b.exe", "B"}, {"uninst.exe", "DEINST!"}, {"Install.log", "NEIN!"}},
         "Acme\\Tool",
         false,
         {{"C:", D}, {"C:\\Program Files", D}, {"C:\\WINDOWS\\uninst.exe", F}},
         {},
         false,
         {
             "folder C:\\Program Files\\Acme",
             "folder C:\\Program Files\\Acme\\Tool",
             "entry",
             "folder C:\\Program Files\\Acme\\Tool\\bin",
             "folder C:\\Program Files\\Acme\\Tool\\bin\\tools",
             "new C:\\Program Files\\Acme\\Tool\\bin\\tools\\a.exe",
             "folder C:\\Program Files\\Acme\\Tool\\bin",
             "new C:\\Program Files\\Acme\\Tool\\bin\\b.exe",
             "aside C:\\WINDOWS\\uninst.exe|C:\\WINDOWS\\uninst.exe.~kw0000beef",
             "new C:\\Program Files\\Acme\\Tool\\Install.log",
         },
         {
             "new C:\\Program Files\\Acme\\Tool\\bin\\tools\\a.exe",
             "new C:\\Program Files\\Acme\\Tool\\bin\\b.exe",
             "replaces C:\\WINDOWS\\uninst.exe",
             "new C:\\Program Files\\Acme\\Tool\\Install.log",
         }},
        {"over an earlier install: what is there is set aside, a file or a folder in its place, and only missing "
         "folders are made",
         {{"a.exe", "A"}, {"data", "NEIN!"}, {"new\\c.txt", "NEIN!"}, {"old\\d.txt", "NEIN!"}},
         "Acme\\Tool",
         false,
         {{"C:\\Program Files", D},
          {"C:\\Program Files\\Acme", D},
          {"C:\\Program Files\\Acme\\Tool", D},
          {"C:\\Program Files\\Acme\\Tool\\a.exe", F},
          {"C:\\Program Files\\Acme\\Tool\\data", D},
          {"C:\\Program Files\\Acme\\Tool\\old", D}},
         {},
         false,
         {
             "entry",
             "aside C:\\Program Files\\Acme\\Tool\\a.exe|C:\\Program Files\\Acme\\Tool\\a.exe.~kw0000beef",
             "aside folder C:\\Program Files\\Acme\\Tool\\data|C:\\Program Files\\Acme\\Tool\\data.~kw0000beef",
             "folder C:\\Program Files\\Acme\\Tool\\new",
             "new C:\\Program Files\\Acme\\Tool\\new\\c.txt",
             "new C:\\Program Files\\Acme\\Tool\\old\\d.txt",
         },
         {
             "replaces C:\\Program Files\\Acme\\Tool\\a.exe",
             "replaces C:\\Program Files\\Acme\\Tool\\data",
             "new C:\\Program Files\\Acme\\Tool\\new\\c.txt",
             "new C:\\Program Files\\Acme\\Tool\\old\\d.txt",
         }},
        {"into the distribution folder itself: its files are in place, neither journaled nor set aside",
         {{"a.exe", "A"}, {"b.txt", "NEIN!"}, {"uninst.exe", "DEINST!"}},
         "Acme\\Tool",
         false,
         {{"C:\\Program Files", D},
          {"C:\\Program Files\\Acme", D},
          {"C:\\Program Files\\Acme\\Tool", D},
          {"C:\\Program Files\\Acme\\Tool\\a.exe", F},
          {"C:\\Program Files\\Acme\\Tool\\b.txt", F}},
         {{"D:\\CD\\a.exe", "C:\\Program Files\\Acme\\Tool\\a.exe"}},
         true,
         {
             "entry",
             "aside C:\\Program Files\\Acme\\Tool\\b.txt|C:\\Program Files\\Acme\\Tool\\b.txt.~kw0000beef",
             "new C:\\WINDOWS\\uninst.exe",
         },
         {
             "own C:\\Program Files\\Acme\\Tool\\a.exe",
             "replaces C:\\Program Files\\Acme\\Tool\\b.txt",
             "new C:\\WINDOWS\\uninst.exe",
         }},
        {"a distribution in the Windows folder meets the uninstaller's own file there, even in a fresh product folder",
         {{"a.exe", "A"}, {"uninst.exe", "DEINST!"}},
         "Acme\\Tool",
         false,
         {{"C:\\Program Files", D}, {"C:\\WINDOWS\\uninst.exe", F}},
         {{"D:\\CD\\uninst.exe", "C:\\WINDOWS\\uninst.exe"}, {"D:\\CD\\a.exe", "C:\\Program Files\\Acme\\Tool\\a.exe"}},
         false,
         {
             "folder C:\\Program Files\\Acme",
             "folder C:\\Program Files\\Acme\\Tool",
             "entry",
             "new C:\\Program Files\\Acme\\Tool\\a.exe",
         },
         {
             "new C:\\Program Files\\Acme\\Tool\\a.exe",
             "own C:\\WINDOWS\\uninst.exe",
         }},
        {"an upgrade where a file became a folder: the file is set aside once, before the folder is made; where a "
         "folder became a file, the folder is set aside whole",
         {{"data\\x.txt", "NEIN!"}, {"data\\deep\\y.txt", "NEIN!"}, {"docs", "NEIN!"}, {"a\\b\\c.txt", "NEIN!"}},
         "Acme\\Tool",
         false,
         {{"C:\\Program Files", D},
          {"C:\\Program Files\\Acme", D},
          {"C:\\Program Files\\Acme\\Tool", D},
          {"C:\\Program Files\\Acme\\Tool\\data", F},
          {"C:\\Program Files\\Acme\\Tool\\docs", D},
          {"C:\\Program Files\\Acme\\Tool\\a", D},
          {"C:\\Program Files\\Acme\\Tool\\a\\b", F}},
         {},
         false,
         {
             "entry",
             "aside C:\\Program Files\\Acme\\Tool\\data|C:\\Program Files\\Acme\\Tool\\data.~kw0000beef",
             "folder C:\\Program Files\\Acme\\Tool\\data",
             "new C:\\Program Files\\Acme\\Tool\\data\\x.txt",
             "folder C:\\Program Files\\Acme\\Tool\\data\\deep",
             "new C:\\Program Files\\Acme\\Tool\\data\\deep\\y.txt",
             "aside folder C:\\Program Files\\Acme\\Tool\\docs|C:\\Program Files\\Acme\\Tool\\docs.~kw0000beef",
             "aside C:\\Program Files\\Acme\\Tool\\a\\b|C:\\Program Files\\Acme\\Tool\\a\\b.~kw0000beef",
             "folder C:\\Program Files\\Acme\\Tool\\a\\b",
             "new C:\\Program Files\\Acme\\Tool\\a\\b\\c.txt",
         },
         {
             "new C:\\Program Files\\Acme\\Tool\\data\\x.txt",
             "new C:\\Program Files\\Acme\\Tool\\data\\deep\\y.txt",
             "replaces C:\\Program Files\\Acme\\Tool\\docs",
             "new C:\\Program Files\\Acme\\Tool\\a\\b\\c.txt",
         }},
        {"a file whose name changed only in letter case is set aside under the disk's spelling, which a rollback "
         "gives back; the new copy takes the new log's",
         {{"README.txt", "NEIN!"}, {"data\\Map.dat", "NEIN!"}, {"bin", "NEIN!"}},
         "Acme\\Tool",
         false,
         {{"C:\\Program Files", D},
          {"C:\\Program Files\\Acme", D},
          {"C:\\Program Files\\Acme\\Tool", D},
          {"C:\\Program Files\\Acme\\Tool\\readme.txt", F},
          {"C:\\Program Files\\Acme\\Tool\\Data", D},
          {"C:\\Program Files\\Acme\\Tool\\Data\\MAP.DAT", F},
          {"C:\\Program Files\\Acme\\Tool\\BIN", D}},
         {},
         false,
         {
             "entry",
             "aside C:\\Program Files\\Acme\\Tool\\readme.txt|C:\\Program Files\\Acme\\Tool\\readme.txt.~kw0000beef",
             "aside C:\\Program Files\\Acme\\Tool\\data\\MAP.DAT|C:\\Program Files\\Acme\\Tool\\data\\MAP.DAT.~kw0000beef",
             "aside folder C:\\Program Files\\Acme\\Tool\\BIN|C:\\Program Files\\Acme\\Tool\\BIN.~kw0000beef",
         },
         {
             "replaces C:\\Program Files\\Acme\\Tool\\README.txt",
             "replaces C:\\Program Files\\Acme\\Tool\\data\\Map.dat",
             "replaces C:\\Program Files\\Acme\\Tool\\bin",
         }},
        {"files already there with the copy's bytes are left in place, unless the disk spells them otherwise; a "
         "folder or a file that differs is set aside as before",
         {{"a.exe", "A"}, {"Readme.txt", "NEIN!"}, {"data\\b.dat", "NEIN!"}, {"c.dat", "NEIN!"}, {"d", "NEIN!"},
          {"uninst.exe", "DEINST!"}},
         "Acme\\Tool",
         false,
         {{"C:\\Program Files", D},
          {"C:\\Program Files\\Acme", D},
          {"C:\\Program Files\\Acme\\Tool", D},
          {"C:\\Program Files\\Acme\\Tool\\a.exe", F},
          {"C:\\Program Files\\Acme\\Tool\\readme.txt", F},
          {"C:\\Program Files\\Acme\\Tool\\data", D},
          {"C:\\Program Files\\Acme\\Tool\\data\\b.dat", F},
          {"C:\\Program Files\\Acme\\Tool\\c.dat", F},
          {"C:\\Program Files\\Acme\\Tool\\d", D},
          {"C:\\WINDOWS\\uninst.exe", F}},
         {},
         false,
         {
             "entry",
             "aside C:\\Program Files\\Acme\\Tool\\readme.txt|C:\\Program Files\\Acme\\Tool\\readme.txt.~kw0000beef",
             "aside C:\\Program Files\\Acme\\Tool\\c.dat|C:\\Program Files\\Acme\\Tool\\c.dat.~kw0000beef",
             "aside folder C:\\Program Files\\Acme\\Tool\\d|C:\\Program Files\\Acme\\Tool\\d.~kw0000beef",
         },
         {
             "unchanged C:\\Program Files\\Acme\\Tool\\a.exe",
             "replaces C:\\Program Files\\Acme\\Tool\\Readme.txt",
             "unchanged C:\\Program Files\\Acme\\Tool\\data\\b.dat",
             "replaces C:\\Program Files\\Acme\\Tool\\c.dat",
             "replaces C:\\Program Files\\Acme\\Tool\\d",
             "unchanged C:\\WINDOWS\\uninst.exe",
         },
         {"C:\\Program Files\\Acme\\Tool\\a.exe", "C:\\Program Files\\Acme\\Tool\\Readme.txt",
          "C:\\Program Files\\Acme\\Tool\\readme.txt", "C:\\Program Files\\Acme\\Tool\\data\\b.dat",
          "C:\\Program Files\\Acme\\Tool\\d", "C:\\WINDOWS\\uninst.exe"}},
        {"per user: the uninstaller in the product folder, and no entry record for a log without a folder name",
         {{"uninst.exe", "DEINST!"}, {"a.exe", "A"}},
         "",
         true,
         {{"C:\\Users", D},
          {"C:\\Users\\u", D},
          {"C:\\Users\\u\\AppData", D},
          {"C:\\Users\\u\\AppData\\Tool", D}, {"C:\\Users\\u\\AppData\\Tool\\uninst.exe", F}},
         {},
         false,
         {
             "aside C:\\Users\\u\\AppData\\Tool\\uninst.exe|C:\\Users\\u\\AppData\\Tool\\uninst.exe.~kw0000beef",
             "new C:\\Users\\u\\AppData\\Tool\\a.exe",
         },
         {
             "replaces C:\\Users\\u\\AppData\\Tool\\uninst.exe",
             "new C:\\Users\\u\\AppData\\Tool\\a.exe",
         }},
    };
    for (const FilesCase& c : cases) {
        SCOPED_TRACE(c.Name);
        InstallLog log = LogOf(c.Entries);
        // An empty folder name is what leaves the entry record out in the per-user case.
        std::strcpy(log.FolderName, c.FolderName);
        // Both paths are also named in TableListing::HoldsSameContent, which reports any other
        // root.
        const char* product = c.PerUser ? "C:\\Users\\u\\AppData\\Tool\\" : "C:\\Program Files\\Acme\\Tool\\";
        // Made anew for each case, so that Asked holds only this case's questions.
        TableListing listing;
        listing.There = c.There;
        listing.SameFiles = c.SameFiles;
        listing.SameContent = c.SameContent;
        // The same plan serves every case, so planning has to begin by clearing it; records left
        // from the case before would show up in the comparison.
        static InstallPlan plan;
        // Gives the plan its log and folders and journals the product folder, so it must come
        // before PlanFiles, whose records follow these.
        PlanProductFolder(plan, log, {Source, product, Windows, c.PerUser}, Suffix, listing);
        PlanFiles(plan, c.ProductFolderMayBeSource, listing);
        EXPECT_EQ(RecordsOf(plan), c.Records);
        EXPECT_EQ(FilesOf(plan), c.Files);
        // A folder that is only now being made can't contain anything, so asking about paths below
        // it would be wasted work. Cases where the folder already exists skip this check.
        if (plan.FreshProductFolder) {
            for (const std::string& asked : listing.Asked) {
                // The length test lets through a question about the product folder itself; only
                // something longer that begins with it counts as inside.
                EXPECT_FALSE(asked.size() > std::strlen(product) && asked.compare(0, std::strlen(product), product) == 0)
                    << "asked about " << asked << " inside a product folder made just now";
            }
        }
    }
}

// The shell's folders as a table: the shortcuts there with their owner, and
// those whose way passes a junction or a symbolic link.
class ShortcutTable : public ShortcutListing {
public:
    bool GroupMissing = false;
    // A shortcut without an entry here belongs to nobody, which means that its place is free.
    std::map<std::string, ShortcutOwner> Owners;  // "group X.lnk", "desktop X.lnk"
    std::set<std::string> ThroughLink;

    bool GroupToMake() override { return GroupMissing; }
    bool ReachedThroughLink(const PlannedShortcut& shortcut) override { return ThroughLink.count(Key(shortcut)) > 0; }
    ShortcutOwner OwnerOf(const PlannedShortcut& shortcut) override {
        auto found = Owners.find(Key(shortcut));
        return found == Owners.end() ? ShortcutOwner::Nobody : found->second;
    }
    // The folder is part of the key, so "A.lnk" in the group and on the desktop can have different
    // owners. The expected records are built with the same function and so use the same spelling.
    static std::string Key(const PlannedShortcut& shortcut) {
        return std::string(shortcut.Folder == LinkFolder::Group ? "group " : "desktop ") + shortcut.Name;
    }
};

// A free place gives a new record, and a shortcut of the product or of an earlier installation
// gives an aside record. One owned by others, or reached through a link, gives no record at all.
TEST(InstallPlan, ShortcutsAreJournaledNewOrSetAsideAndOthersAreLeftAlone) {
    const InstallLog log = LogOf({{"a.exe", "A"}, {"b.txt", "B"}, {"c.exe", "C"}, {"uninst.exe", "DEINST!"}});
    struct Case {
        const char* Name;
        // The cases fill these five by position, so their order must not change.
        bool PerUser, Desktop, GroupKnown, DesktopKnown, GroupMissing;
        std::map<std::string, ShortcutOwner> Owners;
        std::set<std::string> ThroughLink;
        Lines Records;
    };
    // In the second case "group B.lnk" belongs to others and is simply absent from the records,
    // while the uninstaller's shortcut appears because the install is per user. "B" never has a
    // desktop shortcut, its file being a text. In the fourth case GroupMissing is true as well,
    // yet no group folder is journaled, because the place for it is unknown.
    const Case cases[] = {
        {"a fresh install makes the group and every shortcut",
         false, true, true, true, true, {}, {},
         {"folder group", "new group A.lnk", "new desktop A.lnk", "new group B.lnk", "new group C.lnk",
          "new desktop C.lnk"}},
        {"the product's own shortcuts and an earlier installation's are set aside; another program's is never touched",
         true, true, true, true, false,
         {{"group A.lnk", ShortcutOwner::Product},
          {"desktop A.lnk", ShortcutOwner::OldInstallation},
          {"group B.lnk", ShortcutOwner::Others},
          {"group Uninstall.lnk", ShortcutOwner::Product}},
         {},
         {"aside group A.lnk|A.lnk.~kw0000beef", "aside desktop A.lnk|A.lnk.~kw0000beef", "new group C.lnk",
          "new desktop C.lnk", "aside group Uninstall.lnk|Uninstall.lnk.~kw0000beef"}},
        {"nothing is journaled through a link, in the group or on the desktop",
         false, true, true, true, false, {}, {"group A.lnk", "desktop C.lnk"},
         {"new desktop A.lnk", "new group B.lnk", "new group C.lnk"}},
        {"without the \"Programs\" folder no group shortcut; without the desktop folder none there",
         false, true, false, false, true, {}, {}, {}},
        {"desktop shortcuts not chosen", false, false, true, true, false, {}, {},
         {"new group A.lnk", "new group B.lnk", "new group C.lnk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ShortcutTable table;
        table.GroupMissing = c.GroupMissing;
        table.Owners = c.Owners;
        table.ThroughLink = c.ThroughLink;
        // Reused like the file plan above, so PlanShortcuts has to start it afresh each time.
        static ShortcutPlan plan;
        PlanShortcuts(plan, log, c.PerUser, c.Desktop, c.GroupKnown, c.DesktopKnown, table);
        Lines records;
        for (std::size_t k = 0; k < plan.RecordCount; ++k) {
            const PlannedShortcutRecord& record = plan.Records[k];
            if (record.Kind == JournalKind::Folder) {
                // An index of MaxShortcuts stands for the group folder itself and names no
                // shortcut. That is why folder records are finished here, before the index is used
                // to look one up.
                records.push_back(record.Shortcut == MaxShortcuts ? "folder group" : "folder of a shortcut");
                continue;
            }
            const PlannedShortcut& shortcut = plan.Shortcuts[record.Shortcut];
            // Any kind other than New reads "aside" here, but only a true aside record gets the
            // part after "|" below, so an unexpected kind still fails to match.
            std::string line = (record.Kind == JournalKind::New ? "new " : "aside ") + ShortcutTable::Key(shortcut);
            if (record.Kind == JournalKind::Aside) {
                char aside[InstallPathCapacity];
                // Built from the shortcut's name alone, without the shell folder, so the expected
                // lines need no real path.
                ComposeAsideName(aside, shortcut.Name, Suffix);
                line += std::string("|") + aside;
            }
            records.push_back(line);
        }
        EXPECT_EQ(records, c.Records);
    }
}

}  // namespace
