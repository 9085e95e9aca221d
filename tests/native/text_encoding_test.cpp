// The kit's text model: Windows-1252 read through its own table, UTF-8
// decoded strictly and bounded, UTF-16 counted and converted as Windows
// counts and converts it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/text_encoding.h"

namespace {

// The buffer is filled with 0x7F behind an empty text, so a missing terminator would leave those
// bytes in the result. The text must start out empty because the function under test appends to
// what is there.
std::string FromWindows1252(const std::string& bytes, std::size_t capacity = 64) {
    std::string out(capacity, '\x7F');
    out[0] = '\0';
    if (!AppendWindows1252Bytes(&out[0], capacity, bytes.data(), bytes.size())) return "(does not fit)";
    return out.c_str();
}

// The source bytes are passed with their length, so a zero among them doesn't end the input. It
// does end the result, which is read as a C string.
TEST(Windows1252Table, EveryByteBecomesTheCharacterWindowsGivesIt) {
    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Utf8;
    } cases[] = {
        {"Ascii", "Programa.exe", "Programa.exe"},
        {"CapitalOAcute", "Programa \xD3timo.exe", "Programa \xC3\x93timo.exe"},
        {"PortugueseWord", "instala\xE7\xE3o", "instala\xC3\xA7\xC3\xA3o"},
        {"Euro", "\x80", "\xE2\x82\xAC"},
        {"SCaronOeYDiaeresis", "\x8A\x9C\x9F", "\xC5\xA0\xC5\x93\xC5\xB8"},
        {"UndefinedBytesStandForThemselves", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"NoBreakSpaceAndYDiaeresis", "\xA0\xFF", "\xC2\xA0\xC3\xBF"},
        {"ZeroInsideTheBytes", std::string("a\0b", 3), "a"},  // the UTF-8 text ends at the zero
    };
    for (const Case& c : cases) EXPECT_EQ(FromWindows1252(c.Bytes), c.Utf8) << c.Name;
}

TEST(Windows1252Table, AppendsOnlyWhatFitsWhole) {
    char buffer[8] = "ab";
    // "Ó" takes two bytes: "abÓÓÓ" needs 8 with its zero, one too many.
    EXPECT_FALSE(AppendWindows1252(buffer, "\xD3\xD3\xD3"));
    // A refused append leaves the old text as it was, without the part that would have fitted. Two
    // letters then make 2 + 4 bytes and the zero, 7 of the 8.
    EXPECT_STREQ(buffer, "ab");
    EXPECT_TRUE(AppendWindows1252(buffer, "\xD3\xD3"));
    EXPECT_STREQ(buffer, "ab\xC3\x93\xC3\x93");

    char copy[3] = "xy";
    EXPECT_FALSE(CopyWindows1252(copy, "\x80"));  // the euro's three bytes and the zero need 4
    EXPECT_STREQ(copy, "xy");
    // Two bytes and the zero fill the three places exactly.
    EXPECT_TRUE(CopyWindows1252(copy, "\xE9"));
    EXPECT_STREQ(copy, "\xC3\xA9");
}

// Consumed is 0 for refused input because the position must not move on failure; skipping the bad
// byte is left to the caller. Refusals include forms that would compute to a number: C0 AF would
// give 0x2F, ED A0 80 the surrogate 0xD800 and F4 90 80 80 the value 0x110000, one past the last
// code point. Where a letter such as A or b follows an escape, the literal is split, or the letter
// would be read as another hex digit.
TEST(Utf8Decoding, ReadsWellFormedTextAndRefusesTheRest) {
    struct Case {
        const char* Name;
        std::string Bytes;
        bool Decoded;
        char32_t CodePoint;
        std::size_t Consumed;
    } cases[] = {
        {"Ascii", "A", true, 0x41, 1},
        {"TwoBytes", "\xC3\x93", true, 0xD3, 2},
        {"ThreeBytes", "\xE5\xBC\xA0", true, 0x5F20, 3},  // the family name in "张伟"
        {"FourBytes", "\xF0\x9F\x99\x82", true, 0x1F642, 4},
        {"LoneContinuation", "\x80", false, 0, 0},
        {"Overlong", "\xC0\xAF", false, 0, 0},
        {"OverlongThree", "\xE0\x80\xAF", false, 0, 0},
        {"Surrogate", "\xED\xA0\x80", false, 0, 0},
        {"BeyondUnicode", "\xF4\x90\x80\x80", false, 0, 0},
        {"CutOffByTheEnd", "\xE5\xBC", false, 0, 0},
        {"ContinuationMissing", "\xC3" "A", false, 0, 0},
        {"Windows1252Byte", "\xD3timo", false, 0, 0},
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        char32_t codePoint = 0;
        EXPECT_EQ(DecodeUtf8(c.Bytes.data(), c.Bytes.size(), pos, codePoint), c.Decoded) << c.Name;
        EXPECT_EQ(pos, c.Consumed) << c.Name;
        if (c.Decoded) {
            EXPECT_EQ(codePoint, c.CodePoint) << c.Name;
        }
    }
}

