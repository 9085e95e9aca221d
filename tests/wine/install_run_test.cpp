// The install run end to end, in the machine-wide mode that Wine gives every
// program: products laid out in a distribution folder, the installer run
// interactively or with "-silent", then the files, the Uninstall entry, the
// shortcuts and the started programs read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver.h"
#include "install_fixture.h"
#include "wine_fixture.h"

namespace {

using install::Entry;
using install::Product;

// No trailing backslash here, so each use adds its own before a file name.
const char Distribution[] = "C:\\CD-ROM\\Sample Editor";
// Names both the folder under Program Files and the key under the uninstall prefix, so the file
// checks and the registry checks stay in step.
const char Folder[] = "Sample Editor";

// Ends with a backslash, so callers append relative names such as "bin\\viewer.EXE" directly.
// ProgramFilesFolder() has to end with one too, because Folder is joined to it without a
// separator.
std::string TargetDir() {
    return install::ProgramFilesFolder() + Folder + "\\";
}

std::string UninstallKey() {
    return std::string(install::UninstallKeyPrefix) + Folder;
}

// The progress window while the completion message is up.
void ExpectProgressWindow(HWND progress, const std::string& lastSource, const std::string& lastTarget) {
    fixture::ExpectProgressFrame(progress, "QUORVEL Install");

    // Positions are worked out from the client width, not the outer width, so the check does not
    // depend on how thick the window's frame is.
    RECT client;
    GetClientRect(progress, &client);
    const int W = client.right - client.left;
    const char* ms = "MS Sans Serif";
    // The framed text still shows the last file's copy: three parts joined
    // by lone carriage returns.
    const std::string copying = "Copiar " + lastSource + "\r para \r" + lastTarget + "...";
    // Both buttons hang on the right edge: "Cancelar" starts at W - 97 and is 89 wide, so it ends
    // 8 short of the edge, and the button before it ends at W - 105, again 8 short of its
    // neighbour. The heading starts at -1 and is W + 1 wide, so it ends exactly at W.
    install::ExpectControls(
        progress,
        {
            {"Static", "Instala\xE7\xE3o do programa em curso... Por favor, aguarde...", 0x40000001, 0, -1, -1,
             W + 1, 49, ms, 18, 700},
            {"Static", copying, 0x40000001, 0x00000200, 10, 70, W - 20, 200, ms, 8, 400},
            {"Static", "", 0x4000000B, 0x00020000, 0, 279, W, 2, nullptr, 0, 0},
            {"Static", "", 0x4000000B, 0x00020000, 0, 49, W, 2, nullptr, 0, 0},
            {"Button", "Pr\xF3ximo >", 0x48000000, 0, W - 194, 290, 89, 25, ms, 8, 400},
            {"Button", "Cancelar", 0x48000000, 0, W - 97, 290, 89, 25, ms, 8, 400},
        });
}

// One product that shows every kind of label at once.
Product EveryLabel() {
    // Programs with these bytes leave a record when they start, which ReadMarkerLog() returns.
    // Giving them to tagged and captioned entries alike means that a program started by mistake
    // shows up too.
    const std::string& marker = install::MarkerBytes();
    Product product;
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break, the "e" of "es" would be read as part of \xF5.
    product.Group = "Edi\xE7\xF5" "es de Exemplo";
    // The order carries meaning. first.exe stands before second.exe for the check of the opening
    // order, bin\viewer.EXE is the last caption with an EXE extension and so the program to start,
    // and the log comes last so that its copy is the one still shown in the progress window.
    product.Entries = {
        {"editor.exe", "Sample Editor", marker},
        {"leia-me.txt", "Leia-me", "Leia-me primeiro.\r\n"},
        {"manual.txt", "Instru\xE7\xF5" "es", install::PatternBytes(3000, 1)},
        {"notes.exe.txt", "Notas", "only the last dot counts"},          // extension .txt
        {"lib.exe\\data", "Dados", install::PatternBytes(100, 2)},        // no extension: the dot is in a folder
        {"plugin.exe2", "Plugin", install::PatternBytes(10, 3)},          // EXE within the extension
        {"tool.myexe", "Ferramenta", install::PatternBytes(10, 4)},
        {"runme.exe", "exec!", marker},                                   // a caption, not the tag
        {"blank.exe", "", marker},                                        // the empty caption
        {"first.exe", "EXEC!", marker},
        {"auto.exe", "AUTOSTART!", marker},
        {"second.exe", "EXEC!", marker},
        {"never.exe", "NEIN!", marker},
        {"maybe.exe", "NEINIFNOTEXIST!", marker},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        {"bin\\viewer.EXE", "Visualizador", marker},
        install::LogEntry(),
    };
    return product;
}

TEST(InstallRun, InteractiveInstallCopiesRegistersLinksOpensAndStarts) {
    const Product product = EveryLabel();
    install::MakeDistribution(Distribution, product);
    const std::string targetDir = TargetDir();
    const std::string desktop = install::DesktopFolder();
    // Taken before the run, because the desktop may already hold other items. The later check
    // expects exactly these names plus the new shortcuts.
    const std::vector<std::string> desktopBefore = install::NamesIn(desktop);

    // Filled in by the callback and compared with the message's owner after the run. By then only
    // the handle's value is used, not the window.
    HWND progress = nullptr;
    // Runs while a message box is still open, the only time the progress window can be examined
    // next to it. An ASSERT in here leaves just the callback, and the test body goes on.
    auto whileUp = [&](const install::SeenBox& box) {
        if (box.Info.caption != install::CompletionCaption) return;
        progress = bench::FindVisibleWindow("KestrowWndclass", nullptr);
        ASSERT_NE(progress, nullptr) << "no progress window while the completion message is up";
        EXPECT_EQ(bench::OwnerProcessId(progress), box.Info.processId);
        EXPECT_EQ(box.OtherWindows, std::vector<HWND>{progress}) << "the welcome window is not hidden";
        // FindWindowA finds hidden windows as well, so the welcome window is shown to exist still,
        // invisible, as the owner of the progress window.
        HWND welcome = FindWindowA("QuorClass", "QUORVEL Install");
        ASSERT_NE(welcome, nullptr);
        EXPECT_FALSE(IsWindowVisible(welcome));
        EXPECT_EQ(GetWindow(progress, GW_OWNER), welcome);
        ExpectProgressWindow(progress, std::string(Distribution) + "\\Install.log", targetDir + "Install.log");
        bench::SaveScreenshotAs("progress-window");
        // Every copy has closed both of its files, while the installer still runs.
        for (const Entry& entry : product.Entries) {
            // Windows keeps a running program's file open, so nothing can be expected of these.
            // The test goes by content and therefore passes over every marker program, started or
            // not.
            if (entry.Content == install::MarkerBytes()) continue;  // may be running
            EXPECT_TRUE(install::IsClosed(std::string(Distribution) + "\\" + entry.FileName)) << entry.FileName;
            // The uninstaller is placed in the Windows folder, so it has no copy here to look at.
            if (entry.Label != "DEINST!")
                EXPECT_TRUE(install::IsClosed(targetDir + entry.FileName)) << entry.FileName;
        }
    };
    install::InstallerRun run = install::RunInteractive(Distribution, true, true, nullptr, whileUp);

    // Has to be an ASSERT: front() on an empty vector is undefined behaviour.
    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    const bench::MessageBoxInfo& done = run.Boxes.front().Info;
    EXPECT_EQ(done.caption, install::CompletionCaption);
    EXPECT_EQ(done.text, install::CompletionText(true, true));
    EXPECT_EQ(done.owner, progress);
    EXPECT_EQ(done.icon, bench::IconKind::Information);
    EXPECT_EQ(done.buttons, std::vector<int>{IDOK});
    EXPECT_EQ(run.ExitCode, 0u);

    // Every file in its place; the uninstaller in the Windows folder only.
    for (const Entry& entry : product.Entries) {
        if (entry.Label == "DEINST!") continue;
        install::ExpectInstalled(targetDir + entry.FileName, install::SourceBytes(product, entry));
    }
    install::ExpectInstalled(install::WindowsFolder() + "uninst.exe", install::ProgramBytes("uninst.exe"));
    EXPECT_FALSE(bench::FileExists(targetDir + "uninst.exe"));
    install::ExpectUninstallEntry(Folder, "uninst.exe", targetDir);

    // A Start-menu shortcut for every caption, exec! and the empty one
    // included, and none for the tags; no Uninstall.lnk in this mode.
    const std::string groupDir = install::ProgramsFolder() + product.Group + "\\";
    std::vector<std::string> group;
    // Latest write time of all shortcuts, in the Start menu and on the desktop. Both loops raise
    // it, and it is then compared with the start of the first opened program.
    ULONGLONG lastLinkWritten = 0;
    for (const Entry& entry : product.Entries) {
        // The comparison is exact, case included, so "exec!" is not a tag here and gets its
        // shortcut like any other caption.
        bool tag = entry.Label == "DEINST!" || entry.Label == "EXEC!" || entry.Label == "AUTOSTART!" ||
                   entry.Label == "NEIN!" || entry.Label == "NEINIFNOTEXIST!";
        if (tag) continue;
        group.push_back(entry.Label + ".lnk");
        install::ExpectShortcut(groupDir + entry.Label + ".lnk", targetDir + entry.FileName, targetDir);
        // A missing shortcut leaves the maximum as it was.
        if (bench::FileExists(groupDir + entry.Label + ".lnk"))
            lastLinkWritten = std::max(lastLinkWritten, install::LastWritten(groupDir + entry.Label + ".lnk"));
    }
    // The lists are compared element by element, so order counts. In byte order ".lnk", from the
    // empty caption, comes first, and "exec!.lnk" comes after every name with a capital letter.
    std::sort(group.begin(), group.end());
    EXPECT_EQ(install::NamesIn(groupDir), group);

    // Desktop shortcuts for the captions whose extension holds EXE in any case.
    struct DesktopLink {
        std::string Label, FileName;
    };
    // first.exe, second.exe and uninst.exe have a matching extension too, but their labels are
    // tags and not captions, so they are left out.
    const std::vector<DesktopLink> onDesktop = {
        {"Sample Editor", "editor.exe"}, {"Plugin", "plugin.exe2"}, {"Ferramenta", "tool.myexe"},
        {"exec!", "runme.exe"},          {"", "blank.exe"},         {"Visualizador", "bin\\viewer.EXE"},
    };
    // Starting from the earlier names makes the comparison exact in both directions: a shortcut
    // too many fails it just as one too few does.
    std::vector<std::string> desktopNow = desktopBefore;
    for (const DesktopLink& link : onDesktop) {
        desktopNow.push_back(link.Label + ".lnk");
        install::ExpectShortcut(desktop + link.Label + ".lnk", targetDir + link.FileName, targetDir);
        if (bench::FileExists(desktop + link.Label + ".lnk"))
            lastLinkWritten = std::max(lastLinkWritten, install::LastWritten(desktop + link.Label + ".lnk"));
    }
    std::sort(desktopNow.begin(), desktopNow.end());
    EXPECT_EQ(install::NamesIn(desktop), desktopNow);

    // The two EXEC! files were opened in log order once every shortcut was
    // written and before the message came up, with no folder of their own
    // (so in the installer's); the last EXE caption was started after it, in
    // its own folder. All of them shown with SW_SHOW and without arguments.
    install::WaitForMarkers();
    // Read only after the wait, since the started programs run in processes of their own and may
    // still be writing when the installer has ended.
    std::vector<install::Started> started = install::ReadMarkerLog();
    // first.exe, second.exe and bin\viewer.EXE. A start of editor.exe, auto.exe, never.exe or
    // maybe.exe would raise the count, as they hold the same marker bytes.
    ASSERT_EQ(started.size(), 3u);
    EXPECT_TRUE(install::SamePath(started[0].Program, targetDir + "first.exe")) << started[0].Program;
    EXPECT_TRUE(install::SamePath(started[1].Program, targetDir + "second.exe")) << started[1].Program;
    // Equal times pass, because a shortcut and the program opened after it can fall on the same
    // clock value.
    EXPECT_LE(lastLinkWritten, started[0].Created);
    EXPECT_LT(started[1].Created, run.Boxes.front().Shown);
    EXPECT_TRUE(install::SamePath(started[0].Folder, "C:\\")) << started[0].Folder;
    EXPECT_TRUE(install::SamePath(started[2].Program, targetDir + "bin\\viewer.EXE")) << started[2].Program;
    EXPECT_TRUE(install::SamePath(started[2].Folder, targetDir + "bin")) << started[2].Folder;
    EXPECT_GT(started[2].Created, run.Boxes.front().Shown);
    for (const install::Started& start : started) {
        SCOPED_TRACE(start.CommandLine);
        EXPECT_EQ(start.ShowCommand, SW_SHOW);
        EXPECT_EQ(install::ArgumentsOf(start.CommandLine), "");
    }
}

TEST(InstallRun, SilentInstallCopiesByteForByteAndReportsAFailedCopy) {
    const std::string& marker = install::MarkerBytes();
    const std::string targetDir = TargetDir();
    // Only the entries are set. Everything else keeps the defaults of Product, which must lead to
    // the folder TargetDir() names.
    Product product;
    // The sizes lie at the edges of 2048-byte blocks: 0, 2048, 2049 and 5242887 bytes, the last
    // being 2560 blocks and 7 bytes over. The positions matter further down: replaced.txt is at
    // index 5, and the failing entry is inserted right behind it.
    product.Entries = {
        install::LogEntry(),
        {"empty.dat", "NEIN!", ""},
        {"block.dat", "NEIN!", install::PatternBytes(2048, 5)},
        {"block-and-one.dat", "NEIN!", install::PatternBytes(2049, 6)},
        {"big.dat", "NEIN!", install::PatternBytes(5 * 1024 * 1024 + 7, 7)},
        {"replaced.txt", "NEIN!", "new"},
        {"a\\b\\c.txt", "NEIN!", "every missing level of a\\b\\ is made"},
        {"d\\e.txt", "AUTOSTART!", "makes d\\"},
        {"d\\f\\g.txt", "NEINIFNOTEXIST!", "d\\ exists, so d\\f\\ is made"},
        {"bin\\tool.exe", "Ferramenta", marker},
        {"first.exe", "EXEC!", marker},
        {"second.exe", "EXEC!", marker},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        {"remove.exe", "DEINST!", install::PatternBytes(700, 9)},
    };
    install::MakeDistribution(Distribution, product);
    const std::string oldReplaced = "an older and much longer content that must be gone";
    // The old content is longer than the new "new", so a copy that wrote over it without cutting
    // the file short would leave a tail and fail the comparison.
    install::PutFile(targetDir + "replaced.txt", oldReplaced);

    install::InstallerRun run = install::RunSilent(Distribution);
    EXPECT_FALSE(run.WelcomeSeen);
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_TRUE(run.Boxes.empty()) << install::DescribeBoxes(run);
    for (const Entry& entry : product.Entries) {
        if (entry.Label == "DEINST!") continue;
        install::ExpectInstalled(targetDir + entry.FileName, install::SourceBytes(product, entry));
    }
    // Each uninstaller is placed and registered in turn: the last one stays registered.
    install::ExpectInstalled(install::WindowsFolder() + "uninst.exe", install::ProgramBytes("uninst.exe"));
    install::ExpectInstalled(install::WindowsFolder() + "remove.exe", install::PatternBytes(700, 9));
    install::ExpectUninstallEntry(Folder, "remove.exe", targetDir);

    // Both boxes count as checked: a desktop shortcut, but nothing is started.
    const std::string groupDir = install::ProgramsFolder() + product.Group + "\\";
    EXPECT_EQ(install::NamesIn(groupDir), std::vector<std::string>{"Ferramenta.lnk"});
    install::ExpectShortcut(groupDir + "Ferramenta.lnk", targetDir + "bin\\tool.exe", targetDir);
    install::ExpectShortcut(install::DesktopFolder() + "Ferramenta.lnk", targetDir + "bin\\tool.exe", targetDir);
    install::WaitForMarkers();
    std::vector<install::Started> started = install::ReadMarkerLog();
    // bin\tool.exe holds the marker as well, so a count of two also shows that the captioned
    // program was not started.
    ASSERT_EQ(started.size(), 2u);
    EXPECT_TRUE(install::SamePath(started[0].Program, targetDir + "first.exe")) << started[0].Program;
    EXPECT_TRUE(install::SamePath(started[1].Program, targetDir + "second.exe")) << started[1].Program;

    // A file missing from the distribution: its copy fails, reported while
    // the progress window (shown in silent mode too) tells which file was
    // being copied; the install stops there and puts back what it changed.
    Product broken = product;
    // Goes in behind replaced.txt, so that file has already been overwritten when this copy fails
    // and there is something to put back. The last field, false, makes the entry one that is
    // listed but not laid out.
    broken.Entries.insert(broken.Entries.begin() + 6, Entry{"missing.dat", "NEIN!", "", false});
    // Still replaced.txt, since the insertion came after index 5. The changed bytes tell a
    // restored file ("new") from one left as the failed run wrote it ("newer").
    broken.Entries[5].Content = "newer";
    install::MakeDistribution(Distribution, broken);
    const std::string source = std::string(Distribution) + "\\";
    bench::Process setup = install::StartInstaller(Distribution, "-silent");
    // Returns only when the installer has ended, so the callback may hold the local variables by
    // reference.
    install::InstallerRun failed = install::WatchToEnd(setup, [&](const install::SeenBox& box) {
        ASSERT_EQ(box.OtherWindows.size(), 1u);
        HWND progress = box.OtherWindows.front();
        EXPECT_EQ(bench::ClassName(progress), "KestrowWndclass");
        // A task-modal box without an owner disables the thread's other windows.
        EXPECT_FALSE(IsWindowEnabled(progress));
        // Control 1 is the framed text, second in the list of ExpectProgressWindow. Its parts are
        // joined by lone carriage returns, while the message box below uses full line ends.
        EXPECT_EQ(bench::GetText(bench::ControlAt(progress, 1)),
                  "Copiar " + source + "missing.dat\r para \r" + targetDir + "missing.dat...");
    });
    EXPECT_EQ(failed.ExitCode, 1u) << "a silent install with a failed copy must not pass for a success";
    ASSERT_EQ(failed.Boxes.size(), 1u) << install::DescribeBoxes(failed);
    const bench::MessageBoxInfo& box = failed.Boxes[0].Info;
    EXPECT_EQ(box.text, "Erro ao copiar o ficheiro \r\n" + source + "missing.dat\r\n para \r\n" + targetDir + "missing.dat !");
    EXPECT_EQ(box.caption, "Error") << "not the system's default caption";
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.icon, bench::IconKind::Information);
    EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
    // The first install, as it was: replaced.txt holds its bytes, not the newer ones.
    install::ExpectInstalled(targetDir + "replaced.txt", "new");
    EXPECT_FALSE(bench::FileExists(targetDir + "missing.dat"));
    EXPECT_FALSE(bench::FileExists(targetDir + "Install.journal"));
    EXPECT_FALSE(fixture::IsFolder(install::WindowsFolder() + "Kestrow")) << "the journal is gone, and its folder";
}

