#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/install_log.h"
#include "common/texts.h"

namespace {

const std::string Header1 = "QUORVEL Kestrow 2.0 - Install.log";
const std::string Header2 = "Nicht ver\xE4ndern, nicht l\xF6schen!";

// Joins lines, each followed by `end`.
std::string Join(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

// The worked example: three entries, every line ending with CR LF, and one
// more empty line after the last label.
std::vector<std::string> SampleLines() {
    return {Header1, Header2, "Sample Editor 3", "C:\\Programme\\Sample Editor", "Sample Editor", "",
            "3", "editor.exe", "Sample Editor", "uninst.exe", "DEINST!", "Install.log", "NEIN!", ""};
}

struct Loaded {
    bool Ok;
    std::unique_ptr<InstallLog> Log;
    LoadFailure Failure;
};

Loaded Load(const std::string& data, BaseFolderLookup lookup = nullptr) {
    Loaded result{false, std::make_unique<InstallLog>(), LoadFailure{}};
    MemorySource source(data.data(), data.size());
    result.Ok = ReadInstallLog(source, lookup, *result.Log, &result.Failure);
    return result;
}

std::string Text(const ShortString& s) {
    return std::string(s.Text, s.Length);
}

int BaseFolderCalls = 0;
void ProgramFilesBase(char (&base)[PathCapacity]) {
    ++BaseFolderCalls;
    CopyText(base, "C:\\Program Files\\");
}

TEST(InstallLog, LoadsTheWorkedExample) {
    BaseFolderCalls = 0;
    Loaded r = Load(Join(SampleLines()), ProgramFilesBase);
    ASSERT_TRUE(r.Ok) << static_cast<int>(r.Failure.Problem) << " line " << r.Failure.Line;
    const InstallLog& log = *r.Log;
    EXPECT_STREQ(log.ProductName, "Sample Editor 3");
    EXPECT_STREQ(log.FolderName, "Sample Editor");
    EXPECT_STREQ(log.GroupName, "Sample Editor");
    EXPECT_STREQ(log.DefaultTargetDir, "C:\\Program Files\\Sample Editor");
    EXPECT_EQ(BaseFolderCalls, 1);
    ASSERT_EQ(log.EntryCount, 3);
    const char* expected[][2] = {{"editor.exe", "Sample Editor"}, {"uninst.exe", "DEINST!"}, {"Install.log", "NEIN!"}};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(Text(log.Entries[i].FileName), expected[i - 1][0]);
        EXPECT_EQ(Text(log.Entries[i].Label), expected[i - 1][1]);
        EXPECT_EQ(std::string(log.Entries[i].FileName.Text), expected[i - 1][0]);  // also zero-terminated
    }
    for (std::size_t i = 4; i <= MaxEntries; ++i) {
        EXPECT_EQ(log.Entries[i].FileName.Length, 0);
        EXPECT_EQ(log.Entries[i].Label.Length, 0);
    }
}

TEST(InstallLog, WorkedExampleWithoutTheLastLineIsRefused) {
    std::vector<std::string> lines = SampleLines();
    lines.pop_back();
    Loaded r = Load(Join(lines));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Problem, LogProblem::EndsAfterLine);
    EXPECT_EQ(r.Failure.Line, 13u);
    EXPECT_EQ(r.Failure.Entry, 3u);
}

TEST(InstallLog, WithoutABaseFolderLookupThereIsNoProposedFolder) {
    Loaded r = Load(Join(SampleLines()));
    ASSERT_TRUE(r.Ok);
    EXPECT_STREQ(r.Log->DefaultTargetDir, "");
}

// The end of the file after the last label line.
struct EndingCase {
    const char* Name;
    std::string Tail;  // what follows "...NEIN!"
    bool Ok;
};

class EndingTest : public testing::TestWithParam<EndingCase> {};

TEST_P(EndingTest, NeedsOneMoreCharacterAfterTheLastLabel) {
    std::vector<std::string> lines = SampleLines();
    lines.resize(13);
    std::string data = Join(lines);
    data.resize(data.size() - 2);  // drop the CR LF of "NEIN!"
    Loaded r = Load(data + GetParam().Tail);
    EXPECT_EQ(r.Ok, GetParam().Ok);
    if (!r.Ok) {
        EXPECT_EQ(r.Failure.Problem, LogProblem::EndsAfterLine);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, EndingTest, testing::Values(
    EndingCase{"NoLineEnd", "", false},
    EndingCase{"CrLf", "\r\n", false},
    EndingCase{"BareCr", "\r", false},
    EndingCase{"CrLfCtrlZ", "\r\n\x1A", false},
    EndingCase{"CrLfCtrlZCrLf", "\r\n\x1A\r\n", false},
    EndingCase{"CrLfCrLf", "\r\n\r\n", true},
    EndingCase{"CrLfAnyLine", "\r\nmore text", true},
    EndingCase{"CrLfBlank", "\r\n ", true},
    EndingCase{"CrLfLf", "\r\n\n", true}
), [](const testing::TestParamInfo<EndingCase>& info) { return info.param.Name; });

TEST(InstallLog, CtrlZInsideAnEntryLineEndsTheFileThere) {
    std::vector<std::string> lines = SampleLines();
    lines[9] = std::string("uninst\x1A.exe");
    Loaded r = Load(Join(lines));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Problem, LogProblem::EndsAfterLine);
    EXPECT_EQ(r.Failure.Line, 10u);
    EXPECT_EQ(r.Failure.Entry, 2u);
}

