#include <gtest/gtest.h>

#include "common/folder_security.h"

namespace {

TEST(FolderSecurity, WhichFoldersLieBelowAProtectedFolder) {
    const char* const roots[] = {
        "C:\\WINDOWS", "C:\\Program Files\\", "C:\\Program Files (x86)", "C:\\Users\\admin", "C:\\Programas \xC1gil",
    };
    struct Case {
        const char* Folder;
        bool Protected;
    } cases[] = {
        // Below one of them, however the folder spells it.
        {"C:\\Program Files\\Sample Editor\\", true},
        {"C:\\Program Files\\Sample Editor", true},
        {"c:\\program files\\Sample Editor\\", true},
        {"C:/Program Files/Sample Editor/", true},
        {"C:\\Program Files (x86)\\Sample Editor\\", true},
        {"C:\\Program Files\\Vendor\\Sample Editor\\", true},
        {"C:\\Windows\\Sample Editor\\", true},
        {"C:\\Users\\admin\\Apps\\Sample Editor\\", true},
        {"c:\\programas \xE1gil\\Sample\\", true},
        {"C:\\Program Files\\..file\\", true},
        // Beside them, or the folder itself.
        {"C:\\SomeFolder\\", false},
        {"C:\\Sample Editor", false},
        {"D:\\Program Files\\Sample Editor\\", false},
        {"C:\\Program Files2\\Sample Editor\\", false},
        {"C:\\Program Files", false},
        {"C:\\Program Files\\", false},
        {"C:\\Users\\adminx\\Sample Editor\\", false},
        {"C:\\Users\\Public\\Sample Editor\\", false},
        {"C:\\Users\\Sample Editor\\", false},
        {"", false},
        // Forms Windows rewrites, so that the written path is not the folder
        // made: up and out, or a name it trims.
        {"C:\\Program Files\\..\\Sample Editor\\", false},
        {"C:\\Program Files\\Vendor\\..\\..\\Sample Editor\\", false},
        {"C:\\Windows\\. .\\Sample Editor\\", false},
        {"C:\\Program Files\\.\\Sample Editor\\", false},
        {"C:\\Program Files\\\\Sample Editor\\", false},
        {"C:\\Program Files\\Sample Editor.\\", false},
        {"C:\\Program Files\\Sample Editor \\", false},
        {"C:\\Program Files\\Sample Editor\\\\", false},
        {"C:\\Program Files\\Sample:Editor\\", false},
        {"C:\\Program Files.\\Sample Editor\\", false},
        // Other spellings of a protected folder are not recognised; they get
        // the protected access list, which is the careful side.
        {"\\\\?\\C:\\Program Files\\Sample Editor\\", false},
        {"C:\\PROGRA~1\\Sample Editor\\", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsBelowProtectedFolder(c.Folder, roots, sizeof roots / sizeof roots[0]), c.Protected) << c.Folder;
    }
}

// A missing or odd value where a protected folder was read must never make a
// whole drive, or every folder, count as protected.
TEST(FolderSecurity, UnusableProtectedFoldersAreSkipped) {
    const char* const roots[] = {nullptr, "", "C:", "C:\\", "C:/", "\\", "Program Files", "C:\\..", "C:\\Windows\\.."};
    const char* const folders[] = {"C:\\Sample Editor\\", "C:\\Program Files\\Sample Editor\\", "Program Files\\Sample"};
    for (const char* folder : folders) {
        EXPECT_FALSE(IsBelowProtectedFolder(folder, roots, sizeof roots / sizeof roots[0])) << folder;
    }
    EXPECT_FALSE(IsBelowProtectedFolder("C:\\Windows\\Sample", roots, 0));
}

}  // namespace