TEST(InstallRun, CompletionMessageDesktopLinksAndStartFollowTheCheckBoxes) {
    const std::string& marker = install::MarkerBytes();
    Product product;
    // Two captions have an EXE extension, so the rounds can show that the later one, viewer.EXE,
    // is the program started.
    product.Entries = {
        {"tool.exe", "Ferramenta", marker},
        {"viewer.EXE", "Visualizador", marker},
        {"readme.txt", "Leia-me", "texto"},
        install::LogEntry(),
    };
    install::MakeDistribution(Distribution, product);
    const std::string targetDir = TargetDir();
    const std::string desktop = install::DesktopFolder();
    const std::string groupDir = install::ProgramsFolder() + product.Group + "\\";

    struct Case {
        bool Desktop;
        bool Start;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("desktop ") + (c.Desktop ? "checked" : "unchecked") + ", start " +
                     (c.Start ? "checked" : "unchecked"));
        // Each round installs over the one before. Without this, the shortcuts of the second round
        // would still be there in the third, where none are expected.
        for (const std::string& link : install::NamesIn(desktop, "*.lnk")) DeleteFileA((desktop + link).c_str());
        // Starts of an earlier round would otherwise be counted again in this one.
        DeleteFileA(install::MarkerLog);

        install::InstallerRun run =
            install::RunInteractive(Distribution, c.Desktop, c.Start, nullptr, [](const install::SeenBox& box) {
                ASSERT_NE(box.Info.owner, nullptr);
                EXPECT_EQ(bench::ClassName(box.Info.owner), "KestrowWndclass");
            });

        ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
        EXPECT_EQ(run.Boxes[0].Info.caption, install::CompletionCaption);
        EXPECT_EQ(run.Boxes[0].Info.text, install::CompletionText(c.Desktop, c.Start));
        EXPECT_EQ(run.Boxes[0].Info.icon, bench::IconKind::Information);
        EXPECT_EQ(run.Boxes[0].Info.buttons, std::vector<int>{IDOK});
        EXPECT_EQ(run.ExitCode, 0u);

        // The same three names in all four rounds: the desktop check box has no effect on the
        // Start menu.
        EXPECT_EQ(install::NamesIn(groupDir),
                  (std::vector<std::string>{"Ferramenta.lnk", "Leia-me.lnk", "Visualizador.lnk"}));
        if (c.Desktop) {
            EXPECT_EQ(install::NamesIn(desktop, "*.lnk"),
                      (std::vector<std::string>{"Ferramenta.lnk", "Visualizador.lnk"}));
            install::ExpectShortcut(desktop + "Visualizador.lnk", targetDir + "viewer.EXE", targetDir);
        } else {
            EXPECT_EQ(install::NamesIn(desktop, "*.lnk"), std::vector<std::string>{});
        }

        // The last EXE caption is the program, whether or not it got a desktop shortcut.
        install::WaitForMarkers();
        // The wait comes first even when nothing should start, so a program started against the
        // unchecked box has time to leave its record.
        std::vector<install::Started> started = install::ReadMarkerLog();
        if (c.Start) {
            ASSERT_EQ(started.size(), 1u);
            EXPECT_TRUE(install::SamePath(started[0].Program, targetDir + "viewer.EXE")) << started[0].Program;
            // Here the program lies directly in the product folder, so that is its working folder.
            // In the first test it was bin.
            EXPECT_TRUE(install::SamePath(started[0].Folder, targetDir)) << started[0].Folder;
        } else {
            EXPECT_EQ(started.size(), 0u);
        }
    }
}