TEST(InstallLog, ZeroEntries) {
    std::vector<std::string> lines = {Header1, Header2, "P", "F", "G", "", "0"};
    std::string exact = Join(lines);
    exact.resize(exact.size() - 2);
    for (const std::string& data : {exact, exact + "\r\n", exact + "\r\n\x1A", exact + "\x1A garbage"}) {
        Loaded r = Load(data);
        EXPECT_TRUE(r.Ok);
        EXPECT_EQ(r.Log->EntryCount, 0);
    }
}

TEST(InstallLog, BareCrLineEndsAreAccepted) {
    Loaded r = Load(Join(SampleLines(), "\r"));
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Log->EntryCount, 3);
    EXPECT_EQ(Text(r.Log->Entries[3].Label), "NEIN!");
}

TEST(InstallLog, LfOnlyLineEndsAreRefusedAtLineOne) {
    Loaded r = Load(Join(SampleLines(), "\n"));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Problem, LogProblem::HeaderMismatch);
    EXPECT_EQ(r.Failure.Line, 1u);
    EXPECT_EQ(r.Failure.Column, Header1.size() + 1);
}

struct HeaderCase {
    const char* Name;
    std::string Line1;
    std::string Line2;
    unsigned Line;
    std::size_t Column;
};

class HeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, IsRefused) {
    const HeaderCase& c = GetParam();
    std::vector<std::string> lines = SampleLines();
    lines[0] = c.Line1;
    lines[1] = c.Line2;
    Loaded r = Load(Join(lines));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Problem, LogProblem::HeaderMismatch);
    EXPECT_EQ(r.Failure.Line, c.Line);
    EXPECT_EQ(r.Failure.Column, c.Column);
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderTest, testing::Values(
    HeaderCase{"TrailingBlank", Header1 + " ", Header2, 1, 34},
    HeaderCase{"LeadingBlank", " " + Header1, Header2, 1, 1},
    HeaderCase{"OtherCase", "QUORVEL KESTROW 2.0 - Install.log", Header2, 1, 10},
    HeaderCase{"ByteOrderMark", "\xEF\xBB\xBF" + Header1, Header2, 1, 1},
    HeaderCase{"Shorter", "QUORVEL Kestrow 2.0", Header2, 1, 20},
    HeaderCase{"Empty", "", Header2, 1, 1},
    HeaderCase{"Line2InUtf8", Header1, "Nicht ver\xC3\xA4ndern, nicht l\xC3\xB6schen!", 2, 10},
    HeaderCase{"Line2WithoutUmlauts", Header1, "Nicht veraendern, nicht loeschen!", 2, 10},
    HeaderCase{"Line2TrailingBlank", Header1, Header2 + " ", 2, 32},
    HeaderCase{"VeryLongLine1", Header1 + std::string(500, 'x'), Header2, 1, 34}
), [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.Name; });

TEST(InstallLog, EmptyFileIsRefused) {
    Loaded r = Load("");
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Problem, LogProblem::HeaderMismatch);
}

TEST(InstallLog, FileEndingEarlyGivesEmptyLinesThatFailTheCount) {
    Loaded r = Load(Join({Header1, Header2, "P", "F", "G"}));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Problem, LogProblem::CountInvalid);
    EXPECT_EQ(r.Failure.Line, 7u);
    EXPECT_EQ(r.Failure.Count, CountProblem::Empty);

    // Ending before line 5 leaves the group empty, which is refused first.
    r = Load(Join({Header1, Header2, "P", "F"}));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Problem, LogProblem::UnsafeGroupName);
    EXPECT_EQ(r.Failure.Line, 5u);
}

TEST(InstallLog, MissingLine6ReadsEveryLaterLineOnePlaceTooEarly) {
    std::vector<std::string> lines = SampleLines();
    lines.erase(lines.begin() + 5);
    Loaded r = Load(Join(lines));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Problem, LogProblem::CountInvalid);  // "editor.exe" as the count
    EXPECT_EQ(r.Failure.Line, 7u);
}

TEST(InstallLog, Line6MayHoldAnyText) {
    std::vector<std::string> lines = SampleLines();
    lines[5] = std::string(5000, '#');
    EXPECT_TRUE(Load(Join(lines)).Ok);
}

struct PrefixCase {
    std::string Line4;
    std::string FolderName;
};

class PrefixTest : public testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixTest, IsRemovedOnceInAnyLetterCase) {
    char folder[300];
    CopyText(folder, GetParam().Line4.c_str());
    RemoveProgrammePrefix(folder);
    EXPECT_EQ(std::string(folder), GetParam().FolderName);
}

