#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/command_line.h"

namespace {

std::string Argument(const std::string& line, unsigned index) {
    static char argument[MaxArgumentLength + 1];
    GetArgument(line.c_str(), index, argument);
    return argument;
}

struct SplitCase {
    const char* Name;
    std::string Line;
    std::vector<std::string> Arguments;  // after argument 0
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, Splits) {
    const SplitCase& c = GetParam();
    ASSERT_EQ(CountArguments(c.Line.c_str()), c.Arguments.size());
    for (unsigned i = 0; i < c.Arguments.size(); ++i) {
        EXPECT_EQ(Argument(c.Line, i + 1), c.Arguments[i]) << "argument " << i + 1;
    }
    EXPECT_EQ(Argument(c.Line, static_cast<unsigned>(c.Arguments.size()) + 1), "");
}

INSTANTIATE_TEST_SUITE_P(Rules, SplitTest, testing::Values(
    SplitCase{"NoArguments", "setup.exe", {}},
    SplitCase{"TrailingBlanks", "setup.exe   ", {}},
    SplitCase{"One", "setup.exe -silent", {"-silent"}},
    SplitCase{"Quoted", "setup.exe \"-silent\"", {"-silent"}},
    SplitCase{"QuotedProgram", "\"C:\\My Dir\\setup.exe\" -silent", {"-silent"}},
    SplitCase{"BlanksInsideQuotes", "u.exe \"C:\\Program Files\\Sample Editor\\\"", {"C:\\Program Files\\Sample Editor\\"}},
    SplitCase{"BackslashBeforeClosingQuoteIsOrdinary", "u.exe \"C:\\Dir\\\" next", {"C:\\Dir\\", "next"}},
    SplitCase{"QuotesInsideAnArgument", "u.exe a\"b c\"d e", {"ab cd", "e"}},
    SplitCase{"EmptyQuotesAreSkipped", "u.exe \"\" -silent", {"-silent"}},
    SplitCase{"EmptyQuotesRightBeforeAnArgument", "u.exe \"\"-silent", {"-silent"}},
    SplitCase{"SeveralEmptyQuotes", "u.exe \"\" \"\"\"\" x", {"x"}},
    SplitCase{"OnlyEmptyQuotes", "u.exe \"\"", {}},
    SplitCase{"EmptyQuotesInsideAnArgument", "u.exe a\"\"b", {"ab"}},
    SplitCase{"UnclosedQuoteRunsToTheEnd", "u.exe \"a b  c", {"a b  c"}},
    SplitCase{"ThreeQuotesOpenAStretch", "u.exe \"\"\" y", {" y"}},
    SplitCase{"ControlCharactersSeparate", "u.exe\ta\x01" "b\nc", {"a", "b", "c"}},
    SplitCase{"ControlCharactersInsideQuotes", "u.exe \"a\tb\"", {"a\tb"}},
    SplitCase{"HighBytesAreNotSeparators", "u.exe \xA0\xE9t\xE9", {"\xA0\xE9t\xE9"}},
    SplitCase{"SecondArgument", "setup.exe x -silent", {"x", "-silent"}},
    SplitCase{"ManyBlanks", "  setup.exe    a     b   ", {"a", "b"}}
), [](const testing::TestParamInfo<SplitCase>& info) { return info.param.Name; });

TEST(CommandLine, ArgumentZeroIsTheProgramAsWritten) {
    EXPECT_EQ(Argument("\"C:\\A B\\setup.exe\" -silent", 0), "C:\\A B\\setup.exe");
}

TEST(CommandLine, CountStopsAtTheFirstEmptyArgument) {
    // Three quotes open a stretch that runs to the end: an empty argument
    // ends the count even though nothing follows.
    EXPECT_EQ(CountArguments("u.exe a \"\"\""), 1u);
}

TEST(CommandLine, ArgumentKeepsAtMost4096Characters) {
    std::string longArgument(5000, 'x');
    std::string line = "u.exe " + longArgument + " next";
    EXPECT_EQ(Argument(line, 1), std::string(4096, 'x'));
    EXPECT_EQ(Argument(line, 2), "next");
    EXPECT_EQ(CountArguments(line.c_str()), 2u);

    std::string exact(4096, 'y');
    EXPECT_EQ(Argument("u.exe \"" + exact + "\"", 1), exact);
}

struct OptionsCase {
    const char* Name;
    const char* Line;
    unsigned FirstOption;
    bool NoBoxes;
    const char* LogFile;
};

class OptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsTest, AreReadAfterTheProgramsOwnArguments) {
    const OptionsCase& c = GetParam();
    RunOptions options = ParseRunOptions(c.Line, c.FirstOption);
    EXPECT_EQ(options.NoBoxes, c.NoBoxes);
    EXPECT_STREQ(options.LogFile, c.LogFile);
}

