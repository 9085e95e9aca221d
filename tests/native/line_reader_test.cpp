/*
 * Feeds bytes from memory, or from a source that fails on purpose, to a line reader and checks how
 * it splits them. The reader keeps its place between calls, so each ReadLine goes on where the
 * last one stopped, and AtEnd looks ahead from there. Both the text and the reported length are
 * compared, because a line can be longer than the buffer that receives it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/line_reader.h"

namespace {

// The number of lines is given by the caller, because reading past the end still succeeds and
// yields empty lines. Each line is built from its length, so a NUL inside it survives. Lines
// passed through here must stay below 1024 bytes, since the length counts the whole line and not
// just the part that was kept.
std::vector<std::string> ReadLines(const std::string& data, int count) {
    MemorySource source(data.data(), data.size());
    LineReader reader(source);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        char text[1024];
        std::size_t length = 0;
        EXPECT_TRUE(reader.ReadLine(text, sizeof text, &length));
        lines.emplace_back(text, length);
    }
    return lines;
}

// Name becomes part of the test's name, so it must be unique and made of letters and digits. The
// size of Lines also sets how many reads are made.
struct LineCase {
    const char* Name;
    std::string Data;
    std::vector<std::string> Lines;
};

class LineEndTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineEndTest, SplitsLines) {
    const LineCase& c = GetParam();
    EXPECT_EQ(ReadLines(c.Data, static_cast<int>(c.Lines.size())), c.Lines);
}

// Literals are split after "\x1A" where a letter such as "c" follows, as it would otherwise be
// taken as another hex digit. Data with a NUL needs its length spelled out. In "a\r\n\nb\r" the
// first LF completes the line end and the second opens the next line, giving "a" and "\nb".
INSTANTIATE_TEST_SUITE_P(Rules, LineEndTest, testing::Values(
    LineCase{"CrLf", "a\r\nb\r\n", {"a", "b", ""}},
    LineCase{"BareCr", "a\rb\rc", {"a", "b", "c"}},
    LineCase{"LoneLfIsACharacter", "a\nb\r\nc", {"a\nb", "c"}},
    LineCase{"LfBeforeCrIsACharacter", "a\n\r\nb", {"a\n", "b"}},
    LineCase{"OnlyOneLfBelongsToTheLineEnd", "a\r\n\nb\r", {"a", "\nb"}},
    LineCase{"EmptyLines", "\r\n\r\nx", {"", "", "x"}},
    LineCase{"PastTheEndGivesEmptyLines", "a", {"a", "", "", ""}},
    LineCase{"EmptyData", "", {"", ""}},
    LineCase{"CtrlZEndsTheFile", std::string("ab\x1A" "cd\r\nef", 8), {"ab", "", ""}},
    LineCase{"CtrlZAtLineStart", std::string("a\r\n\x1A" "b\r\n", 6), {"a", "", ""}},
    LineCase{"HighBytesAreCharacters", "\xE4\xF6\xFC\x80\xFF\r\n", {"\xE4\xF6\xFC\x80\xFF", ""}},
    LineCase{"NulIsACharacter", std::string("a\0b\r\n", 5), {std::string("a\0b", 3), ""}}
), [](const testing::TestParamInfo<LineCase>& info) { return info.param.Name; });

TEST(LineReader, LongLinesAreReadWholeAndKeptAsFarAsTheBufferGoes) {
    std::string longLine(3000, 'x');
    std::string data = longLine + "\r\nnext\r\n";
    MemorySource source(data.data(), data.size());
    LineReader reader(source);
    char text[100];
    std::size_t length = 0;
    ASSERT_TRUE(reader.ReadLine(text, sizeof text, &length));
    // The length tells of all 3000 characters, though the buffer of 100 keeps 99 and a terminator.
    // The rest is consumed as well, or the next read would return more of the same line.
    EXPECT_EQ(length, 3000u);
    EXPECT_EQ(std::string(text), std::string(99, 'x'));
    ASSERT_TRUE(reader.ReadLine(text, sizeof text, &length));
    EXPECT_EQ(std::string(text), "next");
}

TEST(LineReader, CrLfSplitAcrossReadChunks) {
    // The internal buffer holds 512 bytes: put the CR at its last byte.
    std::string data = std::string(511, 'a') + "\r\nb\r\n";
    // The LF arrives as the first byte of the second chunk. A reader that forgot the CR before it
    // would return "\nb" as the second line.
    std::vector<std::string> lines = ReadLines(data, 2);
    EXPECT_EQ(lines[0].size(), 511u);
    EXPECT_EQ(lines[1], "b");
}

TEST(LineReader, DiscardsALineWithoutABuffer) {
    std::string data = "skip me\r\nkeep\r\n";
    MemorySource source(data.data(), data.size());
    LineReader reader(source);
    std::size_t length = 0;
    ASSERT_TRUE(reader.ReadLine(nullptr, 0, &length));
    EXPECT_EQ(length, 7u);
    char text[16];
    ASSERT_TRUE(reader.ReadLine(text, sizeof text, &length));
    EXPECT_STREQ(text, "keep");
}

struct AtEndCase {
    const char* Name;
    std::string Data;
    bool AtEnd;
};

class AtEndTest : public testing::TestWithParam<AtEndCase> {};

TEST_P(AtEndTest, AfterTheFirstLine) {
    const AtEndCase& c = GetParam();
    MemorySource source(c.Data.data(), c.Data.size());
    LineReader reader(source);
    std::size_t length = 0;
    ASSERT_TRUE(reader.ReadLine(nullptr, 0, &length));
    // Starts as true so that the check below proves AtEnd clears it.
    bool failed = true;
    EXPECT_EQ(reader.AtEnd(&failed), c.AtEnd);
    EXPECT_FALSE(failed);
}

INSTANTIATE_TEST_SUITE_P(Rules, AtEndTest, testing::Values(
    AtEndCase{"NoLineEnd", "a", true},
    AtEndCase{"CrLfThenNothing", "a\r\n", true},
    AtEndCase{"CrThenNothing", "a\r", true},
    AtEndCase{"CtrlZNext", "a\r\n\x1A", true},
    AtEndCase{"CtrlZThenMore", "a\r\n\x1Ax\r\n", true},
    AtEndCase{"AnotherLineEnd", "a\r\n\r\n", false},
    AtEndCase{"AnotherCharacter", "a\r\nb", false},
    AtEndCase{"LfAfterCrLf", "a\r\n\n", false}  // only one LF belongs to the line end
), [](const testing::TestParamInfo<AtEndCase>& info) { return info.param.Name; });

// Fails its reads after handing out a given number of bytes.
class FailingSource final : public ByteSource {
public:
    FailingSource(std::string data, std::size_t goodBytes) : data_(std::move(data)), good_(goodBytes) {}
    bool Read(char* buffer, std::size_t capacity, std::size_t* received) override {
        // The limit counts bytes over all reads together. Once it is reached, each further read
        // fails.
        if (position_ >= good_) return false;
        // Taking the smallest of the three keeps the position within both the data and the limit,
        // so neither subtraction can wrap around.
        std::size_t n = std::min({capacity, good_ - position_, data_.size() - position_});
        data_.copy(buffer, n, position_);
        position_ += n;
        *received = n;
        return true;
    }

private:
    std::string data_;
    std::size_t good_;
    std::size_t position_ = 0;
};

TEST(LineReader, ReportsReadErrors) {
    // Seven bytes are "abc\r\nde", so the error strikes inside the second line. It must be
    // reported, not passed off as a line "de".
    FailingSource source("abc\r\ndef\r\n", 7);
    LineReader reader(source);
    char text[16];
    std::size_t length = 0;
    ASSERT_TRUE(reader.ReadLine(text, sizeof text, &length));
    EXPECT_STREQ(text, "abc");
    EXPECT_FALSE(reader.ReadLine(text, sizeof text, &length));
}

TEST(LineReader, ReportsAReadErrorInTheEndLookAhead) {
    // Five bytes end right after the first line end. The line itself is read, and only the
    // look-ahead meets the error, which must not be mistaken for the end of the data.
    FailingSource source("abc\r\ndef\r\n", 5);
    LineReader reader(source);
    std::size_t length = 0;
    ASSERT_TRUE(reader.ReadLine(nullptr, 0, &length));
    bool failed = false;
    EXPECT_FALSE(reader.AtEnd(&failed));
    EXPECT_TRUE(failed);
}

}  // namespace