TEST(InstallRun, AnEmptyLogMakesOnlyTheProductAndGroupFolders) {
    // No entries at all, not even the log itself, which is why the product folder is expected to
    // be empty after the run.
    Product product;
    install::MakeDistribution(Distribution, product);
    const std::string targetDir = TargetDir();
    const std::string groupDir = install::ProgramsFolder() + product.Group + "\\";
    const std::vector<std::string> desktopBefore = install::NamesIn(install::DesktopFolder());

    install::InstallerRun run = install::RunInteractive(Distribution, true, true);

    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    // The text follows the two check boxes, not what was done: it is the same as for a full
    // install although there was nothing to link or start.
    EXPECT_EQ(run.Boxes[0].Info.text, install::CompletionText(true, true));
    EXPECT_EQ(run.ExitCode, 0u);
    // Asked separately, so that the empty list of names below stands for a folder that exists.
    EXPECT_TRUE(install::IsFolder(targetDir));
    EXPECT_EQ(install::NamesIn(targetDir), std::vector<std::string>{});
    EXPECT_TRUE(install::IsFolder(groupDir));
    EXPECT_EQ(install::NamesIn(groupDir), std::vector<std::string>{});
    EXPECT_EQ(install::NamesIn(install::DesktopFolder()), desktopBefore);
    // The log has no DEINST! entry, so no uninstaller was placed that the key could name.
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, UninstallKey()));
}

}  // namespace