INSTANTIATE_TEST_SUITE_P(Options, OptionsTest, testing::Values(
    OptionsCase{"None", "setup.exe -silent", 1, false, ""},
    OptionsCase{"NoBoxes", "setup.exe -silent -noboxes", 1, true, ""},
    OptionsCase{"LogWithBlank", "setup.exe -silent -log \"C:\\My Logs\\s.txt\" -noboxes", 1, true, "C:\\My Logs\\s.txt"},
    OptionsCase{"Interactive", "setup.exe -log C:\\s.txt", 1, false, "C:\\s.txt"},
    OptionsCase{"LogWithoutFile", "setup.exe -silent -log", 1, false, ""},
    OptionsCase{"AnyLetterCase", "setup.exe -silent -NOBOXES -Log x", 1, true, "x"},
    OptionsCase{"LastLogWins", "setup.exe -log a -log b", 1, false, "b"},
    OptionsCase{"FolderIsNotAnOption", "uninst.exe -noboxes -silent", 2, false, ""},
    OptionsCase{"Uninstaller", "uninst.exe \"C:\\P\\\" -silent -noboxes -log u.txt", 2, true, "u.txt"},
    // A value that is a switch is the switch: the quoting of the file's name broke.
    OptionsCase{"LogFollowedByASwitch", "setup.exe -log -noboxes", 1, true, ""},
    OptionsCase{"LogNamedLikeNoSwitch", "setup.exe -log -x.txt", 1, false, "-x.txt"}
), [](const testing::TestParamInfo<OptionsCase>& info) { return info.param.Name; });

TEST(CommandLine, TheAdministratorsSwitchesComeAfterTheProgramsArguments) {
    struct Case {
        const char* Line;
        bool NoDesktop;
        bool NoExec;
    } cases[] = {
        {"setup.exe -silent -nodesktop", true, false},
        {"setup.exe -silent -noexec -noboxes", false, true},
        {"setup.exe -silent -log x.txt -noexec -nodesktop", true, true},
        {"setup.exe -silent -log -nodesktop", true, false},  // a switch, not the transcript's name
        {"setup.exe -silent -NoDesktop -NOEXEC", true, true},
        {"setup.exe -nodesktop -noexec", true, true},  // read; only a silent run heeds them
    };
    for (const Case& c : cases) {
        RunOptions options = ParseRunOptions(c.Line, 1);
        EXPECT_EQ(options.NoDesktop, c.NoDesktop) << c.Line;
        EXPECT_EQ(options.NoExec, c.NoExec) << c.Line;
    }
}

// A deployment tool's command may reorder, re-case or break the quoting of the
// switches; "-silent" anywhere among the options still asks for a silent run.
TEST(CommandLine, SilentIsReadAnywhereAmongTheOptionsInAnyCase) {
    struct Case {
        const char* Line;
        unsigned FirstOption;
        bool Silent;
    } cases[] = {
        {"setup.exe -silent", 1, true},
        {"setup.exe -SILENT", 1, true},
        {"setup.exe -Silent -noboxes", 1, true},
        {"setup.exe -noboxes -silent", 1, true},
        {"setup.exe -log x.txt -silent", 1, true},
        {"setup.exe -log -silent", 1, true},  // not the transcript's name
        {"setup.exe -log C:\\My Logs\\x.txt -silent", 1, true},  // quoting lost
        {"setup.exe -dir -silent", 1, true},
        {"setup.exe \"-silent\"", 1, true},
        {"setup.exe /silent", 1, false},
        {"setup.exe -silently", 1, false},
        {"setup.exe -silent-", 1, false},
        {"setup.exe silent", 1, false},
        {"setup.exe", 1, false},
        {"uninst.exe \"C:\\P\" -silent", 2, true},
        {"uninst.exe \"C:\\P\" -noboxes -SILENT", 2, true},
        {"uninst.exe -silent", 2, false},  // the product folder's place
        {"uninst.exe \"C:\\P\" -log -silent", 2, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseRunOptions(c.Line, c.FirstOption).Silent, c.Silent) << c.Line;
    }
}

