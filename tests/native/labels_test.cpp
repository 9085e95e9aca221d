#include <gtest/gtest.h>

#include "common/labels.h"

namespace {

TEST(Labels, TagsAreWholeAndCaseSensitive) {
    struct Case {
        const char* Label;
        LabelKind Kind;
    } cases[] = {
        {"DEINST!", LabelKind::Deinst},
        {"EXEC!", LabelKind::Exec},
        {"AUTOSTART!", LabelKind::Autostart},
        {"NEIN!", LabelKind::Nein},
        {"NEINIFNOTEXIST!", LabelKind::NeinIfNotExist},
        {"exec!", LabelKind::Caption},
        {"Deinst!", LabelKind::Caption},
        {"EXEC", LabelKind::Caption},
        {"EXEC! ", LabelKind::Caption},
        {" NEIN!", LabelKind::Caption},
        {"NEINIFNOTEXIST", LabelKind::Caption},
        {"", LabelKind::Caption},
        {"Sample Editor", LabelKind::Caption},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyLabel(c.Label), c.Kind) << '"' << c.Label << '"';
}

TEST(Labels, KindNames) {
    EXPECT_STREQ(LabelKindName(LabelKind::Deinst), "DEINST!");
    EXPECT_STREQ(LabelKindName(LabelKind::NeinIfNotExist), "NEINIFNOTEXIST!");
    EXPECT_STREQ(LabelKindName(LabelKind::Caption), "caption");
}

TEST(Labels, MistypedTagsAreToldFromCaptions) {
    struct Case {
        const char* Label;
        bool Mistyped;
    } cases[] = {
        // All capitals and ending with "!": a near-miss of a tag.
        {"AUTOSTRAT!", true},
        {"DEINST!!", true},
        {"NEIN-IF-NOT-EXIST!", true},
        {"RUN NOW!", true},
        {"\xC0 JOUR!", true},  // capitals beyond ASCII count too
        // A tag's name without its "!", in any case.
        {"DEINST", true},
        {"EXEC", true},
        {"exec", true},
        {"Autostart", true},
        {"NEINIFNOTEXIST", true},
        // A tag with blanks in it or around it, or in another case.
        {"EXEC !", true},
        {"DE INST!", true},
        {"NEIN! ", true},
        {" AUTOSTART!", true},
        {"\tEXEC!", true},
        {"Deinst!", true},
        {"exec!", true},
        // Captions.
        {"Sample Editor", false},
        {"Hello!", false},       // a small letter
        {"Caf\xE9 NOW!", false},  // a small accented letter
        {"2024!", false},        // no letter at all
        {"!", false},
        {"", false},
        {"EXECUTE", false},
        {"NEIN", true},
        {"NEINE", false},
        {"README", false},
        {"README.TXT", false},   // capitals, but no "!"
        // The tags themselves are not captions.
        {"DEINST!", false},
        {"EXEC!", false},
        {"AUTOSTART!", false},
        {"NEIN!", false},
        {"NEINIFNOTEXIST!", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LooksLikeMistypedTag(c.Label), c.Mistyped) << '"' << c.Label << '"';
}

}  // namespace