TEST(Utf8Decoding, NeverReadsPastTheGivenLength) {
    // The sequence's lead byte is last in the range; its continuation bytes
    // lie beyond it and must not be read as part of it.
    const char bytes[] = "\xE5\xBC\xA0";
    for (std::size_t length = 1; length < 3; ++length) {
        std::size_t pos = 0;
        char32_t codePoint = 0;
        EXPECT_FALSE(DecodeUtf8(bytes, length, pos, codePoint)) << length;
    }
    // A position at the end is refused as well, although the array has a zero there that could be
    // decoded as a character.
    std::size_t pos = 3;
    char32_t codePoint = 0;
    EXPECT_FALSE(DecodeUtf8(bytes, 3, pos, codePoint));
}

// Bytes that don't decode count one unit each instead of ending the count, so an E5 BC cut off
// after "a" gives 1 + 2 = 3.
TEST(Utf16Units, CountAsWindowsCountsThem) {
    struct Case {
        const char* Name;
        const char* Utf8;
        std::size_t Units;
    } cases[] = {
        {"Empty", "", 0},
        {"Ascii", "C:\\Programa", 11},
        {"Latin", "C:\\users\\Dvo\xC5\x99\xC3\xA1k", 15},
        {"Cyrillic", "C:\\users\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", 13},
        {"Chinese", "\xE5\xBC\xA0\xE4\xBC\x9F", 2},
        {"BeyondTheBasicPlaneTakesTwo", "\xF0\x9F\x99\x82", 2},
        {"InvalidByteCountsOne", "a\xFF" "b", 3},
        {"CutOffSequenceCountsEachByte", "a\xE5\xBC", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16Length(c.Utf8), c.Units) << c.Name;
}

TEST(Utf16Units, APathAtTheUnitLimitFitsItsUtf8Buffer) {
    // Each added character is one unit, so the loop lands exactly on 259: 3 + 256 characters, or 3
    // + 768 = 771 bytes. Three bytes per unit is the worst case, since a four-byte character takes
    // two units.
    std::string path = "C:\\";
    while (Utf16Length(path.c_str()) < 259) path += "\xE5\xBC\xA0";  // 3 bytes, 1 unit each
    EXPECT_EQ(Utf16Length(path.c_str()), 259u);
    EXPECT_LT(path.size(), Utf8BytesFor(260));
}

TEST(Utf16Conversion, RoundTripsEveryKindOfCharacter) {
    const char* texts[] = {
        "Programa \xC3\x93timo.exe",
        "C:\\users\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\\Desktop",
        "C:\\users\\\xE5\xBC\xA0\xE4\xBC\x9F",
        "Dvo\xC5\x99\xC3\xA1k \xF0\x9F\x99\x82",
        "",
    };
    for (const char* text : texts) {
        char16_t wide[64];
        // This capacity counts units and the one for the way back counts bytes; both include the
        // zero.
        ASSERT_TRUE(Utf8ToUtf16(text, wide, 64)) << text;
        char back[128];
        ASSERT_TRUE(Utf16ToUtf8(wide, back, sizeof back)) << text;
        EXPECT_STREQ(back, text);
    }
    char16_t smile[4];
    ASSERT_TRUE(Utf8ToUtf16("\xF0\x9F\x99\x82", smile, 4));
    // U+1F642 less 0x10000 is 0xF642. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x242, to 0xDC00.
    EXPECT_EQ(smile[0], 0xD83D);
    EXPECT_EQ(smile[1], 0xDE42);
    EXPECT_EQ(smile[2], 0);
}

// A failed conversion leaves an empty text, unlike the Windows-1252 append, which keeps the old
// one.
TEST(Utf16Conversion, RefusesWhatItCannotGiveUnaltered) {
    char16_t wide[8] = {u'x', u'y', 0};
    EXPECT_FALSE(Utf8ToUtf16("Programa \xD3timo", wide, 8));  // Windows-1252, not UTF-8
    EXPECT_EQ(wide[0], 0);
    // Puts a character back so that the next check can tell whether the failed call cleared the
    // text.
    wide[0] = u'x';
    EXPECT_FALSE(Utf8ToUtf16("abcdefgh", wide, 8));  // 8 units and the zero need 9
    EXPECT_EQ(wide[0], 0);
    EXPECT_TRUE(Utf8ToUtf16("abcdefg", wide, 8));
    // A pair of units does not fit in the last free place.
    EXPECT_FALSE(Utf8ToUtf16("abcdef\xF0\x9F\x99\x82", wide, 8));

    char narrow[4] = "xyz";
    const char16_t cyrillic[] = {0x0418, 0x0432, 0};  // four bytes and the zero
    EXPECT_FALSE(Utf16ToUtf8(cyrillic, narrow, sizeof narrow));
    EXPECT_STREQ(narrow, "");
}

// Conversion succeeds here, while malformed UTF-8 is refused in the other direction. The three
// names have a high surrogate before an ordinary letter, a low one alone and a high one at the
// end, where the terminating zero must not be taken as its partner.
TEST(Utf16Conversion, AnUnpairedSurrogateBecomesTheReplacementCharacter) {
    const char16_t names[][4] = {{u'a', 0xD800, u'b', 0}, {u'a', 0xDC00, 0, 0}, {0xD83D, 0, 0, 0}};
    for (const auto& name : names) {
        char utf8[16];
        ASSERT_TRUE(Utf16ToUtf8(name, utf8, sizeof utf8));
        EXPECT_NE(std::string(utf8).find("\xEF\xBF\xBD"), std::string::npos) << utf8;
    }
}

}  // namespace

