#include <gtest/gtest.h>

#include <string>

#include "common/paths.h"

namespace {

TEST(Paths, AppendBackslashOnlyWhereMissing) {
    struct Case {
        const char* In;
        const char* Out;
    } cases[] = {
        {"C:\\Program Files", "C:\\Program Files\\"},
        {"C:\\Program Files\\", "C:\\Program Files\\"},
        {"", ""},
        {"D:", "D:\\"},
        {"a/", "a/\\"},
    };
    for (const Case& c : cases) {
        char text[PathCapacity];
        CopyText(text, c.In);
        EXPECT_TRUE(AppendBackslash(text));
        EXPECT_STREQ(text, c.Out) << c.In;
    }
}

TEST(Paths, NothingIsWrittenPastTheBuffer) {
    char text[8] = "1234567";
    EXPECT_FALSE(AppendBackslash(text));
    EXPECT_STREQ(text, "1234567");
    EXPECT_FALSE(AppendText(text, "x"));
    EXPECT_STREQ(text, "1234567");
    EXPECT_FALSE(CopyText(text, "12345678"));
    EXPECT_STREQ(text, "1234567");
    EXPECT_TRUE(CopyText(text, "abc"));
    EXPECT_TRUE(AppendText(text, "defg"));
    EXPECT_STREQ(text, "abcdefg");
}

TEST(Paths, FolderPartRunsToTheLastBackslashOrColon) {
    struct Case {
        const char* Path;
        std::size_t Length;
    } cases[] = {
        {"C:\\Dir\\file.txt", 7}, {"a\\b\\c.txt", 4}, {"C:file", 2}, {"file.txt", 0}, {"dir\\", 4}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderPartLength(c.Path), c.Length) << c.Path;
}

TEST(Paths, RelativePathCheck) {
    struct Case {
        const char* Path;
        PathProblem Problem;
    } cases[] = {
        {"file.txt", PathProblem::None},
        {"sub\\file.txt", PathProblem::None},
        {"sub/file.txt", PathProblem::None},
        {"", PathProblem::None},
        {".", PathProblem::None},
        {".\\file", PathProblem::None},
        {"..file", PathProblem::None},
        {"file..", PathProblem::None},
        {"a..b\\c", PathProblem::None},
        {"sub\\\\file", PathProblem::None},
        {"..", PathProblem::ParentComponent},
        {"..\\x", PathProblem::ParentComponent},
        {"a\\..\\x", PathProblem::ParentComponent},
        {"a/../x", PathProblem::ParentComponent},
        {"a\\..", PathProblem::ParentComponent},
        {"a\\.. ", PathProblem::ParentComponent},
        {"a\\. .", PathProblem::ParentComponent},
        {"a\\....\\x", PathProblem::ParentComponent},
        {" ..\\x", PathProblem::ParentComponent},
        {"\\x", PathProblem::Rooted},
        {"/x", PathProblem::Rooted},
        {"\\\\server\\share", PathProblem::Rooted},
        {"\\\\?\\C:\\x", PathProblem::Rooted},
        {"C:\\x", PathProblem::Colon},
        {"C:x", PathProblem::Colon},
        {"x:y", PathProblem::Colon},
        {"file.txt::$DATA", PathProblem::Colon},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckRelativePath(c.Path), c.Problem) << c.Path;
}

}  // namespace
