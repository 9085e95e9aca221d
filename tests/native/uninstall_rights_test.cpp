#include <gtest/gtest.h>

#include <string>

#include "common/command_line.h"
#include "common/uninstall_rights.h"

namespace {

// Each way the uninstaller can find itself, with and without an
// administrator's rights.
TEST(UninstallRights, AsksForElevationOnlyToRemoveAMachineWideInstallWithoutRights) {
    using Start = UninstallerStart;
    // The UninstallString the installer writes for this product folder, and
    // for another one.
    const char* const Here = "C:\\WINDOWS\\uninst.exe \"C:\\Program Files\\Viewer\\\"";
    const char* const Elsewhere = "C:\\WINDOWS\\uninst.exe \"D:\\Apps\\Viewer\\\"";
    struct Case {
        const char* Name;
        const char* OwnFolder;
        bool EntryFound;
        const char* EntryCommand;
        const char* EntryLocation;
        bool Rights;
        bool Again;
        bool MachineWide;
        Start Expected;
    } cases[] = {
        // Machine-wide: the uninstaller in the Windows folder.
        {"WindowsFolderNoRights", "C:\\WINDOWS\\", false, "", "", false, false, true, Start::StartAgainElevated},
        {"WindowsFolderOtherCase", "c:\\windows", false, "", "", false, false, true, Start::StartAgainElevated},
        {"WindowsFolderWithRights", "C:\\WINDOWS\\", true, Here, "C:\\Program Files\\Viewer\\", true, false, true,
         Start::RunHere},
        {"WindowsFolderStartedAgain", "C:\\WINDOWS\\", true, Here, "C:\\Program Files\\Viewer\\", false, true, true,
         Start::RunHere},
        // Machine-wide: started from elsewhere, the machine's entry names this folder.
        {"EntryPointsHere", "D:\\Copy\\", true, Here, "c:\\program files\\viewer", false, false, true,
         Start::StartAgainElevated},
        {"LocationPointsHere", "D:\\Copy\\", true, "", "C:\\Program Files\\Viewer", false, false, true,
         Start::StartAgainElevated},
        {"EntryWithoutLocation", "D:\\Copy\\", true, Here, "", false, false, true, Start::StartAgainElevated},
        {"EntryPointsHereWithRights", "D:\\Copy\\", true, Here, "C:\\Program Files\\Viewer\\", true, false, true,
         Start::RunHere},
        // Per-user: the uninstaller in the product folder, no machine entry
        // for it (or one for another copy of the product).
        {"PerUser", "C:\\Program Files\\Viewer\\", false, "", "", false, false, false, Start::RunHere},
        {"PerUserWithRights", "C:\\Program Files\\Viewer\\", false, "", "", true, false, false, Start::RunHere},
        {"EntryOfAnotherCopy", "C:\\Program Files\\Viewer\\", true, Elsewhere, "C:\\Program Files\\Viewer 2\\",
         false, false, false, Start::RunHere},
        {"EntryOfAParentFolder", "C:\\Program Files\\Viewer\\", true, "", "C:\\Program Files\\", false, false,
         false, Start::RunHere},
        // An entry of the same folder name without InstallLocation belongs
        // here only when its UninstallString names this folder.
        {"EntryWithoutLocationOfAnotherCopy", "C:\\Program Files\\Viewer\\", true, Elsewhere, "", false, false,
         false, Start::RunHere},
        {"EntryNamingNoFolder", "C:\\Program Files\\Viewer\\", true, "C:\\WINDOWS\\uninst.exe", "", false, false,
         false, Start::RunHere},
        {"EmptyEntry", "C:\\Program Files\\Viewer\\", true, "", "", false, false, false, Start::RunHere},
        {"EntryNamingAFolderBelow", "C:\\Program Files\\Viewer\\", true,
         "C:\\WINDOWS\\uninst.exe \"C:\\Program Files\\Viewer\\bin\"", "", false, false, false, Start::RunHere},
    };
    for (const Case& c : cases) {
        UninstallerSituation situation{c.OwnFolder,  "C:\\WINDOWS\\",   "C:\\Program Files\\Viewer\\",
                                       c.EntryFound, c.EntryCommand, c.EntryLocation,
                                       c.Rights,     c.Again};
        EXPECT_EQ(IsMachineWideInstall(situation), c.MachineWide) << c.Name;
        EXPECT_EQ(DecideUninstallerStart(situation), c.Expected) << c.Name;
    }
}

TEST(UninstallRights, SameFolderIgnoresLetterCaseAndOneFinalBackslash) {
    struct Case {
        const char* A;
        const char* B;
        bool Same;
    } cases[] = {
        {"C:\\WINDOWS\\", "c:\\windows", true},  {"C:\\WINDOWS", "C:\\WINDOWS\\", true},
        {"C:\\WINDOWS\\", "C:\\WINDOWS\\system32\\", false}, {"C:\\WIN", "C:\\WINDOWS", false},
        {"", "", false},  {"\\", "", false}, {"C:\\A\\\\", "C:\\A\\", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameFolder(c.A, c.B), c.Same) << c.A << " | " << c.B;
}

// The run started again reads the same folder and options, and the marker
// that keeps it from asking again.
TEST(UninstallRights, TheRunStartedAgainGetsTheSameArguments) {
    struct Case {
        const char* CommandLine;
        const char* ProgramDir;
        const char* Parameters;
    } cases[] = {
        {"\"C:\\WINDOWS\\uninst.exe\" \"C:\\Program Files\\V\\\"", "C:\\Program Files\\V\\",
         "\"C:\\Program Files\\V\" -elevated"},
        {"\"C:\\WINDOWS\\uninst.exe\" \"C:\\Program Files\\V\" -silent -noboxes -log \"C:\\My Logs\\u.txt\"",
         "C:\\Program Files\\V\\", "\"C:\\Program Files\\V\" \"-silent\" \"-noboxes\" \"-log\" \"C:\\My Logs\\u.txt\" -elevated"},
        {"uninst.exe", "C:\\Users\\u\\Viewer\\", "\"C:\\Users\\u\\Viewer\" -elevated"},
        {"uninst.exe D:\\", "D:\\", "\"D:\" -elevated"},
    };
    for (const Case& c : cases) {
        char parameters[1024];
        ASSERT_TRUE(ComposeElevatedParameters(parameters, sizeof parameters, c.CommandLine, c.ProgramDir));
        EXPECT_STREQ(parameters, c.Parameters);
        // As the run started again sees its command line.
        std::string again = std::string("\"C:\\WINDOWS\\uninst.exe\" ") + parameters;
        char first[MaxArgumentLength + 1];
        GetArgument(again.c_str(), 1, first);
        std::string folder = first;
        if (folder.back() != '\\') folder += '\\';
        EXPECT_EQ(folder, c.ProgramDir);
        unsigned count = CountArguments(again.c_str());
        EXPECT_TRUE(ArgumentIs(again.c_str(), count, StartedElevatedArgument));
        for (unsigned i = 2; i < count; ++i) {
            char was[MaxArgumentLength + 1];
            GetArgument(c.CommandLine, i, was);
            EXPECT_TRUE(ArgumentIs(again.c_str(), i, was)) << i;
        }
    }
    char small[16];
    EXPECT_FALSE(ComposeElevatedParameters(small, sizeof small, "u.exe \"C:\\Program Files\\V\"", "C:\\Program Files\\V\\"));
}

// The run started again with rights the caller lacks writes its transcript
// to a new file of the kit's own, never where the caller's "-log" pointed.
TEST(UninstallRights, TheRunStartedAgainWritesItsTranscriptOnlyToAFileOfItsOwn) {
    char parameters[1024];
    ASSERT_TRUE(ComposeElevatedParameters(parameters, sizeof parameters,
                                          "u.exe \"C:\\P\\V\" -silent -log \"C:\\Windows\\win.ini\" -noboxes", "C:\\P\\V\\",
                                          "uninstall-1f-2e.log"));
    EXPECT_STREQ(parameters, "\"C:\\P\\V\" \"-silent\" \"-log\" \"uninstall-1f-2e.log\" \"-noboxes\" -elevated");
    const struct {
        const char* Value;
        const char* Name;
    } cases[] = {
        {"uninstall-1f-2e.log", "uninstall-1f-2e.log"},
        {"C:\\Windows\\System32\\drivers\\etc\\u.LOG", "u.LOG"},  // only its name, in the kit's folder
        {"C:\\Windows\\win.ini", ""},
        {"x.journal", ""},
        {"..\\", ""},
        {"a.log:stream", ""},
        {"CON.log", ""},
        {".log", ""},
        {"C:\\", ""},
        {"", ""},
        {"a/b.log", ""},
        {"0123456789012345678901234567890123456789012345678901234567890.log", ""},
    };
    for (const auto& c : cases) {
        char name[65];
        ElevatedTranscriptName(c.Value, name);
        EXPECT_STREQ(name, c.Name) << c.Value;
    }
}

}  // namespace
