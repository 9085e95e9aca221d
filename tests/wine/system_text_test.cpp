// The Windows side of the text model (common/win/wide_text.h), in this
// process: UTF-8 and UTF-16 both ways, and the Windows 95 family's
// single-byte form, which is exact or refused, never approximated.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/win/wide_text.h"

namespace {

TEST(SystemText, TheSingleByteFormIsExactOrRefused) {
    if (GetACP() != 1252) GTEST_SKIP() << "the cases are the Windows-1252 code page's";
    struct Case {
        const char* Name;
        const wchar_t* Text;
        bool Exact;
        const char* Bytes;  // the code page's bytes when exact
    } cases[] = {
        {"Portuguese", L"C:\\Ferramentas \u00D3timas\\Programa \u00D3timo.exe", true,
         "C:\\Ferramentas \xD3timas\\Programa \xD3timo.exe"},
        {"EuroAndDash", L"Pre\u00E7o \u20AC \u2014 5", true, "Pre\xE7o \x80 \x97 5"},
        {"Empty", L"", true, ""},
        // Best fit would give "Dvorak" with a plain r and a profile that is
        // not the user's; the name is refused instead.
        {"CzechNameHasNoBestFit", L"C:\\users\\Dvo\u0159\u00E1k", false, ""},
        {"Cyrillic", L"C:\\users\\\u0418\u0432\u0430\u043D", false, ""},
        {"Chinese", L"\u5F20\u4F1F", false, ""},
        {"FullWidthLetterHasNoBestFit", L"\uFF21", false, ""},
    };
    for (const Case& c : cases) {
        char ansi[256] = "unchanged";
        SetLastError(0);
        bool exact = ToAnsiExactly(c.Text, ansi, sizeof ansi);
        EXPECT_EQ(exact, c.Exact) << c.Name;
        EXPECT_STREQ(ansi, c.Bytes) << c.Name;
        if (!c.Exact) EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION)) << c.Name;

        // The same from UTF-8, through the name type each call takes.
        char utf8[512];
        ToUtf8(c.Text, utf8);
        AnsiName name(utf8);
        EXPECT_EQ(name.Ok, c.Exact) << c.Name;
        EXPECT_STREQ(name.Text, c.Bytes) << c.Name;
    }
}

TEST(SystemText, Utf8AndUtf16RoundTripWhateverTheCodePage) {
    const wchar_t* texts[] = {L"C:\\users\\\u0418\u0432\u0430\u043D\\Desktop\\Programa \u00D3timo.lnk",
                              L"\u5F20\u4F1F", L"Dvo\u0159\u00E1k \U0001F642", L"plain"};
    for (const wchar_t* text : texts) {
        char utf8[512];
        ToUtf8(text, utf8);
        WideName wide(utf8);
        ASSERT_TRUE(wide.Ok);
        EXPECT_EQ(std::wstring(wide.Text), std::wstring(text));
    }
    // Bytes that are no UTF-8 (a Windows-1252 name taken for UTF-8) give no
    // name at all, never another one.
    WideName refused("Programa \xD3timo.exe");
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Text[0], L'\0');
}

TEST(SystemText, FixedTextsShowAsTheirCharacters) {
    wchar_t wide[64];
    Windows1252ToWide("Pr\xF3ximo > \x80\x97", wide, 64);
    EXPECT_EQ(std::wstring(wide), std::wstring(L"Pr\u00F3ximo > \u20AC\u2014"));
    Windows1252ToWide("abcdef", wide, 4);  // cut to the room given, never past it
    EXPECT_EQ(std::wstring(wide), std::wstring(L"abc"));
}

}  // namespace