// "-allusers" is read like the other switches, and is never a value.
TEST(CommandLine, AllUsersIsReadAnywhereAmongTheOptionsInAnyCase) {
    struct Case {
        const char* Line;
        bool AllUsers;
        const char* LogFile;
    } cases[] = {
        {"setup.exe -silent -allusers", true, ""},
        {"setup.exe -allusers", true, ""},  // an interactive install too
        {"setup.exe -ALLUSERS -silent -noboxes", true, ""},
        {"setup.exe -silent -log -allusers", true, ""},  // not the transcript's name
        {"setup.exe -silent -dir -AllUsers", true, ""},
        {"setup.exe -silent -log x.txt -allusers", true, "x.txt"},
        {"setup.exe -silent -log -allusers.txt", false, "-allusers.txt"},
        {"setup.exe -silent /allusers", false, ""},
        {"setup.exe -silent -alluser", false, ""},
        {"setup.exe -silent -all-users", false, ""},
        {"setup.exe -silent", false, ""},
    };
    for (const Case& c : cases) {
        RunOptions options = ParseRunOptions(c.Line, 1);
        EXPECT_EQ(options.AllUsers, c.AllUsers) << c.Line;
        EXPECT_STREQ(options.LogFile, c.LogFile) << c.Line;
    }
    EXPECT_FALSE(ParseRunOptions("uninst.exe -allusers -silent", 2).AllUsers) << "the product folder's place";
}

TEST(CommandLine, DirTakesTheNextArgumentAsTheProductFolder) {
    struct Case {
        const char* Line;
        bool HasTargetDir;
        const char* TargetDir;
    } cases[] = {
        {"setup.exe -silent -dir \"D:\\Apps\\Sample Editor\"", true, "D:\\Apps\\Sample Editor"},
        {"setup.exe -silent -DIR D:\\x -noboxes", true, "D:\\x"},
        {"setup.exe -silent -dir", true, ""},          // given without a folder: refused, not ignored
        {"setup.exe -silent -dir -noboxes", true, ""},
        {"setup.exe -silent -dir a -dir b", true, "b"},
        {"setup.exe -silent", false, ""},
    };
    for (const Case& c : cases) {
        RunOptions options = ParseRunOptions(c.Line, 1);
        EXPECT_EQ(options.HasTargetDir, c.HasTargetDir) << c.Line;
        EXPECT_STREQ(options.TargetDir, c.TargetDir) << c.Line;
    }
    std::string longFolder = "setup.exe -silent -dir " + std::string(300, 'x');
    EXPECT_EQ(std::string(ParseRunOptions(longFolder.c_str(), 1).TargetDir), std::string(300, 'x'))
        << "kept whole, so that the installer can refuse it rather than cut it";
}

TEST(CommandLine, LogValueIndexNamesTheArgumentTakenAsTheTranscript) {
    struct Case {
        const char* Line;
        unsigned Index;
    } cases[] = {
        {"uninst.exe \"C:\\P\" -silent -log u.txt", 4},
        {"uninst.exe \"C:\\P\" -silent -LOG a.txt -log b.txt", 6},
        {"uninst.exe \"C:\\P\" -silent -log -noboxes", 0},
        {"uninst.exe \"C:\\P\" -silent -dir -log x.txt", 5},
        {"uninst.exe \"C:\\P\" -silent", 0},
        {"uninst.exe -log \"C:\\P\" -silent", 0},  // the folder's place is no option
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogValueIndex(c.Line, 2), c.Index) << c.Line;
    }
}

TEST(CommandLine, ALogPathLongerThanAPathIsDropped) {
    std::string line = "setup.exe -silent -log " + std::string(300, 'x') + " -noboxes";
    RunOptions options = ParseRunOptions(line.c_str(), 1);
    EXPECT_STREQ(options.LogFile, "");
    EXPECT_TRUE(options.NoBoxes);
}

}  // namespace
