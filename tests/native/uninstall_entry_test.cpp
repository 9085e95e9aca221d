#include <gtest/gtest.h>

#include <string>

#include "common/uninstall_entry.h"

namespace {

TEST(UninstallEntry, BothPathsAreQuoted) {
    struct Case {
        const char* WindowsDir;
        const char* FileName;
        const char* TargetDir;
        const char* Value;
    } cases[] = {
        {"C:\\WINDOWS\\", "uninst.exe", "C:\\Tools\\Viewer\\", "\"C:\\WINDOWS\\uninst.exe\" \"C:\\Tools\\Viewer\\\""},
        {"C:\\My Windows\\", "un inst.exe", "C:\\Meus Programas\\Viewer\\",
         "\"C:\\My Windows\\un inst.exe\" \"C:\\Meus Programas\\Viewer\\\""},
        {"C:\\WINDOWS\\", "sub\\uninst.exe", "D:\\", "\"C:\\WINDOWS\\sub\\uninst.exe\" \"D:\\\""},
    };
    for (const Case& c : cases) {
        char value[UninstallStringCapacity];
        ASSERT_TRUE(ComposeUninstallString(value, c.WindowsDir, c.FileName, c.TargetDir));
        EXPECT_STREQ(value, c.Value);
    }
}

TEST(UninstallEntry, LongestPathsFit) {
    std::string windowsDir(PathCapacity - 1, 'w');
    std::string fileName(99, 'f');
    std::string targetDir(PathCapacity - 1, 't');
    char value[UninstallStringCapacity];
    ASSERT_TRUE(ComposeUninstallString(value, windowsDir.c_str(), fileName.c_str(), targetDir.c_str()));
    EXPECT_EQ(std::string(value), "\"" + windowsDir + fileName + "\" \"" + targetDir + "\"");
}

TEST(UninstallEntry, QuietCommandIsTheSameFollowedBySilent) {
    char value[UninstallStringCapacity];
    ASSERT_TRUE(ComposeQuietUninstallString(value, "C:\\WINDOWS\\", "uninst.exe", "C:\\Meus Programas\\V\\"));
    EXPECT_STREQ(value, "\"C:\\WINDOWS\\uninst.exe\" \"C:\\Meus Programas\\V\\\" -silent");
    std::string windowsDir(PathCapacity - 1, 'w');
    std::string fileName(99, 'f');
    std::string targetDir(PathCapacity - 1, 't');
    ASSERT_TRUE(ComposeQuietUninstallString(value, windowsDir.c_str(), fileName.c_str(), targetDir.c_str()));
    EXPECT_EQ(std::string(value), "\"" + windowsDir + fileName + "\" \"" + targetDir + "\" -silent");
}

TEST(UninstallEntry, KeyIsBelowUninstall) {
    char key[UninstallKeyCapacity];
    ASSERT_TRUE(ComposeUninstallKey(key, "Tools\\Viewer"));
    EXPECT_STREQ(key, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tools\\Viewer");
    std::string longest(PathCapacity - 1, 'k');
    EXPECT_TRUE(ComposeUninstallKey(key, longest.c_str()));
}

}  // namespace
