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

}  // namespace
