/*
 * Takes journal records through four stages and checks each by tables of cases. A record is
 * composed into a text line and parsed back, a whole text is read into an array of records, those
 * records are checked against a scope of folders and registry entries, and a commit plan is drawn
 * from them. The tests share no changing state: each builds its own records, and those that need a
 * scope get a fresh one to adjust. Refusals matter as much as acceptances here, so many tables
 * hold near misses that differ from a good record in one detail.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "common/journal.h"

namespace {

TEST(Journal, EveryRecordReadsBackAsWritten) {
    // The value "a|b|c" must come back whole as Second, with "Odd" as First. An empty DisplayIcon
    // is also a value worth keeping, so it has to come back as an empty string and not count as a
    // missing field.
    const JournalRecord records[] = {
        {JournalKind::Folder, "C:\\Program Files\\Lab", ""},
        {JournalKind::New, "C:\\Program Files\\Lab\\bin\\lab.exe", ""},
        {JournalKind::Aside, "C:\\Program Files\\Lab\\Install.log", "C:\\Program Files\\Lab\\Install.log~kestrow"},
        {JournalKind::Entry, "HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lab"},
        {JournalKind::Text, "UninstallString", "\"C:\\WINDOWS\\uninst.exe\" \"C:\\Program Files\\Lab\\\""},
        {JournalKind::Text, "DisplayIcon", ""},
        {JournalKind::Text, "Odd", "a|b|c"},  // only the first "|" separates
        {JournalKind::Number, "EstimatedSize", "42"},
        {JournalKind::NoEntry, "HKCU", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lab"},
        {JournalKind::New, "C:\\Users\\Ana\\\xC3\xA1rea\\Lab.lnk", ""},  // UTF-8 as it stands
    };
    // The ASSERTs leave the test at the first failure, because line and read hold nothing usable
    // if composing or parsing did not succeed. The strings are compared by content, as the fields
    // are plain pointers.
    for (const JournalRecord& written : records) {
        char line[JournalLineCapacity];
        ASSERT_TRUE(ComposeJournalLine(written, line, sizeof line)) << written.First;
        JournalRecord read;
        ASSERT_TRUE(ParseJournalLine(line, read)) << written.First;
        EXPECT_EQ(read.Kind, written.Kind);
        EXPECT_STREQ(read.First, written.First);
        EXPECT_STREQ(read.Second, written.Second);
    }
}

TEST(Journal, RecordsThatCannotBeWritten) {
    // What could not be read back unchanged must not be written. With First "C:\a|b" and Second
    // "C:\c" the line would hold two bars, and since the first one separates, it would read back
    // as "C:\a" and "b|C:\c". A folder has a single field, so a Second is refused here just as the
    // parser refuses "folder C:\a|b".
    const JournalRecord refused[] = {
        {JournalKind::New, "", ""},
        {JournalKind::New, "C:\\a\r\nfolder C:\\Windows", ""},  // a line end would forge a record
        {JournalKind::Aside, "C:\\a", ""},                      // where to?
        {JournalKind::Aside, "C:\\a|b", "C:\\c"},
        {JournalKind::Text, "Name", "two\nlines"},
        {JournalKind::Folder, "C:\\a", "C:\\b"},
    };
    for (const JournalRecord& record : refused) {
        char line[JournalLineCapacity];
        EXPECT_FALSE(ComposeJournalLine(record, line, sizeof line)) << record.First;
    }
    // The line would be "new C:\long\path", 16 characters and a terminator, against 8 bytes. It
    // has to be refused and not cut, since a shortened path would still parse as a record, but of
    // another file.
    char small[8];
    EXPECT_FALSE(ComposeJournalLine({JournalKind::New, "C:\\long\\path", ""}, small, sizeof small));
}

TEST(Journal, OnlyRecordsOfWhatWasThereMustReachTheDiskFirst) {
    // Three kinds may reach the disk late and eight may not: those that hold an earlier state, the
    // commit and the removals. A kind added to JournalKind needs its own row, because the loop
    // checks only what is listed.
    const struct {
        JournalKind Kind;
        bool Keeps;
    } cases[] = {
        {JournalKind::Folder, false}, {JournalKind::New, false},    {JournalKind::NoEntry, false},
        {JournalKind::Aside, true},   {JournalKind::Entry, true},   {JournalKind::Text, true},
        {JournalKind::Number, true},  {JournalKind::Commit, true},  {JournalKind::Remove, true},
        {JournalKind::RemoveFolder, true}, {JournalKind::RemoveEntry, true},
    };
    for (const auto& c : cases) EXPECT_EQ(KeepsWhatWasThere(c.Kind), c.Keeps) << static_cast<int>(c.Kind);
}

TEST(Journal, LinesThatAreNotRecords) {
    // The parser takes a writable line, so each literal is copied into a string first. Tags are
    // matched with their letter case and need the blank after them: "NEW C:\a" and "newC:\a" both
    // fail. "aside C:\a|" has its bar but names no target, and the header line is no record
    // either.
    for (std::string text : {"", "new", "new ", "newC:\\a", "delete C:\\a", "aside C:\\a", "aside C:\\a|",
                             "folder C:\\a|b", "entry |key", "NEW C:\\a", "KESTROW-JOURNAL 1"}) {
        JournalRecord record;
        EXPECT_FALSE(ParseJournalLine(&text[0], record)) << text;
    }
}

}  // namespace

namespace {

// A journal's whole text, read as a later run reads it.
JournalReading Read(std::string text, JournalRecord (&records)[16]) {
    // The text is a copy that ends with this call, so callers look at the returned reading and
    // leave the strings of the records alone.
    text.push_back('\0');  // the byte the reader may overwrite
    // The length passed leaves out the byte just added, so that it does not count as part of the
    // journal. A NUL inside the text is still counted, which lets the test for such a byte work.
    // The 16 must match the array bound in the parameter.
    return ReadJournalText(&text[0], text.size() - 1, records, 16);
}

TEST(Journal, WholeJournalsAreReadOrRefused) {
    // JournalHeader carries no line end of its own. The cases use it with one added, and once
    // bare, where it does not yet count as a header.
    const std::string header = std::string(JournalHeader) + "\r\n";
    const struct {
        std::string Text;
        JournalProblem Problem;
        std::size_t Line;
        std::size_t Count;
    } cases[] = {
        {header + "new C:\\P\\a\r\nfolder C:\\P\\b\r\n", JournalProblem::None, 0, 2},
        {header, JournalProblem::None, 0, 0},
        // The record a kill cut short, without its line end, is passed over.
        {header + "new C:\\P\\a\r\nnew C:\\P\\lo", JournalProblem::None, 0, 1},
        {header + "new C:\\P\\a\r\nnew C:\\P\\b\r", JournalProblem::None, 0, 1},
        {"", JournalProblem::NoHeader, 1, 0},
        {"KESTROW-JOURNAL 1\r\nnew C:\\P\\a\r\n", JournalProblem::NoHeader, 1, 0},
        {std::string(JournalHeader), JournalProblem::NoHeader, 1, 0},
        {header + "new C:\\P\\a", JournalProblem::None, 0, 0},
        {header + "new C:\\Windows\\canary.ini" + std::string(1, '\0') + "\\P\\a\r\n", JournalProblem::NulByte, 0, 0},
        {header + "new C:\\P\\a\rnew C:\\Windows\\x\r\n", JournalProblem::BareLineEnd, 2, 0},
        {header + "new C:\\P\\a\nnew C:\\Windows\\x\r\n", JournalProblem::BareLineEnd, 2, 0},
        {header + "new C:\\P\\a\r\n\r\n", JournalProblem::NotARecord, 3, 1},
        {header + "delete C:\\P\\a\r\n", JournalProblem::NotARecord, 2, 0},
        {header + "new C:\\P\\a\r\r\n", JournalProblem::BareLineEnd, 2, 0},
    };
    for (const auto& c : cases) {
        JournalRecord records[16];
        JournalReading reading = Read(c.Text, records);
        EXPECT_EQ(reading.Problem, c.Problem) << c.Text;
        // Line has a meaning only for a refused journal and Count only for one that was read, so
        // each case compares just one of them.
        if (c.Problem != JournalProblem::None) {
            EXPECT_EQ(reading.Line, c.Line) << c.Text;
        } else {
            EXPECT_EQ(reading.Count, c.Count) << c.Text;
        }
    }
    JournalRecord records[16];
    std::string many = header;
    // Seventeen records are one more than the array holds. The journal must be refused as a whole,
    // because handing back the first 16 would silently drop the last.
    for (int i = 0; i < 17; ++i) many += "new C:\\P\\a\r\n";
    EXPECT_EQ(Read(many, records).Problem, JournalProblem::TooManyRecords);
}

// The path stands without its hive, which a record gives separately as First. The refused cases
// vary the last part, as in "Uninstall\Other", or leave the Uninstall branch altogether.
constexpr char Key[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lab";

// The common Programs and desktop folders are left at their defaults, and a later test relies on
// that to see the all-users desktop refused. Each folder ends with a backslash, so tests can
// append a name to it directly.
JournalScope MachineScope() {
    JournalScope scope;
    scope.ProductFolder = "C:\\Program Files\\Acme\\Lab\\";
    scope.WindowsFolder = "C:\\windows\\";
    scope.ProgramsFolder = "C:\\users\\Ana\\Start Menu\\Programs\\";
    scope.DesktopFolder = "C:\\users\\Ana\\Desktop\\";
    scope.MachineEntry = true;
    scope.UserEntry = true;
    // A group of two levels allows both folders to be made, "Acme" and "Acme\Lab", but shortcuts
    // belong only in the group itself or below it. "Acme\Lab.lnk" is therefore refused further
    // down.
    scope.Groups[0] = "Acme\\Lab";
    scope.Groups[1] = "Lab Old";
    // In the Windows folder itself this name is accepted, whatever its letter case, while another
    // name there or the same name in system32 is not.
    scope.Uninstallers[0] = "lab-uninst.exe";
    scope.FolderNames[0] = "Acme\\Lab";
    scope.FolderNames[1] = "Lab";
    return scope;
}

TEST(Journal, RecordsOfWhatTheProductMayTouchAreAccepted) {
    const JournalScope scope = MachineScope();
    // A folder above the product folder, such as "C:\Program Files\Acme", may be recorded because
    // a run may have to make it on the way. An aside has to be the same path with ".~kw" and eight
    // lower-case hex digits added: "Install.log.~kw0123abcd" passes, while seven digits or
    // "0123ABCD" are refused in the next test.
    const JournalRecord accepted[] = {
        {JournalKind::Folder, "C:\\Program Files\\Acme", ""},
        {JournalKind::Folder, "C:\\Program Files\\Acme\\Lab", ""},
        {JournalKind::Folder, "c:\\program files\\acme\\lab\\bin", ""},  // letter case aside
        {JournalKind::New, "C:\\Program Files\\Acme\\Lab\\bin\\lab.exe", ""},
        {JournalKind::New, "C:\\Program Files\\Acme\\Lab\\\xC3\x93timo.txt", ""},
        {JournalKind::Aside, "C:\\Program Files\\Acme\\Lab\\Install.log",
         "C:\\Program Files\\Acme\\Lab\\Install.log.~kw0123abcd"},
        {JournalKind::New, "C:\\windows\\lab-uninst.exe", ""},
        {JournalKind::Aside, "C:\\windows\\LAB-UNINST.EXE", "C:\\windows\\LAB-UNINST.EXE.~kw00000001"},
        {JournalKind::Folder, "C:\\users\\Ana\\Start Menu\\Programs\\Acme", ""},
        {JournalKind::Folder, "C:\\users\\Ana\\Start Menu\\Programs\\Acme\\Lab", ""},
        {JournalKind::Folder, "C:\\users\\Ana\\Start Menu\\Programs\\Lab Old\\Tools", ""},
        {JournalKind::New, "C:\\users\\Ana\\Start Menu\\Programs\\Acme\\Lab\\Lab.lnk", ""},
        {JournalKind::New, "C:\\users\\Ana\\Start Menu\\Programs\\Acme\\Lab\\Tools\\Editor.lnk", ""},
        {JournalKind::Aside, "C:\\users\\Ana\\Desktop\\Lab.lnk", "C:\\users\\Ana\\Desktop\\Lab.lnk.~kwffffffff"},
        {JournalKind::NoEntry, "HKLM", Key},
    };
    // Each record is checked as a journal of its own, so that no other record can influence the
    // verdict and a failure names the one at fault.
    for (const JournalRecord& record : accepted) {
        EXPECT_TRUE(CheckJournal(&record, 1, scope).Accepted) << record.First << " | " << record.Second;
    }
    // Values belong to the entry before them, so these four are checked together as one journal.
    // An empty Publisher is allowed, and 4294967295 is the largest number that fits in 32 bits.
    const JournalRecord entry[] = {
        {JournalKind::Entry, "HKLM", Key},
        {JournalKind::Text, "UninstallString", "\"C:\\windows\\lab-uninst.exe\" \"C:\\Program Files\\Acme\\Lab\\\""},
        {JournalKind::Text, "Publisher", ""},
        {JournalKind::Number, "EstimatedSize", "4294967295"},
    };
    EXPECT_TRUE(CheckJournal(entry, 4, scope).Accepted);
}

TEST(Journal, OneRecordOutsideTheProductRefusesTheJournal) {
    const JournalScope scope = MachineScope();
    // Many of these begin like an allowed path and leave it later. "Lab2\a" and "C:\Program
    // Files\Ac" show that a match must end at a backslash and not in the middle of a name. Others
    // rely on how Windows reads a path: "/" also separates, trailing dots and blanks are dropped,
    // CON is a device in any folder, and "OTHERP~1" may be the short name of a different folder. A
    // trailing or doubled backslash leaves an empty name.
    const JournalRecord refused[] = {
        {JournalKind::New, "C:\\windows\\canary.ini", ""},
        {JournalKind::New, "C:\\Program Files\\Acme\\Lab\\..\\Other\\a.exe", ""},
        {JournalKind::New, "C:\\Program Files\\Acme\\Lab\\. .\\x", ""},
        {JournalKind::New, "C:\\Program Files\\Acme\\Lab\\bin/../../../x", ""},
        {JournalKind::New, "\\\\?\\C:\\Program Files\\Acme\\Lab\\a", ""},
        {JournalKind::New, "C:\\Program Files\\Acme\\Lab2\\a", ""},
        {JournalKind::New, "C:\\Program Files\\Acme\\Lab\\a:stream", ""},
        {JournalKind::New, "C:\\Program Files\\Acme\\Lab\\CON", ""},
        {JournalKind::New, "C:\\Program Files\\Acme\\Lab\\OTHERP~1\\a", ""},
        {JournalKind::New, "C:\\Program Files\\Acme\\Lab\\", ""},
        {JournalKind::New, "C:\\Program Files\\Acme\\Lab\\a\\\\b", ""},
        {JournalKind::New, "C:\\windows\\other-uninst.exe", ""},
        {JournalKind::New, "C:\\windows\\system32\\lab-uninst.exe", ""},
        {JournalKind::New, "C:\\users\\Ana\\Start Menu\\Programs\\Other\\Lab.lnk", ""},
        {JournalKind::New, "C:\\users\\Ana\\Start Menu\\Programs\\Acme\\Lab\\run.bat", ""},
        {JournalKind::New, "C:\\users\\Ana\\Start Menu\\Programs\\Acme\\Lab.lnk", ""},  // a level, not the group
        {JournalKind::New, "C:\\users\\Ana\\Start Menu\\Programs\\Startup\\Lab.lnk", ""},
        {JournalKind::New, "C:\\users\\Ana\\Desktop\\Sub\\Lab.lnk", ""},
        {JournalKind::New, "C:\\users\\Ana\\Desktop\\notes.txt", ""},
        {JournalKind::Folder, "C:\\Program Files\\Ac", ""},
        {JournalKind::Folder, "C:", ""},
        {JournalKind::Folder, "C:\\users\\Ana\\Start Menu\\Programs\\Other", ""},
        {JournalKind::Folder, "C:\\users\\Ana\\Start Menu\\Programs", ""},
        {JournalKind::Folder, "C:\\users\\Ana\\Desktop", ""},
        {JournalKind::Folder, "C:\\windows\\Kestrow", ""},
        {JournalKind::Aside, "C:\\Program Files\\Acme\\Lab\\a", "C:\\windows\\canary.ini"},
        {JournalKind::Aside, "C:\\Program Files\\Acme\\Lab\\a", "C:\\Program Files\\Acme\\Lab\\b.~kw0123abcd"},
        {JournalKind::Aside, "C:\\Program Files\\Acme\\Lab\\a", "C:\\Program Files\\Acme\\Lab\\a.~kw0123abc"},
        {JournalKind::Aside, "C:\\Program Files\\Acme\\Lab\\a", "C:\\Program Files\\Acme\\Lab\\a.~kw0123ABCD"},
        {JournalKind::Aside, "C:\\windows\\canary.ini", "C:\\windows\\canary.ini.~kw0123abcd"},
        {JournalKind::NoEntry, "HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other"},
        {JournalKind::NoEntry, "HKLM", "SOFTWARE\\Canary"},
        {JournalKind::NoEntry, "HKCR", Key},  // no hive of an entry
        {JournalKind::Entry, "HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"},
        {JournalKind::Text, "UninstallString", "x"},  // no entry before it
    };
    for (const JournalRecord& record : refused) {
        // The refused record stands between two good ones. That shows that good neighbours do not
        // outweigh it, and that the verdict gives its index, counted from 0, rather than the first
        // or last record.
        const JournalRecord journal[] = {
            {JournalKind::New, "C:\\Program Files\\Acme\\Lab\\lab.exe", ""},
            record,
            {JournalKind::New, "C:\\Program Files\\Acme\\Lab\\readme.txt", ""},
        };
        JournalVerdict verdict = CheckJournal(journal, 3, scope);
        EXPECT_FALSE(verdict.Accepted) << record.First << " | " << record.Second;
        EXPECT_EQ(verdict.Record, 1u) << record.First;
    }
    // Only known value names may follow an entry, so "Debugger" is refused. A number must be
    // digits throughout and fit in 32 bits: "12a" fails on the letter and 12345678901 is above
    // 4294967295. After NoEntry there is no entry a value could belong to.
    const JournalRecord foreignValues[][2] = {
        {{JournalKind::Entry, "HKLM", Key}, {JournalKind::Text, "Debugger", "cmd.exe"}},
        {{JournalKind::Entry, "HKLM", Key}, {JournalKind::Number, "EstimatedSize", "12a"}},
        {{JournalKind::Entry, "HKLM", Key}, {JournalKind::Number, "EstimatedSize", "12345678901"}},
        {{JournalKind::NoEntry, "HKLM", Key}, {JournalKind::Text, "DisplayName", "Lab"}},
    };
    for (const auto& journal : foreignValues) {
        EXPECT_FALSE(CheckJournal(journal, 2, scope).Accepted) << journal[1].First;
    }
}

TEST(Journal, APerUserJournalNamesNeitherTheWindowsFolderNorTheMachinesEntry) {
    // The scope starts as the machine-wide one and has its machine parts taken away, while
    // UserEntry stays set. This is why the same key is refused under HKLM and accepted under HKCU.
    JournalScope scope = MachineScope();
    scope.WindowsFolder = "";
    scope.MachineEntry = false;
    const JournalRecord refused[] = {
        {JournalKind::New, "C:\\windows\\lab-uninst.exe", ""},
        {JournalKind::NoEntry, "HKLM", Key},
    };
    for (const JournalRecord& record : refused) EXPECT_FALSE(CheckJournal(&record, 1, scope).Accepted) << record.First;
    const JournalRecord ok = {JournalKind::NoEntry, "HKCU", Key};
    EXPECT_TRUE(CheckJournal(&ok, 1, scope).Accepted);
    // Where the shell folders are unknown, nothing can be named in them.
    scope.ProgramsFolder = "";
    scope.DesktopFolder = "";
    // This relative path is the group and a shortcut name with no folder in front. Simply joining
    // an unknown folder and the group would match it, so an unknown folder has to be ruled out
    // before paths are compared.
    const JournalRecord link = {JournalKind::New, "Acme\\Lab\\Lab.lnk", ""};
    EXPECT_FALSE(CheckJournal(&link, 1, scope).Accepted);
}

// A machine-wide run may make its shortcuts in the all-users Start menu and
// desktop: the group and the shortcuts there are the product's, nothing else
// of those folders.
TEST(Journal, TheAllUsersFoldersHoldOnlyTheGroupAndTheShortcuts) {
    // The common folders are added to the user's own and do not replace them, so a shortcut on
    // either desktop passes. The limits are the same in both places: the group's folders, and
    // files ending in ".lnk".
    JournalScope scope = MachineScope();
    scope.CommonProgramsFolder = "C:\\ProgramData\\Start Menu\\Programs\\";
    scope.CommonDesktopFolder = "C:\\users\\Public\\Desktop\\";
    const JournalRecord accepted[] = {
        {JournalKind::Folder, "C:\\ProgramData\\Start Menu\\Programs\\Acme", ""},
        {JournalKind::Folder, "C:\\ProgramData\\Start Menu\\Programs\\Acme\\Lab", ""},
        {JournalKind::New, "C:\\ProgramData\\Start Menu\\Programs\\Acme\\Lab\\Lab.lnk", ""},
        {JournalKind::Aside, "C:\\users\\Public\\Desktop\\Lab.lnk", "C:\\users\\Public\\Desktop\\Lab.lnk.~kw0000abcd"},
        {JournalKind::New, "C:\\users\\Ana\\Desktop\\Lab.lnk", ""},  // the user's stay allowed
    };
    for (const JournalRecord& record : accepted) {
        EXPECT_TRUE(CheckJournal(&record, 1, scope).Accepted) << record.First;
    }
    const JournalRecord refused[] = {
        {JournalKind::Folder, "C:\\ProgramData\\Start Menu\\Programs", ""},
        {JournalKind::Folder, "C:\\ProgramData\\Start Menu\\Programs\\Other", ""},
        {JournalKind::New, "C:\\ProgramData\\Start Menu\\Programs\\Startup\\Lab.lnk", ""},
        {JournalKind::New, "C:\\ProgramData\\Start Menu\\Programs\\Acme\\Lab\\run.bat", ""},
        {JournalKind::New, "C:\\users\\Public\\Desktop\\Sub\\Lab.lnk", ""},
        {JournalKind::New, "C:\\users\\Public\\Desktop\\notes.txt", ""},
        {JournalKind::Folder, "C:\\users\\Public\\Desktop", ""},
    };
    for (const JournalRecord& record : refused) {
        EXPECT_FALSE(CheckJournal(&record, 1, scope).Accepted) << record.First;
    }
    // Without them (a per-user run), nothing there is the product's.
    const JournalRecord common = {JournalKind::New, "C:\\users\\Public\\Desktop\\Lab.lnk", ""};
    // A fresh scope is used here on purpose, since the local one has the common folders set and
    // would accept this shortcut.
    EXPECT_FALSE(CheckJournal(&common, 1, MachineScope()).Accepted);
    const JournalRecord scopeValue[] = {{JournalKind::Entry, "HKLM", Key}, {JournalKind::Text, "ShortcutScope", "AllUsers"}};
    EXPECT_TRUE(CheckJournal(scopeValue, 2, scope).Accepted);
}

// Once committed, a journal is finished, not undone: before the commit only
// what a run makes or replaces, after it only what it removes, each within
// the product.
TEST(Journal, ACommitDividesWhatIsUndoneFromWhatIsFinished) {
    const JournalScope scope = MachineScope();
    // The records keep only pointers to their text. These strings must therefore be named
    // variables that live until the last check, since the c_str() of a temporary would be gone
    // before CheckJournal reads it.
    const std::string folder = scope.ProductFolder;
    const std::string group = std::string(scope.ProgramsFolder) + "Acme\\Lab";
    const std::string removal[] = {folder + "old.dll", folder + "old", group + "\\Lab.lnk", group,
                                   std::string(scope.DesktopFolder) + "Lab.lnk", "C:\\windows\\lab-uninst.exe"};
    const std::string replaced = folder + "lab.exe";
    const std::string aside = replaced + ".~kw00000001";
    // The aside comes before the commit and the removals after it, one for each place a product
    // may touch: its folder, its group, the desktop, the Windows folder and both registry hives.
    // The commit names the product folder with its closing backslash, just as the scope does.
    const JournalRecord whole[] = {
        {JournalKind::Aside, replaced.c_str(), aside.c_str()},
        {JournalKind::Commit, folder.c_str(), ""},
        {JournalKind::Remove, removal[0].c_str(), ""},
        {JournalKind::RemoveFolder, removal[1].c_str(), ""},
        {JournalKind::Remove, removal[2].c_str(), ""},
        {JournalKind::RemoveFolder, removal[3].c_str(), ""},
        {JournalKind::Remove, removal[4].c_str(), ""},
        {JournalKind::Remove, removal[5].c_str(), ""},
        {JournalKind::RemoveEntry, "HKLM", Key},
        {JournalKind::RemoveEntry, "HKCU", Key},
    };
    EXPECT_TRUE(CheckJournal(whole, std::size(whole), scope).Accepted);

    const std::string outside = "C:\\windows\\canary.ini";
    const std::string otherFolder = "C:\\Program Files\\Other\\";
    // Refused is the index of the record the verdict must name. A removal with no commit before it
    // fails at 0, and so does a commit of a folder other than the product's. In the other cases
    // the commit at 0 is good and the record after it is refused at 1.
    const struct {
        const char* What;
        std::vector<JournalRecord> Records;
        std::size_t Refused;
    } refused[] = {
        {"a removal before the commit", {{JournalKind::Remove, removal[0].c_str(), ""}}, 0},
        {"a removal outside", {{JournalKind::Commit, folder.c_str(), ""}, {JournalKind::Remove, outside.c_str(), ""}}, 1},
        {"a folder outside",
         {{JournalKind::Commit, folder.c_str(), ""}, {JournalKind::RemoveFolder, "C:\\Apps", ""}}, 1},
        {"another entry",
         {{JournalKind::Commit, folder.c_str(), ""},
          {JournalKind::RemoveEntry, "HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other"}},
         1},
        {"a new file after the commit",
         {{JournalKind::Commit, folder.c_str(), ""}, {JournalKind::New, removal[0].c_str(), ""}}, 1},
        {"a second commit", {{JournalKind::Commit, folder.c_str(), ""}, {JournalKind::Commit, folder.c_str(), ""}}, 1},
        {"a commit of another folder", {{JournalKind::Commit, otherFolder.c_str(), ""}}, 0},
    };
    for (const auto& c : refused) {
        JournalVerdict verdict = CheckJournal(c.Records.data(), c.Records.size(), scope);
        EXPECT_FALSE(verdict.Accepted) << c.What;
        EXPECT_EQ(verdict.Record, c.Refused) << c.What;
    }
}

// A commit forces what replaced a file to the disk before its commit
// record, and the commit record before the first old file goes; a fresh
// install only deletes its journal.
TEST(Journal, ACommitKeepsItsOrder) {
    using S = CommitStep;
    const JournalRecord fresh[] = {
        {JournalKind::Folder, "C:\\P", ""},
        {JournalKind::New, "C:\\P\\a", ""},
        {JournalKind::NoEntry, "HKLM", Key},
    };
    // The asides at 0 and 2 each need two steps, a flush before the commit is written and a
    // deletion after it. The records at 1 and 3 add no step. Deleting an aside earlier would lose
    // the old file while the run could still be undone.
    const JournalRecord upgrade[] = {
        {JournalKind::Aside, "C:\\P\\a", "C:\\P\\a.~kw00000001"},
        {JournalKind::New, "C:\\P\\b", ""},
        {JournalKind::Aside, "C:\\P\\c", "C:\\P\\c.~kw00000001"},
        {JournalKind::Entry, "HKLM", Key},
    };
    // Both new copies are flushed, but only the aside at 0 is deleted in this plan. The journal is
    // not deleted either, as it still lists a removal to be carried out.
    const JournalRecord upgradeThatRemoves[] = {
        {JournalKind::Aside, "C:\\P\\a", "C:\\P\\a.~kw00000001"},
        {JournalKind::Aside, "C:\\P\\INSTALL.LOG", "C:\\P\\INSTALL.LOG.~kw00000001"},
        {JournalKind::Commit, "C:\\P\\", ""},
        {JournalKind::Remove, "C:\\P\\old", ""},
    };
    const JournalRecord uninstall[] = {
        {JournalKind::Commit, "C:\\P\\", ""},
        {JournalKind::Remove, "C:\\P\\a", ""},
    };
    const struct {
        const char* What;
        const JournalRecord* Records;
        std::size_t Count;
        // The number beside a step is the index of the record it acts on. WriteCommit and
        // DeleteJournal concern the whole journal and are expected with 0.
        std::vector<std::pair<CommitStep, std::size_t>> Steps;
    } cases[] = {
        {"a fresh install", fresh, std::size(fresh), {{S::DeleteJournal, 0}}},
        {"an upgrade",
         upgrade,
         std::size(upgrade),
         {{S::FlushNewCopy, 0},
          {S::FlushNewCopy, 2},
          {S::WriteCommit, 0},
          {S::DeleteAside, 0},
          {S::DeleteAside, 2},
          {S::DeleteJournal, 0}}},
        {"an upgrade that removes",
         upgradeThatRemoves,
         std::size(upgradeThatRemoves),
         {{S::FlushNewCopy, 0}, {S::FlushNewCopy, 1}, {S::WriteCommit, 0}, {S::DeleteAside, 0}}},  // the log stays
        {"an uninstall", uninstall, std::size(uninstall), {{S::WriteCommit, 0}}},
    };
    for (const auto& c : cases) {
        CommitAction actions[16];
        std::size_t count = PlanCommit(c.Records, c.Count, actions, 16);
        std::vector<std::pair<CommitStep, std::size_t>> steps;
        // Turning the actions into pairs lets one comparison check their number, their order and
        // the records they point to.
        for (std::size_t i = 0; i < count; ++i) steps.emplace_back(actions[i].Step, actions[i].Record);
        EXPECT_EQ(steps, c.Steps) << c.What;
    }
}

}  // namespace