INSTANTIATE_TEST_SUITE_P(Line4, PrefixTest, testing::Values(
    PrefixCase{"C:\\PROGRAMME\\Tools", "Tools"},
    PrefixCase{"c:\\programme\\Tools", "Tools"},
    PrefixCase{"C:\\Programme\\tOOLS", "tOOLS"},
    PrefixCase{"D:\\PROGRAMME\\Tools", "D:\\PROGRAMME\\Tools"},
    PrefixCase{"C:\\PROGRAMME", "C:\\PROGRAMME"},
    PrefixCase{" C:\\PROGRAMME\\Tools", " C:\\PROGRAMME\\Tools"},
    PrefixCase{"C:\\PROGRAMME\\Tools\\Viewer", "Tools\\Viewer"},
    PrefixCase{"C:\\PROGRAMME\\", ""},
    PrefixCase{"C:\\PROGRAMME\\C:\\PROGRAMME\\x", "C:\\PROGRAMME\\x"},
    PrefixCase{"C:/PROGRAMME/Tools", "C:/PROGRAMME/Tools"},
    PrefixCase{"Tools", "Tools"},
    PrefixCase{"C:\\PROG", "C:\\PROG"},
    PrefixCase{"", ""}
));

// Line 4 after the prefix is the product folder: a plain relative path below
// the base folder, and the name of the product's Uninstall key.
struct FolderCase {
    std::string Line4;
    bool Loads;
    PathProblem Path;
};

class FolderLineTest : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderLineTest, LoadsOnlyWhenPlain) {
    const FolderCase& c = GetParam();
    std::vector<std::string> lines = SampleLines();
    lines[3] = c.Line4;
    BaseFolderCalls = 0;
    Loaded r = Load(Join(lines), ProgramFilesBase);
    EXPECT_EQ(r.Ok, c.Loads) << c.Line4;
    if (c.Loads) return;
    EXPECT_EQ(r.Failure.Problem, LogProblem::UnsafeFolderName) << c.Line4;
    EXPECT_EQ(r.Failure.Path, c.Path) << c.Line4;
    EXPECT_EQ(r.Failure.Line, 4u);
    EXPECT_EQ(BaseFolderCalls, 0) << "the install mode is decided only for a good line 4";
}

INSTANTIATE_TEST_SUITE_P(Line4, FolderLineTest, testing::Values(
    FolderCase{"C:\\PROGRAMME\\Tools", true, PathProblem::None},
    FolderCase{"C:\\PROGRAMME\\Tools\\Viewer", true, PathProblem::None},
    FolderCase{"Tools", true, PathProblem::None},
    FolderCase{"C:\\PROGRAMME\\", true, PathProblem::None},  // empty: no Uninstall entry
    FolderCase{"", true, PathProblem::None},
    // One more backslash would name the shared Uninstall key itself.
    FolderCase{"C:\\PROGRAMME\\\\", false, PathProblem::EmptyComponent},
    FolderCase{"C:\\PROGRAMME\\Tools\\", false, PathProblem::EmptyComponent},
    FolderCase{"C:\\PROGRAMME\\Tools\\\\Viewer", false, PathProblem::EmptyComponent},
    FolderCase{"C:\\PROGRAMME\\..\\..\\Windows", false, PathProblem::DotsOnly},
    FolderCase{"C:\\PROGRAMME\\Tools\\..", false, PathProblem::DotsOnly},
    FolderCase{"C:\\PROGRAMME\\.", false, PathProblem::DotsOnly},
    FolderCase{"C:\\PROGRAMME\\ ", false, PathProblem::DotsOnly},
    FolderCase{"D:\\PROGRAMME\\Tools", false, PathProblem::Colon},
    FolderCase{"C:\\PROGRAMME", false, PathProblem::Colon},
    FolderCase{" C:\\PROGRAMME\\Tools", false, PathProblem::Colon},
    FolderCase{"C:\\PROGRAMME\\C:\\Windows", false, PathProblem::Colon},
    FolderCase{"C:\\PROGRAMME\\Tools/Viewer", false, PathProblem::Slash},
    FolderCase{"C:\\PROGRAMME\\nul", false, PathProblem::DeviceName},
    FolderCase{"C:\\PROGRAMME\\Tools\\COM1.dir", false, PathProblem::DeviceName},
    // Aliases of another folder: "Victim." is "Victim", "PROGRA~1" some long name.
    FolderCase{"C:\\PROGRAMME\\Victim.", false, PathProblem::TrailingDotOrBlank},
    FolderCase{"C:\\PROGRAMME\\Victim ", false, PathProblem::TrailingDotOrBlank},
    FolderCase{"C:\\PROGRAMME\\Tools \\Viewer", false, PathProblem::TrailingDotOrBlank},
    FolderCase{"C:\\PROGRAMME\\PROGRA~1", false, PathProblem::ShortName},
    FolderCase{"C:\\PROGRAMME\\COMM~CP1\\Tools", false, PathProblem::ShortName}
));

TEST(InstallLog, ProgrammePrefixIsRemovedBeforeTheLengthCheck) {
    std::vector<std::string> lines = SampleLines();
    // The longest folder the default base folders leave room for (log_limits.h).
    lines[3] = "C:\\PROGRAMME\\" + std::string(163, 'f');
    Loaded r = Load(Join(lines));
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(std::string(r.Log->FolderName).size(), 163u);

    lines[3] = std::string(260, 'f');
    r = Load(Join(lines));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Problem, LogProblem::FolderNameTooLong);
    EXPECT_EQ(r.Failure.Line, 4u);
}

