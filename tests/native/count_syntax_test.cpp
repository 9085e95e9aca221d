#include <gtest/gtest.h>

#include <string>

#include "common/install_log.h"

namespace {

struct ValidCount {
    const char* Line;
    std::int32_t Value;
};

class ValidCountTest : public testing::TestWithParam<ValidCount> {};

TEST_P(ValidCountTest, Parses) {
    const ValidCount& c = GetParam();
    CountResult r = ParseCount(c.Line, std::char_traits<char>::length(c.Line));
    EXPECT_EQ(r.Problem, CountProblem::None) << '"' << c.Line << '"';
    EXPECT_EQ(r.Value, c.Value) << '"' << c.Line << '"';
}

INSTANTIATE_TEST_SUITE_P(Syntax, ValidCountTest, testing::Values(
    ValidCount{"0", 0},
    ValidCount{"3", 3},
    ValidCount{" 3", 3},
    ValidCount{"     3", 3},
    ValidCount{"+3", 3},
    ValidCount{"-3", -3},
    ValidCount{"-0", 0},
    ValidCount{"003", 3},
    ValidCount{"$03", 3},
    ValidCount{"$3", 3},
    ValidCount{"x3", 3},
    ValidCount{"X3", 3},
    ValidCount{"0x3", 3},
    ValidCount{"0X03", 3},
    ValidCount{"$fF", 255},
    ValidCount{"65539", 65539},
    ValidCount{"2147483647", 2147483647},
    ValidCount{"-2147483648", INT32_MIN},
    ValidCount{"0000000000002147483647", 2147483647},
    ValidCount{"$7FFFFFFF", 2147483647},
    ValidCount{"$80000000", INT32_MIN},
    ValidCount{"$FFFFFFFF", -1},
    ValidCount{"$000000000001", 1}  // leading zeros are not significant
));

struct InvalidCount {
    const char* Line;
    CountProblem Problem;
    std::size_t Column;
};

class InvalidCountTest : public testing::TestWithParam<InvalidCount> {};

TEST_P(InvalidCountTest, IsRefusedWithItsReason) {
    const InvalidCount& c = GetParam();
    CountResult r = ParseCount(c.Line, std::char_traits<char>::length(c.Line));
    EXPECT_EQ(r.Problem, c.Problem) << '"' << c.Line << '"';
    EXPECT_EQ(r.Column, c.Column) << '"' << c.Line << '"';
}

INSTANTIATE_TEST_SUITE_P(Syntax, InvalidCountTest, testing::Values(
    InvalidCount{"", CountProblem::Empty, 0},
    InvalidCount{"   ", CountProblem::NoDigits, 3},
    InvalidCount{"-", CountProblem::NoDigits, 1},
    InvalidCount{"+", CountProblem::NoDigits, 1},
    InvalidCount{"$", CountProblem::NoDigits, 1},
    InvalidCount{"0x", CountProblem::NoDigits, 2},
    InvalidCount{"3 ", CountProblem::TrailingBlank, 2},
    InvalidCount{"0 ", CountProblem::TrailingBlank, 2},
    InvalidCount{"$3 ", CountProblem::TrailingBlank, 3},
    InvalidCount{"3a", CountProblem::InvalidCharacter, 2},
    InvalidCount{"\t3", CountProblem::InvalidCharacter, 1},  // tabs are not skipped
    InvalidCount{"3\t", CountProblem::InvalidCharacter, 2},
    InvalidCount{"+$3", CountProblem::SignBeforeHexPrefix, 2},
    InvalidCount{"-x3", CountProblem::SignBeforeHexPrefix, 2},
    InvalidCount{"-0x3", CountProblem::InvalidCharacter, 3},
    InvalidCount{"+ 3", CountProblem::InvalidCharacter, 2},
    InvalidCount{"--3", CountProblem::InvalidCharacter, 2},
    InvalidCount{"$ 3", CountProblem::InvalidCharacter, 2},
    InvalidCount{"$g", CountProblem::InvalidCharacter, 2},
    InvalidCount{"0a", CountProblem::InvalidCharacter, 2},  // no hexadecimal without a prefix
    InvalidCount{"3,0", CountProblem::InvalidCharacter, 2},
    InvalidCount{"2147483648", CountProblem::OutOfRange, 10},
    InvalidCount{"-2147483649", CountProblem::OutOfRange, 11},
    InvalidCount{"99999999999999999999", CountProblem::OutOfRange, 10},
    InvalidCount{"$100000000", CountProblem::TooManyHexDigits, 10},
    InvalidCount{"\xEF\xBB\xBF" "3", CountProblem::InvalidCharacter, 1}
));

TEST(CountSyntax, LongRunOfLeadingBlanksIsValid) {
    std::string line(5000, ' ');
    line += "12";
    CountResult r = ParseCount(line.data(), line.size());
    EXPECT_EQ(r.Problem, CountProblem::None);
    EXPECT_EQ(r.Value, 12);
}

}  // namespace
