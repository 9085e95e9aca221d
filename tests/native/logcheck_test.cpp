/*
 * Feeds whole log texts to CheckInstallLog and looks for phrases in the report it writes. The log
 * goes in as bytes, together with a callback that says whether a listed file is there; out come
 * Loadable, the number of warnings and the report. Log puts the header before a body, and Check
 * answers the callback from a set of names, so the tests before the last touch no disk; the last
 * one makes real files and uses ListedFileBeside as the callback. A refused log has Loadable
 * false, while one that only draws warnings still loads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tools/logcheck/logcheck.h"

namespace {

// The two lines a log must open with, in Windows-1252, where ä and ö are one byte each (E4 and
// F6), and with CR LF line ends. The first line has 33 characters, so a log with LF alone differs
// from it at byte 34, where the CR stands.
const std::string Header = "QUORVEL Kestrow 2.0 - Install.log\r\nNicht ver\xE4ndern, nicht l\xF6schen!\r\n";

std::string Log(const std::string& body) {
    return Header + body;
}

// Names are looked up byte for byte, so a test must spell a present file just as its log does,
// letter case included. The default set fits GoodBody.
LogCheck Check(const std::string& data, std::set<std::string> present = {"editor.exe", "uninst.exe", "Install.log"}) {
    return CheckInstallLog(data, [&](const std::string& name) { return present.count(name) > 0; });
}

const std::string GoodBody =
    "Editor\r\nC:\\PROGRAMME\\Editor\r\nEditor\r\n\r\n3\r\n"
    "editor.exe\r\nEditor\r\nuninst.exe\r\nDEINST!\r\nInstall.log\r\nNEIN!\r\n\r\n";

TEST(LogCheck, ReportsWhatAGoodLogHolds) {
    LogCheck c = Check(Log(GoodBody));
    EXPECT_TRUE(c.Loadable);
    EXPECT_EQ(c.Warnings, 0) << c.Report;
    // Tabs divide the columns of an entry's line. The tags here are shown bare, while the label
    // that is no tag is shown as the caption of a shortcut.
    for (const char* part : {"product:  \"Editor\"", "folder:   \"Editor\"", "entries:  3",
                             "1\t\"editor.exe\"\tshortcut \"Editor\"", "2\t\"uninst.exe\"\tDEINST!",
                             "3\t\"Install.log\"\tNEIN!"}) {
        EXPECT_NE(c.Report.find(part), std::string::npos) << part << "\n" << c.Report;
    }
}

// Data is the whole log, not only a body, so that a case can spoil the header too. Name becomes
// part of the test's name, for which GoogleTest takes only letters, digits and underscores, and no
// name twice.
struct RefusedCase {
    const char* Name;
    std::string Data;
    std::vector<std::string> Says;
};

class RefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, SaysWhereAndWhy) {
    LogCheck c = Check(GetParam().Data);
    EXPECT_FALSE(c.Loadable);
    // The phrases are searched for one by one, so their order in the report does not matter.
    for (const std::string& part : GetParam().Says) {
        EXPECT_NE(c.Report.find(part), std::string::npos) << part << "\n" << c.Report;
    }
}

INSTANTIATE_TEST_SUITE_P(Reasons, RefusedTest, testing::Values(
    RefusedCase{"Header2", "QUORVEL Kestrow 2.0 - Install.log\r\nNicht veraendern\r\n", {"header line 2 differs at byte 10"}},
    RefusedCase{"Bom", "\xEF\xBB\xBFQUORVEL Kestrow 2.0 - Install.log\r\n", {"header line 1 differs at byte 1", "byte-order mark"}},
    RefusedCase{"LfOnly", "QUORVEL Kestrow 2.0 - Install.log\nNicht\n", {"header line 1 differs at byte 34", "LF alone"}},
    RefusedCase{"Utf8Umlauts", "QUORVEL Kestrow 2.0 - Install.log\r\nNicht ver\xC3\xA4ndern, nicht l\xC3\xB6schen!\r\n", {"header line 2", "UTF-8"}},
    RefusedCase{"TrailingBlank", Log("P\r\nF\r\nG\r\n\r\n3 \r\n"), {"count line \"3 \" (line 7) has a trailing blank at column 2"}},
    RefusedCase{"EmptyCount", Log("P\r\nF\r\nG\r\n"), {"count line \"\" (line 7) is empty"}},
    RefusedCase{"TooMany", Log("P\r\nF\r\nG\r\n\r\n300\r\n"), {"gives 300 entries", "at most 200"}},
    RefusedCase{"EndsAfterLabel", Log("P\r\nF\r\nG\r\n\r\n1\r\na.exe\r\nA\r\n"),
                {"ends right after the label of entry 1 (line 9)", "one more line end"}},
    RefusedCase{"EndsAfterFileName", Log("P\r\nF\r\nG\r\n\r\n2\r\na.exe\r\nA\r\nb.exe\r\n"),
                {"ends right after the file name of entry 2 (line 10)"}},
    RefusedCase{"CtrlZ", Log("P\r\nF\r\nG\r\n\r\n1\r\na.exe\r\nA\x1A\r\n\r\n"), {"label of entry 1 (line 9)", "Ctrl-Z"}},
    RefusedCase{"ParentFolder", Log("P\r\nF\r\nG\r\n\r\n1\r\n..\\x.exe\r\nA\r\n\r\n"),
                {"file name of entry 1 (line 8)", "inside the product folder", "dots and blanks", "column 1"}},
    RefusedCase{"Drive", Log("P\r\nF\r\nC:\\G\r\n\r\n0\r\n"), {"group name (line 5)", "colon (at column 2)"}},
    RefusedCase{"EmptyGroup", Log("P\r\nF\r\n\r\n\r\n0\r\n"), {"group name (line 5)", "it is empty"}},
    RefusedCase{"Caption", Log("P\r\nF\r\nG\r\n\r\n1\r\na.exe\r\n\\x\r\n\r\n"), {"label of entry 1 (line 9)", "backslash"}},
    RefusedCase{"UninstallKeyItself", Log("P\r\nC:\\PROGRAMME\\\\\r\nG\r\n\r\n0\r\n"),
                {"product folder (line 4)", "empty part (at column 1)"}},
    RefusedCase{"FolderClimbs", Log("P\r\nC:\\PROGRAMME\\..\\..\\Windows\r\nG\r\n\r\n0\r\n"),
                {"product folder (line 4)", "dots and blanks"}},
    RefusedCase{"SerialPort", Log("P\r\nF\r\nG\r\n\r\n1\r\nsub\\COM1.txt\r\nNEIN!\r\n\r\n"),
                {"file name of entry 1 (line 8)", "device name", "column 5"}},
    RefusedCase{"Slash", Log("P\r\nF\r\nG\r\n\r\n1\r\nsub/x.txt\r\nNEIN!\r\n\r\n"),
                {"file name of entry 1 (line 8)", "slash (at column 4)"}},
    RefusedCase{"FolderAlias", Log("P\r\nC:\\PROGRAMME\\Victim.\r\nG\r\n\r\n0\r\n"),
                {"product folder (line 4)", "ends with a dot or a blank (at column 7)"}},
    RefusedCase{"ShortName", Log("P\r\nF\r\nG\r\n\r\n1\r\nCOMM~CP1\\x.dll\r\nNEIN!\r\n\r\n"),
                {"file name of entry 1 (line 8)", "8.3 short name (at column 5)"}},
    RefusedCase{"SystemGroup", Log("P\r\nF\r\nstartup.\\Tools\r\n\r\n0\r\n"),
                {"group name (line 5)", "begins with \"startup.\"", "Startup, ", "Administrative Tools"}},
    RefusedCase{"UninstallerInAFolder", Log("P\r\nF\r\nG\r\n\r\n1\r\nbin\\u.exe\r\nDEINST!\r\n\r\n"),
                {"file name of entry 1 (line 8)", "tagged DEINST!", "without a folder"}},
    RefusedCase{"UninstallerNotAProgram", Log("P\r\nF\r\nG\r\n\r\n1\r\nhosts\r\nDEINST!\r\n\r\n"),
                {"file name of entry 1 (line 8)", "ends with .exe"}},
    RefusedCase{"ProductNameTooLong", Log(std::string(213, 'P') + "\r\nF\r\nG\r\n\r\n0\r\n"),
                {"product name (line 3)", "213 characters long", "at most 212"}},
    RefusedCase{"FolderTooLong", Log("P\r\n" + std::string(164, 'F') + "\r\nG\r\n\r\n0\r\n"),
                {"product folder (line 4)", "too long", "(84 characters)", "needs 248 characters, and at most 247"}},
    RefusedCase{"CaptionTooLong", Log("P\r\nF\r\n" + std::string(120, 'G') + "\r\n\r\n1\r\na.txt\r\n" +
                                      std::string(35, 'c') + "\r\n\r\n"),
                {"label of entry 1 (line 9)", "too long", "shortcut in the group", "needs 260 characters, and at most 259"}}
), [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.Name; });

TEST(LogCheck, WarnsAboutWhatWouldHurtAtInstallTime) {
    std::string body =
        "P\r\nF\r\nG\r\n\r\n4\r\n"
        "a.exe\r\nA\r\nmissing.txt\r\nNEIN!\r\nu1.exe\r\nDEINST!\r\nu2.exe\r\nDEINST!\r\n\r\n";
    // missing.txt is left out of the set, Install.log is left out of the log, and two entries
    // carry DEINST!, which makes the three warnings counted below.
    LogCheck c = Check(Log(body), {"a.exe", "u1.exe", "u2.exe"});
    EXPECT_TRUE(c.Loadable);
    EXPECT_EQ(c.Warnings, 3) << c.Report;
    for (const char* part : {"entry 2, \"missing.txt\", is not beside the log", "does not list Install.log itself",
                             "2 entries are tagged DEINST!"}) {
        EXPECT_NE(c.Report.find(part), std::string::npos) << part << "\n" << c.Report;
    }
}

// The longest destination the log leaves room for, by the installer's own
// check; and a warning where an install over an earlier version, which
// sets each replaced file aside under a name 12 characters longer, would
// not fit under the longest default folder, though the log loads.
TEST(LogCheck, SaysHowLongADestinationMayBe) {
    // The longest name here is Install.log with 11 characters: 259 - 1 for the backslash - 11 =
    // 247, and 12 less for the set-aside name gives 235.
    LogCheck good = Check(Log(GoodBody));
    EXPECT_NE(good.Report.find("destination: at most 247 characters (235 for an install over an earlier version)"),
              std::string::npos)
        << good.Report;
    // The 84 characters and "Editor" make 90, far below 235, so this warning must stay away.
    EXPECT_EQ(good.Report.find("longest default folder"), std::string::npos) << good.Report;

    // 84 + 163 + 1 + 11 = 259: loads; 163 + 1 + 11 + 12 passes the room left.
    std::string folder(163, 'f');
    // Both names have 11 characters, so either one gives the same limits. No entry is tagged
    // DEINST!, which draws a warning of its own, so the test looks for phrases and does not count
    // warnings.
    std::string body = "P\r\nC:\\PROGRAMME\\" + folder + "\r\nG\r\n\r\n2\r\nnotes-1.txt\r\nNEIN!\r\n"
                       "Install.log\r\nNEIN!\r\n\r\n";
    LogCheck tight = Check(Log(body), {"notes-1.txt", "Install.log"});
    EXPECT_TRUE(tight.Loadable) << tight.Report;
    EXPECT_NE(tight.Report.find("destination: at most 247 characters (235 for"), std::string::npos) << tight.Report;
    // 247 + 1 + 11 + 12 = 271, which is 12 past 259.
    EXPECT_NE(tight.Report.find("warning: an install over an earlier version in the longest default folder (84 "
                                "characters and the product folder, 247) would need more than the 259 characters"),
              std::string::npos)
        << tight.Report;
    EXPECT_NE(tight.Report.find("leaves room for 235"), std::string::npos) << tight.Report;

    // Counted in UTF-16 units: a Windows-1252 letter is one, though two bytes in UTF-8.
    std::string accented = "P\r\nF\r\nG\r\n\r\n1\r\n" + std::string(99, '\xE9') + "\r\nNEIN!\r\n\r\n";
    // 99 letters leave 259 - 1 - 99 = 159, and 147 with the 12 of a set-aside name. Counted as
    // UTF-8 bytes they would be 198 and leave only 60.
    LogCheck wide = Check(Log(accented), {std::string(99, '\xE9')});
    EXPECT_NE(wide.Report.find("destination: at most 159 characters (147 for"), std::string::npos) << wide.Report;
}

TEST(LogCheck, WarnsThatAnEmptyProductFolderIsNotListed) {
    // The folder line holds the prefix alone, so the product folder is empty and the log still
    // loads. With one more backslash it is refused, as in the UninstallKeyItself case.
    std::string body = "P\r\nC:\\PROGRAMME\\\r\nG\r\n\r\n0\r\n";
    LogCheck c = Check(Log(body));
    EXPECT_TRUE(c.Loadable);
    EXPECT_NE(c.Report.find("does not appear in the list of installed programs"), std::string::npos) << c.Report;
}

TEST(LogCheck, WarnsAboutAMissingUninstallerAndCutLines) {
    // install.LOG counts as Install.log whatever its letter case, so the last check expects no
    // warning about it. A label of 120 characters is cut with a warning; it does not make the log
    // refused.
    std::string body = "P\r\nF\r\nG\r\n\r\n1\r\ninstall.LOG\r\n" + std::string(120, 'L') + "\r\n\r\n";
    LogCheck c = Check(Log(body), {"install.LOG"});
    EXPECT_TRUE(c.Loadable);
    EXPECT_NE(c.Report.find("no entry is tagged DEINST!"), std::string::npos) << c.Report;
    EXPECT_NE(c.Report.find("label of entry 1 (line 9) is cut"), std::string::npos) << c.Report;
    EXPECT_EQ(c.Report.find("does not list Install.log"), std::string::npos) << c.Report;
}

TEST(LogCheck, WarnsAboutMistypedTagsThatBecomeCaptions) {
    std::string body =
        "P\r\nF\r\nG\r\n\r\n6\r\n"
        "a.exe\r\nAUTOSTRAT!\r\nb.exe\r\nEXEC !\r\nc.exe\r\nDEINST\r\nd.exe\r\nEditor\r\n"
        "u.exe\r\nDEINST!\r\nInstall.log\r\nNEIN!\r\n\r\n";
    // Every file is present, one entry is tagged DEINST! and Install.log is listed, so the three
    // warnings come from the labels alone: two letters swapped, a blank before the mark, and the
    // mark missing.
    LogCheck c = Check(Log(body), {"a.exe", "b.exe", "c.exe", "d.exe", "u.exe", "Install.log"});
    EXPECT_TRUE(c.Loadable) << c.Report;
    EXPECT_EQ(c.Warnings, 3) << c.Report;
    for (const char* part : {"label of entry 1 (line 9), \"AUTOSTRAT!\", looks like a mistyped tag",
                             "label of entry 2 (line 11), \"EXEC !\"", "label of entry 3 (line 13), \"DEINST\""}) {
        EXPECT_NE(c.Report.find(part), std::string::npos) << part << "\n" << c.Report;
    }
    // An ordinary caption must not be taken for a tag.
    EXPECT_EQ(c.Report.find("\"Editor\", looks like"), std::string::npos) << c.Report;
}

// The log names files in Windows-1252; Linux names them in UTF-8. A listed
// file with an accented name, in the top folder or below, is found beside
// the log under its UTF-8 name, and only there.
TEST(LogCheck, FindsListedFilesWithAccentedNamesBesideTheLog) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / "logcheck-accented";
    // A file left by a run that broke off could be found although this run did not create it.
    fs::remove_all(folder);
    for (const char* utf8 : {"Caf\xC3\xA9.txt", "Programa \xC3\x93timo/Leia-me \xE2\x82\xAC.txt", "plain.txt"}) {
        // Opening a stream creates the file but not its folder, so the folder has to be there
        // first. u8path reads the bytes as UTF-8.
        fs::create_directories((folder / fs::u8path(utf8)).parent_path());
        std::ofstream(folder / fs::u8path(utf8)) << "x";
    }
    std::string prefix = folder.string() + "/";
    struct Case {
        const char* Listed;  // as the log lists it: Windows-1252, backslashes
        bool Found;
    } cases[] = {
        {"Caf\xE9.txt", true},
        {"Programa \xD3timo\\Leia-me \x80.txt", true},
        {"plain.txt", true},
        {"Cafe.txt", false},
        {"Caf\xC3\xA9.txt", false},  // the UTF-8 bytes read as Windows-1252 name another file
        {"Programa \xD3timo\\Leia-me.txt", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ListedFileBeside(prefix, c.Listed), c.Found) << c.Listed;

    // And in the check as a whole: no "not beside the log" for them.
    std::string body = "P\r\nF\r\nG\r\n\r\n2\r\nCaf\xE9.txt\r\nCaf\xE9\r\nProgra\xE7\xE3o.txt\r\nNEIN!\r\n\r\n";
    // Here the callback looks on the disk, so a name goes from the log in Windows-1252 through the
    // check to a file named in UTF-8.
    LogCheck check = CheckInstallLog(Log(body), [&](const std::string& name) { return ListedFileBeside(prefix, name); });
    // The report keeps names in the bytes of the log, so the phrases are given in Windows-1252
    // too. ForTerminal, checked below, turns such text into UTF-8: E9 becomes C3 A9, and 80, the
    // euro sign, becomes E2 82 AC.
    EXPECT_EQ(check.Report.find("entry 1, \"Caf\xE9.txt\", is not beside"), std::string::npos) << check.Report;
    EXPECT_NE(check.Report.find("entry 2, \"Progra\xE7\xE3o.txt\", is not beside the log"), std::string::npos)
        << check.Report;
    EXPECT_EQ(ForTerminal("Caf\xE9 \x80"), "Caf\xC3\xA9 \xE2\x82\xAC");
    fs::remove_all(folder);
}

}  // namespace
