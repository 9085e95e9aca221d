/*
 * Checks how ParseDescription turns the text of a product description into settings and labelled
 * files, and how it reports a line it can't take. The tests hand their text to Parse, which
 * gathers the result and the problems in one value, and a text that is in order must leave the
 * problem list empty. Input is UTF-8 and the parsed texts are Windows-1252, so an é goes in as C3
 * A9 and comes out as E9.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pack/description.h"

namespace {

struct Parsed {
    Description Result;
    std::vector<Problem> Problems;
};

// The name product.txt comes back at the start of a problem's Where, so the places expected below
// begin with it.
Parsed Parse(const std::string& text) {
    Parsed parsed;
    parsed.Result = ParseDescription(text, "product.txt", parsed.Problems);
    return parsed;
}

std::string Joined(const std::vector<Problem>& problems) {
    std::string text;
    for (const Problem& p : problems) text += p.Where + ": " + p.What + "\n";
    return text;
}

const char* const GoodLines[] = {
    "# The editor",
    "product: My Editor 1.0",
    "Folder : My Editor",
    "",
    "  group:My Editor  ",
    "uninstaller: uninst-editor.exe",
    "editor.exe = My Editor",
    "docs/manual.txt\t=\tNEIN!",
    "\"a=b.txt\" = EXEC!",
    "tools\\caf\xC3\xA9.exe = Caf\xC3\xA9 Tool",
};

std::string GoodText(const std::string& end, bool bom = false) {
    std::string text = bom ? "\xEF\xBB\xBF" : "";
    for (const char* line : GoodLines) text += std::string(line) + end;
    return text;
}

TEST(Description, ReadsSettingsAndLabelsWhateverTheLineEnds) {
    // The last text has its final line feed cut off: the last line must be read even when nothing
    // ends it.
    for (const std::string& text : {GoodText("\n"), GoodText("\r\n"), GoodText("\r"), GoodText("\r\n", true),
                                    GoodText("\n").substr(0, GoodText("\n").size() - 1)}) {
        Parsed p = Parse(text);
        EXPECT_TRUE(p.Problems.empty()) << Joined(p.Problems);
        const Description& d = p.Result;
        EXPECT_EQ(d.Product.Text, "My Editor 1.0");
        EXPECT_EQ(d.Product.Line, 2u);
        EXPECT_EQ(d.Folder.Text, "My Editor");
        EXPECT_EQ(d.Group.Text, "My Editor");
        EXPECT_EQ(d.Group.Column, 9u);
        EXPECT_EQ(d.Uninstaller.Text, "uninst-editor.exe");
        ASSERT_EQ(d.Files.size(), 4u);
        EXPECT_EQ(d.Files[0].Name, "editor.exe");
        EXPECT_EQ(d.Files[0].Label, "My Editor");
        EXPECT_EQ(d.Files[0].Line, 7u);
        EXPECT_EQ(d.Files[1].Name, "docs\\manual.txt");
        EXPECT_EQ(d.Files[1].Label, "NEIN!");
        EXPECT_EQ(d.Files[2].Name, "a=b.txt");
        EXPECT_EQ(d.Files[2].Label, "EXEC!");
        EXPECT_EQ(d.Files[3].Name, "tools\\caf\xE9.exe");
        EXPECT_EQ(d.Files[3].Label, "Caf\xE9 Tool");
    }
}

TEST(Description, AValueMayHoldColonsAndEqualSigns) {
    Parsed p = Parse("product: Calc: a = b\n");
    EXPECT_TRUE(p.Problems.empty()) << Joined(p.Problems);
    EXPECT_EQ(p.Result.Product.Text, "Calc: a = b");
}

TEST(Description, SaysWhereALineIsWrong) {
    struct Case {
        const char* Name;
        std::string Text;
        std::string Where;
        std::string Says;
    } cases[] = {
        {"UnknownSetting", "product: P\nlicence: 2\n", "product.txt:2:1", "unknown setting \"licence\""},
        {"SetTwice", "group: A\n\ngroup: B\n", "product.txt:3:1", "set twice (first on line 1)"},
        {"NeitherSettingNorFile", "readme.txt\n", "product.txt:1:1", "file = label"},
        {"NoFileName", "  = Caption\n", "product.txt:1:3", "no file name"},
        {"UnclosedQuote", "\"a.txt = X\n", "product.txt:1:1", "closing double quote"},
        {"NothingAfterQuote", "\"a.txt\" X\n", "product.txt:1:9", "expected ="},
        // Columns count characters, not bytes: "Łódź" has one 2-byte letter before the Ł.
        {"OutsideWindows1252", "product: P\ngroup: \xC3\xB3\xC5\x81\xC3\xB3\n", "product.txt:2:9", "U+0141"},
        {"OutsideInLabel", "a.txt = caf\xC3\xA9 \xE2\x98\x95\n", "product.txt:1:14", "U+2615"},
        {"CombiningAccent", "folder: Cafe\xCC\x81\n", "product.txt:1:13", "combining accent"},
        {"NotUtf8", "product: caf\xE9\n", "product.txt:1:13", "not UTF-8"},
    };
    // In OutsideInLabel 13 characters but 14 bytes come before the cup sign, as é takes two bytes,
    // so the expected column is 14 and not 15.
    for (const Case& c : cases) {
        Parsed p = Parse(c.Text);
        // A second problem for the same text fails here too, and Problems[0] below needs an
        // element to be there.
        ASSERT_EQ(p.Problems.size(), 1u) << c.Name << "\n" << Joined(p.Problems);
        EXPECT_EQ(p.Problems[0].Where, c.Where) << c.Name;
        EXPECT_NE(p.Problems[0].What.find(c.Says), std::string::npos) << c.Name << ": " << p.Problems[0].What;
    }
}

}  // namespace