TEST(InstallLog, LongFileNameKeepsItsFirst99Characters) {
    std::vector<std::string> lines = SampleLines();
    std::string name;
    for (int i = 0; i < 150; ++i) name += static_cast<char>('a' + i % 26);
    lines[7] = name;
    lines[8] = std::string(120, 'L');
    Loaded r = Load(Join(lines));
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(Text(r.Log->Entries[1].FileName), name.substr(0, 99));
    EXPECT_EQ(r.Log->Entries[1].FileName.Length, 99);
    EXPECT_EQ(Text(r.Log->Entries[1].Label), std::string(99, 'L'));
    EXPECT_EQ(Text(r.Log->Entries[2].FileName), "uninst.exe");  // the rest of the line was dropped
}

TEST(InstallLog, ProductNameTooLongForTheHeadingsIsRefused) {
    // The uninstaller's heading holds 42 characters, the name and "!" in 255.
    std::vector<std::string> lines = SampleLines();
    lines[2] = std::string(212, 'P');
    Loaded r = Load(Join(lines));
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(std::string(r.Log->ProductName), lines[2]);

    for (std::size_t length : {213, 300}) {
        lines[2] = std::string(length, 'P');
        r = Load(Join(lines));
        EXPECT_FALSE(r.Ok) << length;
        EXPECT_EQ(r.Failure.Problem, LogProblem::LimitExceeded) << length;
        EXPECT_EQ(r.Failure.Limit.Problem, LimitProblem::ProductName) << length;
        EXPECT_EQ(r.Failure.Limit.Length, length);
        EXPECT_EQ(r.Failure.Line, 3u);
    }
}

TEST(InstallLog, TextsAreKeptAsRead) {
    std::vector<std::string> lines = SampleLines();
    lines[2] = "  Caf\xE9 Editor  ";
    lines[4] = " Gr\xFCppe";
    lines[7] = " Sub Dir\\Ed\xEFtor.EXE";
    lines[8] = "  caption";
    Loaded r = Load(Join(lines));
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(std::string(r.Log->ProductName), lines[2]);
    EXPECT_EQ(std::string(r.Log->GroupName), lines[4]);
    EXPECT_EQ(Text(r.Log->Entries[1].FileName), lines[7]);
    EXPECT_EQ(Text(r.Log->Entries[1].Label), lines[8]);
}

TEST(InstallLog, CountIsNarrowedToItsLow16Bits) {
    std::vector<std::string> lines = SampleLines();
    lines[6] = "65539";
    Loaded r = Load(Join(lines));
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Log->EntryCount, 3);

    lines[6] = "-65533";  // 0xFFFF0003
    r = Load(Join(lines));
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Log->EntryCount, 3);
}

TEST(InstallLog, CountAbove200IsRefused) {
    std::vector<std::string> lines = SampleLines();
    for (const char* count : {"201", "-1", "$FFFF", "65737"}) {
        lines[6] = count;
        Loaded r = Load(Join(lines));
        EXPECT_FALSE(r.Ok) << count;
        EXPECT_EQ(r.Failure.Problem, LogProblem::TooManyEntries) << count;
        EXPECT_EQ(r.Failure.Line, 7u);
    }
}

TEST(InstallLog, TwoHundredEntriesFillTheTable) {
    std::vector<std::string> lines = {Header1, Header2, "P", "F", "G", "", "200"};
    for (int i = 1; i <= 200; ++i) {
        lines.push_back("file" + std::to_string(i) + ".txt");
        lines.push_back("NEIN!");
    }
    lines.push_back("");
    Loaded r = Load(Join(lines));
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Log->EntryCount, 200);
    EXPECT_EQ(Text(r.Log->Entries[200].FileName), "file200.txt");
}

TEST(InstallLog, InvalidCountLinesAreRefusedWithTheirReason) {
    std::vector<std::string> lines = SampleLines();
    lines[6] = "3 ";
    Loaded r = Load(Join(lines));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Problem, LogProblem::CountInvalid);
    EXPECT_EQ(r.Failure.Count, CountProblem::TrailingBlank);
    EXPECT_EQ(r.Failure.Column, 2u);
}

TEST(InstallLog, ValidCountSpellingsAllLoad) {
    std::vector<std::string> lines = SampleLines();
    for (const char* count : {" 3", "+3", "$03", "x3", "0x3", "0X03"}) {
        lines[6] = count;
        Loaded r = Load(Join(lines));
        EXPECT_TRUE(r.Ok) << count;
        EXPECT_EQ(r.Log->EntryCount, 3) << count;
    }
}

// Names that could reach outside the folder they are appended to.
struct UnsafeCase {
    std::size_t LineIndex;  // in SampleLines()
    std::string Text;
    LogProblem Problem;
    PathProblem Path;
};

class UnsafeNameTest : public testing::TestWithParam<UnsafeCase> {};

TEST_P(UnsafeNameTest, IsRefused) {
    const UnsafeCase& c = GetParam();
    std::vector<std::string> lines = SampleLines();
    lines[c.LineIndex] = c.Text;
    Loaded r = Load(Join(lines));
    EXPECT_FALSE(r.Ok) << c.Text;
    EXPECT_EQ(r.Failure.Problem, c.Problem) << c.Text;
    EXPECT_EQ(r.Failure.Path, c.Path) << c.Text;
    EXPECT_EQ(r.Failure.Line, c.LineIndex + 1) << c.Text;
}

