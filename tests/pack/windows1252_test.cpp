/*
 * Checks the conversion between UTF-8 and Windows-1252 in both directions, the report of a
 * character that cannot be converted, case folding on Windows-1252 bytes, and the naming of
 * characters for messages. Expected values are written as escaped bytes, so the results don't
 * depend on the encoding of the source.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/windows1252.h"

namespace {

TEST(Windows1252, ConvertsEveryCharacterItHas) {
    struct Case {
        const char* Utf8;
        const char* Bytes;
    } cases[] = {
        {"plain ASCII ~", "plain ASCII ~"},
        {"caf\xC3\xA9", "caf\xE9"},                     // é
        {"\xC3\x80\xC3\xBF", "\xC0\xFF"},               // À ÿ
        {"\xE2\x82\xAC 5", "\x80 5"},                   // the euro sign
        {"\xC5\xA0\xC5\x93\xC5\xB8", "\x8A\x9C\x9F"},   // Š œ Ÿ
        {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"},     // curly double quotes
        {"\xC2\xA0nbsp", "\xA0nbsp"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(Utf8ToWindows1252(c.Utf8, out, nullptr)) << c.Utf8;
        EXPECT_EQ(out, c.Bytes) << c.Utf8;
    }
}

// Leaves out DEL and the five bytes to which Windows-1252 assigns no character. The counter is an
// int because an unsigned char could never exceed 0xFF and the loop would not end.
TEST(Windows1252, EveryPrintableByteComesBackFromItsUtf8) {
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) continue;
        std::string original(1, static_cast<char>(byte));
        std::string back;
        ASSERT_TRUE(Utf8ToWindows1252(Windows1252ToUtf8(original), back, nullptr)) << byte;
        EXPECT_EQ(back, original) << byte;
    }
}

// Columns start at 1. For valid UTF-8, CodePoint is the decoded character; for invalid UTF-8 it is
// the raw byte where decoding failed, so C2 81 gives 0x81 as a character while a lone 80 gives
// 0x80 with InvalidUtf8 set.
TEST(Windows1252, TellsWhichCharacterCannotBeConvertedAndWhere) {
    struct Case {
        const char* Name;
        std::string Utf8;
        std::size_t Column;
        char32_t CodePoint;
        bool InvalidUtf8;
    } cases[] = {
        {"LetterOutside", "\xC3\xA9t\xC5\x91", 3, 0x151, false},       // étő: columns count characters
        {"Emoji", "ab\xF0\x9F\x99\x82", 3, 0x1F642, false},
        {"CombiningAccent", "e\xCC\x81", 2, 0x301, false},
        {"Tab", "a\tb", 2, 0x9, false},
        {"UndefinedByte", "x\xC2\x81", 2, 0x81, false},                // U+0081 has no Windows-1252 byte
        {"LoneContinuation", "ab\x80", 3, 0x80, true},
        {"CutOff", "a\xC3", 2, 0xC3, true},
        {"Overlong", "\xC0\xAF", 1, 0xC0, true},
        {"Surrogate", "\xED\xA0\x80", 1, 0xED, true},
    };
    for (const Case& c : cases) {
        std::string out;
        ConversionFailure failure;
        EXPECT_FALSE(Utf8ToWindows1252(c.Utf8, out, &failure)) << c.Name;
        EXPECT_EQ(failure.Column, c.Column) << c.Name;
        EXPECT_EQ(failure.CodePoint, c.CodePoint) << c.Name;
        EXPECT_EQ(failure.InvalidUtf8, c.InvalidUtf8) << c.Name;
    }
}

// Subtracting 0x20 works for E9 to C9 but not everywhere: FF would become DF, the sharp s, instead
// of 9F, and F7 would become D7, the multiplication sign.
TEST(Windows1252, FoldsLettersAsWindowsComparesNames) {
    EXPECT_EQ(FoldCase1252("readme.txt"), "README.TXT");
    EXPECT_EQ(FoldCase1252("caf\xE9 \xFF\x9A\x9C\x9E"), "CAF\xC9 \x9F\x8A\x8C\x8E");
    EXPECT_EQ(FoldCase1252("\xF7\xDF"), "\xF7\xDF");  // the division sign and sharp s have no capital
}

// The number is padded to four hex digits, so 0x151 shows as U+0151, and grows to five when
// needed.
TEST(Windows1252, NamesACharacterForMessages) {
    EXPECT_EQ(CharacterName(0x151), "\"\xC5\x91\" (U+0151)");
    EXPECT_EQ(CharacterName(0x1F642), "\"\xF0\x9F\x99\x82\" (U+1F642)");
}

}  // namespace
