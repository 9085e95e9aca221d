#include <gtest/gtest.h>

#include <vector>

#include "common/cleanup_rules.h"

namespace {

constexpr char Temp[] = "C:\\Users\\ana\\AppData\\Local\\Temp\\";
constexpr char Windows[] = "C:\\WINDOWS\\";
constexpr char Copy[] = "C:\\Users\\ana\\AppData\\Local\\Temp\\kestrow-0123456789abcdef\\uninst.exe";

// What the uninstaller asks of its copy, and what anyone else could ask.
TEST(CleanupRules, TheCopyActsOnlyOnWhatItsUninstallerCouldAskFor) {
    using V = CleanupVerdict;
    const char* const perUser = "C:\\Users\\ana\\AppData\\Roaming\\Acme\\Tool";
    const char* const above = "C:\\Users\\ana\\AppData\\Roaming\\Acme";
    struct Case {
        const char* Name;
        const char* OwnFile;
        const char* File;
        std::vector<const char*> Folders;
        V Expected;
    } cases[] = {
        // What the uninstaller asks for.
        {"MachineWide", Copy, "C:\\WINDOWS\\uninst-Acme.exe", {}, V::Act},
        {"MachineWideOtherCase", "c:\\users\\ana\\appdata\\local\\temp\\KESTROW-0123456789ABCDEF\\UNINST.EXE",
         "c:\\windows\\UNINST.EXE", {}, V::Act},
        {"PerUser", Copy, "C:\\Users\\ana\\AppData\\Roaming\\Acme\\Tool\\uninst.exe", {perUser, above}, V::Act},
        // The program is not the copy in a folder of the kit's.
        {"FromTheWindowsFolder", "C:\\WINDOWS\\uninst.exe", "C:\\WINDOWS\\uninst-Acme.exe", {}, V::NotTheCopy},
        {"FromTheTempFolderItself", "C:\\Users\\ana\\AppData\\Local\\Temp\\uninst.exe", "C:\\WINDOWS\\u.exe", {},
         V::NotTheCopy},
        {"ShortFolderName", "C:\\Users\\ana\\AppData\\Local\\Temp\\kestrow-0123\\uninst.exe", "C:\\WINDOWS\\u.exe",
         {}, V::NotTheCopy},
        {"NotHexadecimal", "C:\\Users\\ana\\AppData\\Local\\Temp\\kestrow-0123456789abcdeg\\uninst.exe",
         "C:\\WINDOWS\\u.exe", {}, V::NotTheCopy},
        {"OtherName", "C:\\Users\\ana\\AppData\\Local\\Temp\\kestrow-0123456789abcdef\\setup.exe",
         "C:\\WINDOWS\\u.exe", {}, V::NotTheCopy},
        {"DeeperFolder", "C:\\Users\\ana\\AppData\\Local\\Temp\\kestrow-0123456789abcdef\\x\\uninst.exe",
         "C:\\WINDOWS\\u.exe", {}, V::NotTheCopy},
        {"OtherTempFolder", "C:\\Temp\\kestrow-0123456789abcdef\\uninst.exe", "C:\\WINDOWS\\u.exe", {},
         V::NotTheCopy},
        // The file is not an uninstaller where one lies.
        {"SystemFile", Copy, "C:\\WINDOWS\\win.ini", {}, V::NotAnUninstaller},
        {"BelowTheWindowsFolder", Copy, "C:\\WINDOWS\\system32\\drivers\\x.exe", {}, V::NotAnUninstaller},
        {"ElsewhereWithoutFolder", Copy, "C:\\Data\\tool.exe", {}, V::NotAnUninstaller},
        {"NotInTheFolderNamed", Copy, "C:\\Data\\tool.exe", {perUser}, V::NotAnUninstaller},
        {"BelowTheFolderNamed", Copy, "C:\\Users\\ana\\AppData\\Roaming\\Acme\\Tool\\bin\\u.exe", {perUser},
         V::NotAnUninstaller},
        {"NoFolderPart", Copy, "uninst.exe", {}, V::NotAnUninstaller},
        {"TheFolderItself", Copy, "C:\\WINDOWS\\", {}, V::NotAnUninstaller},
        // The folders are not the file's and those right above it.
        {"SkipsALevel", Copy, "C:\\Users\\ana\\AppData\\Roaming\\Acme\\Tool\\uninst.exe",
         {perUser, "C:\\Users\\ana\\AppData"}, V::NotItsFolders},
        {"OtherFolder", Copy, "C:\\Users\\ana\\AppData\\Roaming\\Acme\\Tool\\uninst.exe", {perUser, "C:\\Other"},
         V::NotItsFolders},
        {"UpToTheRoot", Copy, "C:\\Acme\\uninst.exe", {"C:\\Acme", "C:"}, V::NotItsFolders},
        {"FolderWithAMachineWideFile", Copy, "C:\\WINDOWS\\uninst.exe", {"C:\\Apps"}, V::NotItsFolders},
        {"TheWindowsFolder", Copy, "C:\\WINDOWS\\uninst.exe", {"C:\\WINDOWS"}, V::NotItsFolders},
    };
    for (const Case& c : cases) {
        CleanupRequest request{c.OwnFile, Temp,  Windows, c.File, c.Folders.data(),
                               static_cast<unsigned>(c.Folders.size())};
        EXPECT_EQ(CheckCleanupRequest(request), c.Expected) << c.Name;
    }
}

}  // namespace