INSTANTIATE_TEST_SUITE_P(Names, UnsafeNameTest, testing::Values(
    UnsafeCase{7, "..\\evil.exe", LogProblem::UnsafeFileName, PathProblem::DotsOnly},
    UnsafeCase{7, "sub\\..\\..\\evil.exe", LogProblem::UnsafeFileName, PathProblem::DotsOnly},
    UnsafeCase{7, "../evil.exe", LogProblem::UnsafeFileName, PathProblem::Slash},
    UnsafeCase{7, "sub/evil.exe", LogProblem::UnsafeFileName, PathProblem::Slash},
    UnsafeCase{7, ".. \\evil.exe", LogProblem::UnsafeFileName, PathProblem::DotsOnly},
    UnsafeCase{7, "...\\evil.exe", LogProblem::UnsafeFileName, PathProblem::DotsOnly},
    UnsafeCase{7, "sub\\..", LogProblem::UnsafeFileName, PathProblem::DotsOnly},
    UnsafeCase{7, "sub\\", LogProblem::UnsafeFileName, PathProblem::EmptyComponent},
    UnsafeCase{7, "", LogProblem::UnsafeFileName, PathProblem::Empty},
    UnsafeCase{7, "\\Windows\\evil.exe", LogProblem::UnsafeFileName, PathProblem::EmptyComponent},
    UnsafeCase{7, "/etc/evil", LogProblem::UnsafeFileName, PathProblem::Slash},
    UnsafeCase{7, "\\\\server\\share\\evil.exe", LogProblem::UnsafeFileName, PathProblem::EmptyComponent},
    UnsafeCase{7, "C:\\Windows\\evil.exe", LogProblem::UnsafeFileName, PathProblem::Colon},
    UnsafeCase{7, "C:evil.exe", LogProblem::UnsafeFileName, PathProblem::Colon},
    UnsafeCase{7, "file.txt:stream", LogProblem::UnsafeFileName, PathProblem::Colon},
    UnsafeCase{7, "COM1.txt", LogProblem::UnsafeFileName, PathProblem::DeviceName},
    UnsafeCase{7, "docs\\con", LogProblem::UnsafeFileName, PathProblem::DeviceName},
    UnsafeCase{9, "..\\..\\uninst.exe", LogProblem::UnsafeFileName, PathProblem::DotsOnly},
    UnsafeCase{9, "PRN.exe", LogProblem::UnsafeFileName, PathProblem::DeviceName},
    UnsafeCase{4, "..\\Startup", LogProblem::UnsafeGroupName, PathProblem::DotsOnly},
    UnsafeCase{4, "...", LogProblem::UnsafeGroupName, PathProblem::DotsOnly},
    UnsafeCase{4, ".", LogProblem::UnsafeGroupName, PathProblem::DotsOnly},
    UnsafeCase{4, "", LogProblem::UnsafeGroupName, PathProblem::Empty},
    UnsafeCase{4, "C:\\Users\\x", LogProblem::UnsafeGroupName, PathProblem::Colon},
    UnsafeCase{4, "\\Group", LogProblem::UnsafeGroupName, PathProblem::EmptyComponent},
    UnsafeCase{4, "Group\\", LogProblem::UnsafeGroupName, PathProblem::EmptyComponent},
    UnsafeCase{4, "Vendor/Group", LogProblem::UnsafeGroupName, PathProblem::Slash},
    UnsafeCase{4, "LPT1", LogProblem::UnsafeGroupName, PathProblem::DeviceName},
    UnsafeCase{8, "..\\..\\Startup\\evil", LogProblem::UnsafeCaption, PathProblem::DotsOnly},
    UnsafeCase{8, "C:\\evil", LogProblem::UnsafeCaption, PathProblem::Colon},
    UnsafeCase{8, "..", LogProblem::UnsafeCaption, PathProblem::DotsOnly},
    UnsafeCase{8, "Aux", LogProblem::UnsafeCaption, PathProblem::DeviceName},
    UnsafeCase{8, "conout$", LogProblem::UnsafeCaption, PathProblem::DeviceName},
    UnsafeCase{8, "a/b", LogProblem::UnsafeCaption, PathProblem::Slash},
    UnsafeCase{8, "Why?", LogProblem::UnsafeCaption, PathProblem::InvalidCharacter},
    // Aliases: Windows drops trailing dots and blanks, and 8.3 names stand for long ones.
    UnsafeCase{7, "editor.exe.", LogProblem::UnsafeFileName, PathProblem::TrailingDotOrBlank},
    UnsafeCase{7, "bin \\editor.exe", LogProblem::UnsafeFileName, PathProblem::TrailingDotOrBlank},
    UnsafeCase{7, "COMMON~1\\editor.exe", LogProblem::UnsafeFileName, PathProblem::ShortName},
    UnsafeCase{7, "EDITOR~1.EXE", LogProblem::UnsafeFileName, PathProblem::ShortName},
    UnsafeCase{9, "uninst.exe ", LogProblem::UnsafeFileName, PathProblem::TrailingDotOrBlank},
    UnsafeCase{4, "Group.", LogProblem::UnsafeGroupName, PathProblem::TrailingDotOrBlank},
    UnsafeCase{4, "Vendor \\Group", LogProblem::UnsafeGroupName, PathProblem::TrailingDotOrBlank},
    UnsafeCase{4, "PROGRA~2", LogProblem::UnsafeGroupName, PathProblem::ShortName},
    UnsafeCase{8, "Editor ", LogProblem::UnsafeCaption, PathProblem::TrailingDotOrBlank},
    UnsafeCase{8, "Tools.\\Editor", LogProblem::UnsafeCaption, PathProblem::TrailingDotOrBlank},
    UnsafeCase{8, "EDITOR~1", LogProblem::UnsafeCaption, PathProblem::ShortName}
));

