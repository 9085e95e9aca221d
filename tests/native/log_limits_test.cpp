#include <gtest/gtest.h>

#include <string>

#include "common/log_limits.h"

namespace {

// The longest default folders, worked out by hand with a profile folder name
// of 36 characters ("*"):
//   base      C:\Documents and Settings\*\Dados de aplicativos\   26 + 36 + 22 = 84
//             (and C:\Dokumente und Einstellungen\*\Anwendungsdaten\, 84 too)
//   Programs  C:\Users\*\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\   9 + 36 + 55 = 100
//   desktop   C:\Documents and Settings\*\Ambiente de trabalho\   26 + 36 + 22 = 84
constexpr std::size_t Base = 84;
constexpr std::size_t Programs = 100;
constexpr std::size_t Desktop = 84;

std::string Name(std::size_t n, char c = 'n') {
    return std::string(n, c);
}

TEST(LogLimits, LongestDefaultFolders) {
    EXPECT_EQ(LongestDefaultFolder(DefaultFolder::Base), Base);
    EXPECT_EQ(LongestDefaultFolder(DefaultFolder::Programs), Programs);
    EXPECT_EQ(LongestDefaultFolder(DefaultFolder::Desktop), Desktop);
}

// Each limit at its last allowed length, one below and one above.
TEST(LogLimits, EachLimitHoldsUpToItsLastCharacter) {
    struct Case {
        const char* What;
        std::size_t Allowed;  // the longest name part that passes
        LimitProblem Problem;
        std::size_t Limit;
        LimitCheck (*Check)(std::size_t n);
    } cases[] = {
        // 42 characters of the uninstaller's heading, the name, "!" in 255.
        {"product name", 212, LimitProblem::ProductName, 212,
         [](std::size_t n) { return CheckProductNameLimit(n); }},
        // A folder CreateDirectoryA can create: 247.
        {"product folder", 247 - Base, LimitProblem::TargetFolder, 247,
         [](std::size_t n) { return CheckTargetFolderLimit(Name(n).c_str()); }},
        // "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\" is 52 characters.
        {"Uninstall key", 255 - 52, LimitProblem::UninstallKey, 255,
         [](std::size_t n) { return CheckUninstallKeyLimit(Name(n).c_str()); }},
        {"group folder", 247 - Programs, LimitProblem::GroupFolder, 247,
         [](std::size_t n) { return CheckGroupFolderLimit(Name(n).c_str()); }},
        // base + 100-character folder + "\" + file name <= 259
        {"installed file", 259 - Base - 100 - 1, LimitProblem::InstalledFile, 259,
         [](std::size_t n) { return CheckInstalledFileLimits(Name(100, 'f').c_str(), Name(n).c_str()); }},
        // without a product folder the file lies in the base folder itself
        {"file in the base folder", 259 - Base, LimitProblem::InstalledFile, 259,
         [](std::size_t n) { return CheckInstalledFileLimits("", Name(n).c_str()); }},
        // base + 100-character folder + "\" + sub-folder <= 247
        {"installed sub-folder", 247 - Base - 100 - 1, LimitProblem::InstalledFolder, 247,
         [](std::size_t n) { return CheckInstalledFileLimits(Name(100, 'f').c_str(), (Name(n) + "\\a").c_str()); }},
        // Programs + 100-character group + "\" + shortcut file <= 259
        {"group shortcut", 259 - Programs - 100 - 1, LimitProblem::StartMenuShortcut, 259,
         [](std::size_t n) { return CheckStartMenuShortcutLimit(Name(100, 'g').c_str(), n); }},
        {"desktop shortcut", 259 - Desktop, LimitProblem::DesktopShortcut, 259,
         [](std::size_t n) { return CheckDesktopShortcutLimit(n); }},
    };
    for (const Case& c : cases) {
        for (std::size_t n : {c.Allowed - 1, c.Allowed}) {
            LimitCheck check = c.Check(n);
            EXPECT_EQ(check.Problem, LimitProblem::None) << c.What << " " << n;
        }
        LimitCheck past = c.Check(c.Allowed + 1);
        EXPECT_EQ(past.Problem, c.Problem) << c.What;
        EXPECT_EQ(past.Limit, c.Limit) << c.What;
        EXPECT_EQ(past.Length, c.Limit + 1) << c.What;
    }
}

// What the loader asks for a whole line or entry: the right limit first.
TEST(LogLimits, LinesAndEntriesMeetTheirFirstLimit) {
    struct Case {
        const char* What;
        LimitCheck Check;
        LimitProblem Problem;
    } cases[] = {
        {"usual folder", CheckFolderNameLimits("Sample Editor"), LimitProblem::None},
        {"empty folder", CheckFolderNameLimits(""), LimitProblem::None},
        {"folder past the destination", CheckFolderNameLimits(Name(247 - Base + 1).c_str()), LimitProblem::TargetFolder},
        {"entry with a caption", CheckEntryLimits("F", "G", "editor.exe", "Editor"), LimitProblem::None},
        {"file too long", CheckEntryLimits(Name(170, 'f').c_str(), "G", Name(5).c_str(), "Editor"),
         LimitProblem::InstalledFile},
        {"file before caption",
         CheckEntryLimits(Name(170, 'f').c_str(), Name(140, 'g').c_str(), Name(5).c_str(), Name(90, 'c').c_str()),
         LimitProblem::InstalledFile},
        // Programs 100 + group 140 + "\" + caption 20 + ".lnk" = 265
        {"caption too long", CheckEntryLimits("F", Name(140, 'g').c_str(), "a.txt", Name(20, 'c').c_str()),
         LimitProblem::StartMenuShortcut},
        // "Uninstall.lnk" is 13: 100 + 146 + 1 + 13 = 260
        {"uninstaller's shortcut", CheckEntryLimits("F", Name(146, 'g').c_str(), "u.exe", "DEINST!"),
         LimitProblem::StartMenuShortcut},
        {"uninstaller's shortcut fits", CheckEntryLimits("F", Name(145, 'g').c_str(), "u.exe", "DEINST!"),
         LimitProblem::None},
        // The other tags make no shortcut.
        {"tag without shortcut", CheckEntryLimits("F", Name(146, 'g').c_str(), "u.txt", "NEIN!"), LimitProblem::None},
        {"EXEC! without shortcut", CheckEntryLimits("F", Name(146, 'g').c_str(), "u.txt", "EXEC!"), LimitProblem::None},
        // An empty caption is the shortcut ".lnk".
        {"empty caption", CheckEntryLimits("F", Name(146, 'g').c_str(), "a.txt", ""), LimitProblem::None},
    };
    for (const Case& c : cases) EXPECT_EQ(c.Check.Problem, c.Problem) << c.What;
}

// The desktop folder is never longer than the "Programs" folder and a group,
// so a caption that fits the group fits the desktop too; the desktop limit
// is checked all the same, for a program file's caption only.
TEST(LogLimits, DesktopShortcutsFollowTheGroupShortcuts) {
    std::string caption = Name(259 - Programs - 2 - 4);  // group "G": just fits
    EXPECT_EQ(CheckShortcutLimits("G", "a.exe", caption.c_str()).Problem, LimitProblem::None);
    EXPECT_EQ(CheckShortcutLimits("G", "a.exe", (caption + "c").c_str()).Problem, LimitProblem::StartMenuShortcut);
    EXPECT_LE(Desktop, Programs + 2);
}

}  // namespace
