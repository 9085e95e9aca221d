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
    OptionsCase{"CaseMatters", "setup.exe -silent -NOBOXES -Log x", 1, false, ""},
    OptionsCase{"LastLogWins", "setup.exe -log a -log b", 1, false, "b"},
    OptionsCase{"FolderIsNotAnOption", "uninst.exe -noboxes -silent", 2, false, ""},
    OptionsCase{"Uninstaller", "uninst.exe \"C:\\P\\\" -silent -noboxes -log u.txt", 2, true, "u.txt"},
    OptionsCase{"LogNamedLikeAnOption", "setup.exe -log -noboxes", 1, false, "-noboxes"}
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
        {"setup.exe -silent -log -nodesktop", false, false},  // the transcript's name
        {"setup.exe -silent -NoDesktop -NOEXEC", false, false},
        {"setup.exe -nodesktop -noexec", true, true},  // read; only a silent run heeds them
    };
    for (const Case& c : cases) {
        RunOptions options = ParseRunOptions(c.Line, 1);
        EXPECT_EQ(options.NoDesktop, c.NoDesktop) << c.Line;
        EXPECT_EQ(options.NoExec, c.NoExec) << c.Line;
    }
}

TEST(CommandLine, ALogPathLongerThanAPathIsDropped) {
    std::string line = "setup.exe -silent -log " + std::string(300, 'x') + " -noboxes";
    RunOptions options = ParseRunOptions(line.c_str(), 1);
    EXPECT_STREQ(options.LogFile, "");
    EXPECT_TRUE(options.NoBoxes);
}

}  // namespace