TEST(InstallLog, SafeNamesLoad) {
    std::vector<std::string> lines = SampleLines();
    lines[4] = "Vendor\\Group";
    lines[7] = "bin\\tool..exe";
    lines[8] = "Sub\\...Caption";
    lines[11] = "..hidden";
    EXPECT_TRUE(Load(Join(lines)).Ok);
}

// The shortcut's file is the caption plus ".lnk": "Leia-me....lnk" keeps its
// dots; only a folder level of a caption would lose them.
TEST(InstallLog, CaptionsMayEndWithDots) {
    for (const char* caption : {"App 2.0 ...", "Leia-me...", "Sub\\Leia-me."}) {
        std::vector<std::string> lines = SampleLines();
        lines[8] = caption;
        Loaded r = Load(Join(lines));
        EXPECT_TRUE(r.Ok) << caption;
        if (r.Ok) {
            EXPECT_STREQ(r.Log->Entries[1].Label.Text, caption);
        }
    }
}

TEST(InstallLog, ANulByteInsideANameIsRefused) {
    // Windows and every check would see the name only up to the NUL.
    struct Case {
        std::size_t LineIndex;
        std::string Text;
        LogProblem Problem;
    } cases[] = {
        {3, std::string("Tools\0\\..\\..", 11), LogProblem::UnsafeFolderName},
        {4, std::string("Group\0x", 7), LogProblem::UnsafeGroupName},
        {7, std::string("editor.exe\0..\\evil", 17), LogProblem::UnsafeFileName},
        {8, std::string("Editor\0x", 8), LogProblem::UnsafeCaption},
        {10, std::string("DEINST!\0", 8), LogProblem::UnsafeCaption},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = SampleLines();
        lines[c.LineIndex] = c.Text;
        Loaded r = Load(Join(lines));
        EXPECT_FALSE(r.Ok) << c.LineIndex;
        EXPECT_EQ(r.Failure.Problem, c.Problem) << c.LineIndex;
        EXPECT_EQ(r.Failure.Path, PathProblem::InvalidCharacter) << c.LineIndex;
        EXPECT_EQ(r.Failure.Line, c.LineIndex + 1) << c.LineIndex;
    }
}

TEST(InstallLog, EmptyCaptionLoads) {
    // Its shortcut is the file ".lnk" inside the group folder.
    std::vector<std::string> lines = SampleLines();
    lines[8] = "";
    EXPECT_TRUE(Load(Join(lines)).Ok);
}

TEST(InstallLog, TagsAreNotCheckedAsPaths) {
    // Only caption labels become file names; "DEINST!" and the other tags never do.
    std::vector<std::string> lines = SampleLines();
    lines[10] = "DEINST!";
    lines[12] = "NEINIFNOTEXIST!";
    EXPECT_TRUE(Load(Join(lines)).Ok);
}

void LongBase(char (&base)[PathCapacity]) {
    ++BaseFolderCalls;
    CopyText(base, (std::string(250, 'b') + "\\").c_str());
}

TEST(InstallLog, ProposedFolderLongerThan255IsRefused) {
    std::vector<std::string> lines = SampleLines();
    lines[3] = "abcd";  // 251 + 4 = 255: fits
    Loaded r = Load(Join(lines), LongBase);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(std::string(r.Log->DefaultTargetDir).size(), 255u);

    lines[3] = "abcde";
    r = Load(Join(lines), LongBase);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Problem, LogProblem::TargetDirTooLong);
    EXPECT_EQ(r.Failure.Line, 4u);
}

// A base folder in UTF-8 (a profile named in Cyrillic) is counted as
// Windows counts it, in UTF-16 units, not in bytes: 2 bytes, 1 unit each.
void CyrillicBase(char (&base)[PathCapacity]) {
    std::string folder;
    for (int i = 0; i < 250; ++i) folder += "\xD0\x96";
    CopyText(base, (folder + "\\").c_str());
}

TEST(InstallLog, ProposedFolderIsCountedInUtf16Units) {
    std::vector<std::string> lines = SampleLines();
    lines[3] = "ab\xD3" "d";  // 251 + 4 = 255 characters: fits, though 506 bytes and more
    Loaded r = Load(Join(lines), CyrillicBase);
    ASSERT_TRUE(r.Ok) << static_cast<int>(r.Failure.Problem);
    std::string target = r.Log->DefaultTargetDir;
    EXPECT_EQ(target.size(), 2 * 250 + 1 + 5u);
    EXPECT_EQ(target.substr(target.size() - 5), "ab\xC3\x93" "d");  // the folder name already in UTF-8

    lines[3] = "abcde";
    r = Load(Join(lines), CyrillicBase);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Problem, LogProblem::TargetDirTooLong);
}

