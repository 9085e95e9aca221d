/*
 * Runs tables of names through the rules for Start menu groups and for the uninstaller's file
 * name. Two tests call one function for each row and print the name on failure; the one between
 * them walks the list that SystemStartMenuFolders returns and checks that
 * SystemStartMenuFolderLength knows each folder in it.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/name_rules.h"

namespace {

// The length takes in dots and blanks after the name, so "Startup . " gives 7 + 3 = 10, but not
// the backslash. Only the first component counts, and it must match as a whole: "Startup Manager"
// gives 0.
TEST(NameRules, GroupsNamedLikeASystemStartMenuFolder) {
    struct Case {
        const char* Group;
        std::size_t Length;  // of the first component when it is a system folder, else 0
    } cases[] = {
        {"Startup", 7},
        {"StartUp", 7},
        {"STARTUP", 7},
        {"startup", 7},
        {"Startup.", 8},
        {"Startup . ", 10},
        {"Startup\\Evil", 7},
        {"Startup.\\Evil", 8},
        {"Autostart", 9},
        {"Inicializar", 11},
        {"D\xC9MARRAGE", 9},  // "Démarrage", its accented letter in another case
        {"Administrative Tools", 20},
        {"administrative tools\\My Tool", 20},
        {"Accessories", 11},
        {"Accessories\\System Tools", 11},
        {"System Tools", 12},
        {"Accessibility", 13},
        {"Maintenance", 11},
        {"Games", 5},
        {"Ease of Access", 14},
        {"Windows PowerShell", 18},
        {"Windows Administrative Tools", 28},
        {"Windows Accessories", 19},
        {"Windows Ease of Access", 22},
        {"Windows System", 14},
        {"Windows Tools", 13},
        // Groups of a product's own.
        {"Startup Manager", 0},
        {"My Startup", 0},
        {"Kestrow Sample", 0},
        {"Vendor\\Startup", 0},  // below a group of its own
        {"Games Collection", 0},
        {"Windows", 0},
        {" Startup", 0},  // a leading blank is part of the name
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SystemStartMenuFolderLength(c.Group), c.Length) << c.Group;
}

TEST(NameRules, EverySystemFolderListedIsRecognised) {
    std::size_t count = 0;
    const char* const* folders = SystemStartMenuFolders(&count);
    // Stops the test on a short list, since the loop would pass on an empty one without checking a
    // thing.
    ASSERT_GE(count, 14u);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = folders[i];
        EXPECT_EQ(SystemStartMenuFolderLength(name.c_str()), name.size()) << name;
        EXPECT_EQ(SystemStartMenuFolderLength((name + "\\x").c_str()), name.size()) << name;
    }
}

// A folder is reported before a wrong ending: the path to hosts has both and gives HasFolder. A
// drive's colon counts as a folder, and ".exe" is no program because nothing stands before the
// ending.
TEST(NameRules, TheUninstallerIsAPlainProgramName) {
    struct Case {
        const char* FileName;
        UninstallerNameProblem Problem;
    } cases[] = {
        {"uninst.exe", UninstallerNameProblem::None},
        {"UNINST.EXE", UninstallerNameProblem::None},
        {"Remove Tool.Exe", UninstallerNameProblem::None},
        {"x.exe", UninstallerNameProblem::None},
        {"bin\\uninst.exe", UninstallerNameProblem::HasFolder},
        {"system32\\drivers\\etc\\hosts", UninstallerNameProblem::HasFolder},
        {"sub/uninst.exe", UninstallerNameProblem::HasFolder},
        {"C:uninst.exe", UninstallerNameProblem::HasFolder},
        {"uninst.dll", UninstallerNameProblem::NotProgram},
        {"uninst", UninstallerNameProblem::NotProgram},
        {"uninst.exe2", UninstallerNameProblem::NotProgram},
        {"uninst.ex", UninstallerNameProblem::NotProgram},
        {"uninstexe", UninstallerNameProblem::NotProgram},
        {".exe", UninstallerNameProblem::NotProgram},
        {"win.ini", UninstallerNameProblem::NotProgram},
        {"", UninstallerNameProblem::NotProgram},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckUninstallerFileName(c.FileName), c.Problem) << c.FileName;
}

}  // namespace