namespace {

// The capacity includes the zero, so 4 keeps at most three bytes. With "ab" and a two-byte letter
// the third byte would be half the letter, so the cut moves back to "ab".
TEST(Cutting, NeverSplitsACharacter) {
    struct Case {
        const char* Name;
        const char* Text;
        std::size_t Capacity;
        const char* Kept;
    } cases[] = {
        {"FitsWhole", "abc", 4, "abc"},
        {"AsciiCut", "abcdef", 4, "abc"},
        {"BeforeATwoByteLetter", "ab\xC3\x93", 4, "ab"},    // "Ó" would need bytes 3 and 4
        {"AfterATwoByteLetter", "a\xC3\x93z", 4, "a\xC3\x93"},
        {"BeforeAThreeByteCharacter", "a\xE5\xBC\xA0", 3, "a"},
        {"InvalidBytesCutOneByOne", "a\xFF\xFF\xFF", 3, "a\xFF"},
    };
    for (const Case& c : cases) {
        char text[32];
        // The array is larger than the capacities tried, so the whole text is there first and is
        // then shortened in place.
        std::snprintf(text, sizeof text, "%s", c.Text);
        CutToFit(text, c.Capacity);
        EXPECT_STREQ(text, c.Kept) << c.Name;
    }
}

// The limit here doesn't include the zero, unlike the capacity of CutToFit. Three Cyrillic letters
// are 3 units but 6 bytes, and a pair that would straddle the limit is dropped whole: 1 + 2 units
// cut to 2 leave "a".
TEST(Cutting, ToUtf16UnitsCountsWhatWindowsCounts) {
    struct Case {
        const char* Name;
        const char* Text;
        std::size_t Units;
        const char* Kept;
    } cases[] = {
        {"FitsWhole", "C:\\\xD0\x98", 4, "C:\\\xD0\x98"},
        {"CyrillicByUnitsNotBytes", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", 3, "\xD0\x98\xD0\xB2\xD0\xB0"},
        {"APairIsNotSplit", "a\xF0\x9F\x99\x82", 2, "a"},
        {"APairFits", "a\xF0\x9F\x99\x82", 3, "a\xF0\x9F\x99\x82"},
        {"Nothing", "abc", 0, ""},
    };
    for (const Case& c : cases) {
        char text[32];
        std::snprintf(text, sizeof text, "%s", c.Text);
        CutToUnits(text, c.Units);
        EXPECT_STREQ(text, c.Kept) << c.Name;
    }
}

}  // namespace