// The loader checks and keeps the log's Windows-1252 bytes; the programs
// take every text in UTF-8, converted by the table, never by a code page.
TEST(InstallLog, ConvertsEveryTextToUtf8) {
    std::vector<std::string> lines = {Header1, Header2, "Programa \xD3timo \x96 2", "C:\\PROGRAMME\\Ferramentas \xD3timas",
                                      "Edi\xE7\xF5" "es \x80", "", "2", "Programa \xD3timo.exe", "Programa \xD3timo",
                                      std::string(99, '\xE9'), "Leia-me \xE0 parte", ""};
    Loaded r = Load(Join(lines));
    ASSERT_TRUE(r.Ok) << static_cast<int>(r.Failure.Problem);
    InstallLog& log = *r.Log;
    EXPECT_EQ(Text(log.Entries[1].FileName), "Programa \xD3timo.exe");  // as loaded: the file's bytes
    ConvertLogToUtf8(log);
    EXPECT_STREQ(log.ProductName, "Programa \xC3\x93timo \xE2\x80\x93 2");
    EXPECT_STREQ(log.FolderName, "Ferramentas \xC3\x93timas");
    EXPECT_STREQ(log.GroupName, "Edi\xC3\xA7\xC3\xB5" "es \xE2\x82\xAC");
    EXPECT_EQ(Text(log.Entries[1].FileName), "Programa \xC3\x93timo.exe");
    EXPECT_EQ(Text(log.Entries[1].Label), "Programa \xC3\x93timo");
    // The longest entry line, every character two bytes in UTF-8, is kept whole.
    std::string twoBytes;
    for (int i = 0; i < 99; ++i) twoBytes += "\xC3\xA9";
    EXPECT_EQ(Text(log.Entries[2].FileName), twoBytes);
    EXPECT_EQ(std::strlen(log.Entries[2].FileName.Text), log.Entries[2].FileName.Length);
    EXPECT_EQ(Text(log.Entries[2].Label), "Leia-me \xC3\xA0 parte");
}

TEST(InstallLog, BaseFolderIsLookedUpOnlyWhenLines1To4AreGood) {
    std::vector<std::string> lines = SampleLines();
    lines[1] = "wrong";
    BaseFolderCalls = 0;
    EXPECT_FALSE(Load(Join(lines), ProgramFilesBase).Ok);
    EXPECT_EQ(BaseFolderCalls, 0);

    lines = SampleLines();
    lines[6] = "bad";
    EXPECT_FALSE(Load(Join(lines), ProgramFilesBase).Ok);
    EXPECT_EQ(BaseFolderCalls, 1);
}

TEST(InstallLog, EmptyBaseFolderGivesTheBareFolderName) {
    Loaded r = Load(Join(SampleLines()), [](char (&base)[PathCapacity]) { base[0] = '\0'; });
    ASSERT_TRUE(r.Ok);
    EXPECT_STREQ(r.Log->DefaultTargetDir, "Sample Editor");
}

TEST(InstallLog, GroupNameLongerThanAPathIsRefused) {
    std::vector<std::string> lines = SampleLines();
    lines[4] = std::string(260, 'g');
    Loaded r = Load(Join(lines));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Problem, LogProblem::GroupNameTooLong);
    EXPECT_EQ(r.Failure.Line, 5u);
}

TEST(InstallLog, GroupNamedLikeASystemStartMenuFolderIsRefused) {
    for (const char* group : {"Startup", "StartUp", "startup. ", "Autostart", "Administrative Tools\\Tool",
                              "ACCESSORIES", "Windows System", "Games"}) {
        std::vector<std::string> lines = SampleLines();
        lines[4] = group;
        BaseFolderCalls = 0;
        Loaded r = Load(Join(lines), ProgramFilesBase);
        EXPECT_FALSE(r.Ok) << group;
        EXPECT_EQ(r.Failure.Problem, LogProblem::SystemGroupName) << group;
        EXPECT_EQ(r.Failure.Line, 5u) << group;
    }
    for (const char* group : {"Startup Manager", "Vendor\\Startup", "My Games"}) {
        std::vector<std::string> lines = SampleLines();
        lines[4] = group;
        EXPECT_TRUE(Load(Join(lines)).Ok) << group;
    }
}

