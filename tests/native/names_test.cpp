// Names compared as Windows compares them: by character, letter case aside,
// on UTF-8 text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/names.h"

namespace {

TEST(Names, FoldEachScriptToItsCapitals) {
    struct Case {
        const char* Name;
        char32_t Small;
        char32_t Capital;
    } cases[] = {
        {"Ascii", U'a', U'A'},
        {"OAcute", U'\u00F3', U'\u00D3'},
        {"YDiaeresis", U'\u00FF', U'\u0178'},
        {"MicroSign", U'\u00B5', U'\u039C'},
        {"RCaron", U'\u0159', U'\u0158'},
        {"LAcuteOddPair", U'\u013A', U'\u0139'},
        {"ZCaron", U'\u017E', U'\u017D'},
        {"DotlessI", U'\u0131', U'I'},
        {"LongS", U'\u017F', U'S'},
        {"SCommaIsNotExtendedA", U'\u0219', U'\u0219'},  // Latin Extended-B: unchanged
        {"GreekAlpha", U'\u03B1', U'\u0391'},
        {"GreekFinalSigma", U'\u03C2', U'\u03A3'},
        {"GreekOmegaTonos", U'\u03CE', U'\u038F'},
        {"CyrillicZhe", U'\u0436', U'\u0416'},
        {"CyrillicYo", U'\u0451', U'\u0401'},
        {"CyrillicGheUpturn", U'\u0491', U'\u0490'},
        {"CyrillicPalochka", U'\u04CF', U'\u04C0'},
        {"ChineseUnchanged", U'\u5F20', U'\u5F20'},
        {"SharpSUnchanged", U'\u00DF', U'\u00DF'},
        {"DivisionSignUnchanged", U'\u00F7', U'\u00F7'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldCase(c.Small), c.Capital) << c.Name;
        EXPECT_EQ(FoldCase(c.Capital), c.Capital) << c.Name << ": a capital stays";
    }
}

TEST(Names, SameNameAcrossScriptsAndCases) {
    struct Case {
        const char* A;
        const char* B;
        bool Same;
    } cases[] = {
        {"Programa \xC3\xB3timo.exe", "PROGRAMA \xC3\x93TIMO.EXE", true},            // ó Ó
        {"Ferramentas \xC3\x93timas", "ferramentas \xC3\xB3timas", true},
        {"\xC8\x98" "coal\xC4\x83", "\xC8\x99" "COAL\xC4\x82", false},             // Ș ș lie outside: unchanged
        {"\xC8\x98" "coal\xC4\x83", "\xC8\x98" "COAL\xC4\x82", true},              // ă Ă folded
        {"\xD0\x96\xD1\x83\xD0\xBA", "\xD0\xB6\xD0\xA3\xD0\x9A", true},            // Жук жУК
        {"C:\\users\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "c:\\USERS\\\xD0\xB8\xD0\x92\xD0\x90\xD0\x9D", true},
        {"Dvo\xC5\x99\xC3\xA1k", "DVO\xC5\x98\xC3\x81K", true},                   // ř Ř á Á
        {"Dvo\xC5\x99\xC3\xA1k", "Dvorak", false},
        {"\xE5\xBC\xA0\xE4\xBC\x9F", "\xE5\xBC\xA0\xE4\xBC\x9F", true},
        {"caf\xC3\xA9", "CAF\xC3\x89", true},
        {"a\xC3\xB7", "A\xC3\x97", false},                                         // ÷ × are not letters
        {"\xC5\xBF", "S", true},                                                   // long s, one byte as a capital
        {"abc", "abcd", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameName(c.A, c.B), c.Same) << c.A << " / " << c.B;
        EXPECT_EQ(SameName(c.B, c.A), c.Same) << c.B << " / " << c.A;
    }
}

TEST(Names, InvalidBytesMatchOnlyThemselvesAndAreNeverReadPast) {
    struct Case {
        std::string A;
        std::string B;
        bool Same;
    } cases[] = {
        {"\xD3timo", "\xD3timo", true},       // Windows-1252 bytes: compared as they are
        {"\xD3timo", "\xF3tim0", false},
        {"\xD3timo", "\xC3\x93timo", false},  // not the character they would be in Windows-1252
        {"a\xE5\xBC", "A\xE5\xBC", true},     // a sequence cut off by the end
        {"a\xE5\xBC", "A\xE5\xBC\xA0", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameName(c.A.c_str(), c.B.c_str()), c.Same) << c.A << " / " << c.B;

    // The lead byte of a sequence is the last byte of the range compared:
    // the bytes after it lie outside and must not be taken into it.
    const char a[] = "x\xE5\xBC\xA0";
    const char b[] = "X\xE5\xBC\xA1";
    EXPECT_TRUE(SamePrefix(a, b, 2));
    EXPECT_FALSE(SamePrefix(a, b, 4));
    EXPECT_GT(CompareFolded(a, 2, b, 4), 0);  // the cut-off sequence after any character
}

TEST(Names, InsideAFolderWhateverItsLettersCase) {
    struct Case {
        const char* Path;
        const char* Folder;
        bool Inside;
    } cases[] = {
        {"c:\\program files\\x\\a.exe", "C:\\Program Files\\X\\", true},
        {"C:\\Program Files\\X2\\a.exe", "C:\\Program Files\\X\\", false},
        {"C:\\Program Files\\X\\", "C:\\Program Files\\X\\", false},  // the folder itself
        {"C:\\X\\a", "C:\\X", false},                                   // a folder is given with its backslash
        {"C:\\users\\\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD\\Desktop\\a.lnk", "C:\\Users\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\\", true},
        {"C:\\FERRAMENTAS \xC3\x93TIMAS\\Programa.exe", "C:\\Ferramentas \xC3\xB3timas\\", true},
        {"C:\\S\\a", "C:\\\xC5\xBF\\", true},  // the folder's long s is the path's one-byte S
        {"C:\\\xC5\xBF", "C:\\\xC5\xBF\\", false},
        {"C:\\\xE5\xBC\xA0\\a", "C:\\\xE5\xBC\\", false},  // a cut-off sequence is no character
    };
    for (const Case& c : cases) EXPECT_EQ(IsInsideFolder(c.Path, c.Folder), c.Inside) << c.Path << " in " << c.Folder;
}

TEST(Names, OrderIsByCharacterNotByByte) {
    // "Ж" (U+0416) comes before "ж" folded to it, and after "Z"; a byte order
    // of UTF-8 would put the small letter's bytes elsewhere.
    EXPECT_EQ(CompareFolded("\xD0\xB6", 2, "\xD0\x96", 2), 0);
    EXPECT_GT(CompareFolded("\xD0\xB6", 2, "Z", 1), 0);
    EXPECT_LT(CompareFolded("ab", 2, "ABC", 3), 0);  // a name before a longer one it begins
    EXPECT_LT(CompareFolded("\xC3\xB3", 2, "\xC3\x93", 1), 0);  // a cut-off sequence after any character
}

}  // namespace