TEST(InstallLog, TheUninstallerMustBeAPlainProgramName) {
    struct Case {
        std::string FileName;
        UninstallerNameProblem Problem;
    } cases[] = {
        {"UNINST.EXE", UninstallerNameProblem::None},
        {"Remove.Exe", UninstallerNameProblem::None},
        {"bin\\uninst.exe", UninstallerNameProblem::HasFolder},
        {"system32\\drivers\\etc\\hosts", UninstallerNameProblem::HasFolder},
        {"uninst.dll", UninstallerNameProblem::NotProgram},
        {"win.ini", UninstallerNameProblem::NotProgram},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = SampleLines();
        lines[9] = c.FileName;
        Loaded r = Load(Join(lines));
        EXPECT_EQ(r.Ok, c.Problem == UninstallerNameProblem::None) << c.FileName;
        if (r.Ok) continue;
        EXPECT_EQ(r.Failure.Problem, LogProblem::UninstallerName) << c.FileName;
        EXPECT_EQ(r.Failure.Uninstaller, c.Problem) << c.FileName;
        EXPECT_EQ(r.Failure.Line, 10u) << c.FileName;  // the file name's line, not the tag's
        EXPECT_EQ(r.Failure.Entry, 2u) << c.FileName;
    }
    // The same names under another label are ordinary files of the product.
    std::vector<std::string> lines = SampleLines();
    lines[9] = "bin\\uninst.dll";
    lines[10] = "NEIN!";
    EXPECT_TRUE(Load(Join(lines)).Ok);
}

// The loader refuses what the default folders leave no room for, at the line
// that holds the name (the numbers are worked out in log_limits_test.cpp:
// base folder 84, "Programs" folder 100 characters).
TEST(InstallLog, NamesTooLongForTheDefaultFoldersAreRefusedAtTheirLine) {
    struct Case {
        const char* What;
        std::size_t LineIndex;
        std::string Text;
        LimitProblem Limit;  // None: loads
        std::size_t Line;
    } cases[] = {
        {"folder fits", 3, std::string(163, 'f'), LimitProblem::None, 0},
        {"folder", 3, std::string(164, 'f'), LimitProblem::TargetFolder, 4},
        // The caption "Sample Editor" makes "Sample Editor.lnk": 100 + 141 + 1 + 17 = 259
        {"group fits its shortcuts", 4, std::string(141, 'g'), LimitProblem::None, 0},
        {"group and the caption's shortcut", 4, std::string(142, 'g'), LimitProblem::StartMenuShortcut, 9},
        {"group", 4, std::string(148, 'g'), LimitProblem::GroupFolder, 5},
        {"product", 2, std::string(213, 'p'), LimitProblem::ProductName, 3},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = SampleLines();
        lines[c.LineIndex] = c.Text;
        BaseFolderCalls = 0;
        Loaded r = Load(Join(lines), ProgramFilesBase);
        EXPECT_EQ(r.Ok, c.Limit == LimitProblem::None) << c.What;
        if (r.Ok) continue;
        EXPECT_EQ(r.Failure.Problem, LogProblem::LimitExceeded) << c.What;
        EXPECT_EQ(r.Failure.Limit.Problem, c.Limit) << c.What;
        EXPECT_EQ(r.Failure.Line, c.Line) << c.What;
        if (c.Line == 4) {
            EXPECT_EQ(BaseFolderCalls, 0) << "the install mode is decided only for a good line 4";
        }
    }
}

TEST(InstallLog, EntriesTooLongForTheDefaultFoldersAreRefusedAtTheirLine) {
    std::vector<std::string> lines = SampleLines();
    lines[3] = std::string(150, 'f');  // 84 + 150 + 1 = 235 before each name
    lines[4] = std::string(120, 'g');  // 100 + 120 + 1 = 221 before each shortcut
    lines[7] = std::string(24, 'e') + ".exe";  // 235 + 28 = 263
    Loaded r = Load(Join(lines));
    ASSERT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Problem, LogProblem::LimitExceeded);
    EXPECT_EQ(r.Failure.Limit.Problem, LimitProblem::InstalledFile);
    EXPECT_EQ(r.Failure.Limit.Length, 263u);
    EXPECT_EQ(r.Failure.Line, 8u);
    EXPECT_EQ(r.Failure.Entry, 1u);

    lines[7] = std::string(11, 's') + "\\e.exe";  // its folder: 235 + 11 = 246, the file 252
    EXPECT_TRUE(Load(Join(lines)).Ok);
    lines[7] = std::string(13, 's') + "\\e.exe";  // its folder: 248
    r = Load(Join(lines));
    ASSERT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Limit.Problem, LimitProblem::InstalledFolder);
    EXPECT_EQ(r.Failure.Line, 8u);

    // A per-user install links the uninstaller as "Uninstall.lnk" in the group.
    lines = SampleLines();
    lines[8] = "NEIN!";
    lines[4] = std::string(145, 'g');  // 100 + 145 + 1 + 13 = 259
    EXPECT_TRUE(Load(Join(lines)).Ok);
    lines[4] = std::string(146, 'g');
    r = Load(Join(lines));
    ASSERT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Limit.Problem, LimitProblem::StartMenuShortcut);
    EXPECT_EQ(r.Failure.Line, 11u);

    lines = SampleLines();
    lines[4] = std::string(120, 'g');
    lines[7] = "e.exe";
    lines[8] = std::string(34, 'c');  // 221 + 34 + 4 = 259
    EXPECT_TRUE(Load(Join(lines)).Ok);
    lines[8] = std::string(35, 'c');
    r = Load(Join(lines));
    ASSERT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Limit.Problem, LimitProblem::StartMenuShortcut);
    EXPECT_EQ(r.Failure.Line, 9u);
}

}  // namespace
