// The install run in its other settings: a user without write access to the
// machine-wide registry (per-user install), the Start-menu folder as the
// registry gives it on the NT family and outside it, and the destinations
// that cannot be installed into as they stand: an empty one, one under a
// missing folder, and the distribution folder itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "install_fixture.h"
#include "wine_fixture.h"

namespace {

using install::Entry;
using install::Product;

const char Distribution[] = "C:\\CD-ROM\\Sample Editor";
const char Folder[] = "Sample Editor";

std::string UninstallKey() {
    return std::string(install::UninstallKeyPrefix) + Folder;
}

// Wine reports the NT family unless the program is told otherwise.
void PretendWindows98() {
    bench::WriteRegString(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\setup.exe", "Version", "win98");
}

TEST(PerUserInstall, GoesUnderApplicationDataWithTheUninstallerBesideTheProduct) {
    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, install::CurrentVersionKey);
    const std::string& marker = install::MarkerBytes();
    Product product;
    product.Entries = {
        {"viewer.exe", "Visualizador", marker},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    install::MakeDistribution(Distribution, product);
    const std::string appData = bench::ReadRegString(HKEY_CURRENT_USER, "Volatile Environment", "APPDATA").value();
    const std::string targetDir = appData + "\\" + Folder + "\\";

    bench::Process setup = install::StartInstaller(Distribution);
    HWND welcome = install::WaitForWelcome(setup);
    EXPECT_EQ(bench::GetText(bench::ControlAt(welcome, 5)), appData + "\\" + Folder);
    bench::Click(bench::FindControl(welcome, "Button", "Pr\xF3ximo >"));
    install::InstallerRun run = install::WatchToEnd(setup);

    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.text, install::CompletionText(true, true));
    EXPECT_EQ(run.ExitCode, 0u);
    for (const Entry& entry : product.Entries) {
        install::ExpectInstalled(targetDir + entry.FileName, install::SourceBytes(product, entry));
    }
    EXPECT_FALSE(bench::FileExists(install::WindowsFolder() + "uninst.exe"));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, UninstallKey()));

    // The uninstaller is reached through the Start menu instead.
    const std::string groupDir = install::ProgramsFolder() + product.Group + "\\";
    EXPECT_EQ(install::NamesIn(groupDir), (std::vector<std::string>{"Uninstall.lnk", "Visualizador.lnk"}));
    install::ExpectShortcut(groupDir + "Uninstall.lnk", targetDir + "uninst.exe", targetDir);
    install::ExpectShortcut(groupDir + "Visualizador.lnk", targetDir + "viewer.exe", targetDir);
    const std::string desktop = install::DesktopFolder();
    EXPECT_EQ(install::NamesIn(desktop, "*.lnk"), std::vector<std::string>{"Visualizador.lnk"});
    install::ExpectShortcut(desktop + "Visualizador.lnk", targetDir + "viewer.exe", targetDir);

    install::WaitForMarkers();
    std::vector<install::Started> started = install::ReadMarkerLog();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(install::SamePath(started[0].Program, targetDir + "viewer.exe")) << started[0].Program;
    EXPECT_TRUE(install::SamePath(started[0].Folder, targetDir)) << started[0].Folder;
}

// On the NT family the group folder lies in the "Programs" registry value
// read as UTF-16 and taken as stored: an expandable string stays unexpanded,
// and data without a terminating NUL ends where the data ends.
TEST(NtInstall, TakesTheGroupFromTheProgramsValueAsStored) {
    const std::string programs = "C:\\Menu %USERNAME%";
    const std::wstring stored = L"C:\\Menu %USERNAME%";
    fixture::MakeFolder(programs);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, install::ShellFoldersKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"Programs", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(stored.data()),
                             static_cast<DWORD>(stored.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
    Product product;
    product.Entries = {{"editor.exe", "Sample Editor", install::MarkerBytes()}, install::LogEntry()};
    install::MakeDistribution(Distribution, product);
    const std::string targetDir = install::ProgramFilesFolder() + Folder + "\\";

    install::InstallerRun run = install::RunSilent(Distribution);

    EXPECT_EQ(run.Boxes.size(), 0u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.ExitCode, 0u);
    const std::string groupDir = programs + "\\" + product.Group + "\\";
    EXPECT_EQ(install::NamesIn(groupDir), std::vector<std::string>{"Sample Editor.lnk"});
    install::ExpectShortcut(groupDir + "Sample Editor.lnk", targetDir + "editor.exe", targetDir);
}

// Outside the NT family the group folder comes from the single-byte registry
// value, and every shortcut is written through the single-byte interface.
TEST(NonNtInstall, TakesTheGroupFromTheProgramsValueAndLinksEveryFile) {
    PretendWindows98();
    const std::string programs = "C:\\Menu Iniciar\\Programas do utilizador";
    fixture::MakeFolder(programs);
    bench::WriteRegString(HKEY_CURRENT_USER, install::ShellFoldersKey, "Programs", programs);
    const std::string& marker = install::MarkerBytes();
    Product product;
    product.Group = "Edi\xE7\xF5" "es de Exemplo";
    product.Entries = {
        {"editor.exe", "Sample Editor", marker},
        {"leia-me.txt", "Leia-me \xE0 parte", "Leia-me primeiro.\r\n"},
        {"first.exe", "EXEC!", marker},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        {"bin\\viewer.EXE", "Visualizador", marker},
        install::LogEntry(),
    };
    install::MakeDistribution(Distribution, product);
    const std::string targetDir = install::ProgramFilesFolder() + Folder + "\\";

    install::InstallerRun run = install::RunSilent(Distribution);

    EXPECT_EQ(run.Boxes.size(), 0u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.ExitCode, 0u);
    for (const Entry& entry : product.Entries) {
        if (entry.Label == "DEINST!") continue;
        install::ExpectInstalled(targetDir + entry.FileName, install::SourceBytes(product, entry));
    }
    install::ExpectInstalled(install::WindowsFolder() + "uninst.exe", install::ProgramBytes("uninst.exe"));
    install::ExpectUninstallEntry(Folder, "uninst.exe", targetDir);

    const std::string groupDir = programs + "\\" + product.Group + "\\";
    EXPECT_EQ(install::NamesIn(groupDir),
              (std::vector<std::string>{"Leia-me \xE0 parte.lnk", "Sample Editor.lnk", "Visualizador.lnk"}));
    install::ExpectShortcut(groupDir + "Sample Editor.lnk", targetDir + "editor.exe", targetDir);
    install::ExpectShortcut(groupDir + "Leia-me \xE0 parte.lnk", targetDir + "leia-me.txt", targetDir);
    install::ExpectShortcut(groupDir + "Visualizador.lnk", targetDir + "bin\\viewer.EXE", targetDir);
    const std::string desktop = install::DesktopFolder();
    EXPECT_EQ(install::NamesIn(desktop, "*.lnk"), (std::vector<std::string>{"Sample Editor.lnk", "Visualizador.lnk"}));
    install::ExpectShortcut(desktop + "Sample Editor.lnk", targetDir + "editor.exe", targetDir);
    install::ExpectShortcut(desktop + "Visualizador.lnk", targetDir + "bin\\viewer.EXE", targetDir);

    install::WaitForMarkers();
    std::vector<install::Started> started = install::ReadMarkerLog();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(install::SamePath(started[0].Program, targetDir + "first.exe")) << started[0].Program;
}

// The single-byte branch reads "Programs" through the registry layer, where a
// value of another type is a fatal error: the files are copied by then, no
// shortcut is made yet.
TEST(NonNtInstall, AProgramsValueOfAnotherTypeEndsTheRun) {
    PretendWindows98();
    bench::WriteRegDword(HKEY_CURRENT_USER, install::ShellFoldersKey, "Programs", 1);
    Product product;
    product.Entries = {{"editor.exe", "Sample Editor", install::MarkerBytes()}, install::LogEntry()};
    install::MakeDistribution(Distribution, product);
    const std::string targetDir = install::ProgramFilesFolder() + Folder + "\\";

    install::InstallerRun run = install::RunSilent(Distribution);

    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    const bench::MessageBoxInfo& box = run.Boxes[0].Info;
    EXPECT_EQ(box.caption, "Application Error");
    EXPECT_EQ(box.text, "Registry error: Ung\xFCltiger Datentyp f\xFCr 'Programs'");
    EXPECT_EQ(box.icon, bench::IconKind::Error);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(run.ExitCode, 1u);
    install::ExpectInstalled(targetDir + "editor.exe", install::MarkerBytes());
    EXPECT_EQ(install::NamesIn(install::DesktopFolder(), "*.lnk"), std::vector<std::string>{});
}

const char EmptyTargetText[] = "Por favor, indique a pasta de destino.";
const char EmptyTargetCaption[] = "A instala\xE7\xE3o n\xE3o pode ser efectuada!";

Product SmallProduct() {
    const std::string& marker = install::MarkerBytes();
    Product product;
    product.Entries = {
        {"editor.exe", "Sample Editor", marker},
        {"first.exe", "EXEC!", marker},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    return product;
}

// Nothing of the product anywhere: not relative to the installer's working
// folder, not at the root of its drive, not in the Windows folder, the
// registry, the Start menu or on the desktop; nothing opened or started.
void ExpectNothingInstalled(const Product& product, const std::string& workingDirectory,
                            const std::vector<std::string>& desktopBefore) {
    for (const Entry& entry : product.Entries) {
        EXPECT_FALSE(bench::FileExists("C:\\" + entry.FileName)) << entry.FileName;
        EXPECT_FALSE(bench::FileExists(workingDirectory + "\\" + entry.FileName)) << entry.FileName;
    }
    EXPECT_FALSE(bench::FileExists(install::WindowsFolder() + "uninst.exe"));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, UninstallKey()));
    EXPECT_FALSE(bench::FileExists(install::ProgramsFolder() + product.Group));
    EXPECT_EQ(install::NamesIn(install::DesktopFolder()), desktopBefore);
    install::WaitForMarkers();
    EXPECT_EQ(install::ReadMarkerLog().size(), 0u);
}

TEST(InstallDestination, AnEmptyDestinationIsRefusedUntilOneIsGiven) {
    const Product product = SmallProduct();
    install::MakeDistribution(Distribution, product);
    const std::string workingDirectory = "C:\\work";
    fixture::MakeFolder(workingDirectory);
    const std::vector<std::string> desktopBefore = install::NamesIn(install::DesktopFolder());

    bench::Process setup = install::StartInstaller(Distribution, {}, workingDirectory);
    HWND welcome = install::WaitForWelcome(setup);
    HWND targetField = bench::ControlAt(welcome, 5);
    HWND next = bench::FindControl(welcome, "Button", "Pr\xF3ximo >");
    bench::SetText(targetField, "");
    bench::Click(next);
    HWND box = bench::WaitForMessageBoxOf(setup.Id());
    bench::MessageBoxInfo refusal = bench::ReadMessageBox(box);
    EXPECT_EQ(refusal.text, EmptyTargetText);
    EXPECT_EQ(refusal.caption, EmptyTargetCaption);
    EXPECT_EQ(refusal.owner, welcome);
    EXPECT_EQ(refusal.icon, bench::IconKind::Information);
    EXPECT_EQ(refusal.buttons, std::vector<int>{IDOK});
    bench::PressButton(box, IDOK);
    EXPECT_TRUE(IsWindowVisible(welcome));
    EXPECT_TRUE(setup.IsRunning());
    ExpectNothingInstalled(product, workingDirectory, desktopBefore);

    // The same window then installs into the destination the user gives.
    const std::string targetDir = "C:\\Apps\\";
    fixture::MakeFolder(targetDir);
    bench::SetText(targetField, targetDir);
    bench::Click(next);
    install::InstallerRun run = install::WatchToEnd(setup);
    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.caption, install::CompletionCaption);
    EXPECT_EQ(run.ExitCode, 0u);
    for (const Entry& entry : product.Entries) {
        if (entry.Label == "DEINST!") continue;
        install::ExpectInstalled(targetDir + entry.FileName, install::SourceBytes(product, entry));
    }
    install::ExpectUninstallEntry(Folder, "uninst.exe", targetDir);
}

// Without Program Files and with the bare "C:\PROGRAMME\" as the product
// folder, the proposed destination is empty: a silent install refuses it too,
// and does not end as a success.
TEST(InstallDestination, ASilentInstallWithAnEmptyDestinationInstallsNothing) {
    bench::DeleteRegValue(HKEY_LOCAL_MACHINE, install::CurrentVersionKey, "ProgramFilesDir");
    Product product = SmallProduct();
    product.FolderLine = "C:\\PROGRAMME\\";
    install::MakeDistribution(Distribution, product);
    const std::vector<std::string> desktopBefore = install::NamesIn(install::DesktopFolder());

    install::InstallerRun run = install::RunSilent(Distribution);

    EXPECT_FALSE(run.WelcomeSeen);
    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.text, EmptyTargetText);
    EXPECT_EQ(run.Boxes[0].Info.caption, EmptyTargetCaption);
    EXPECT_NE(run.ExitCode, 0u);
    ExpectNothingInstalled(product, "C:\\", desktopBefore);
    EXPECT_EQ(install::RegValueCount(HKEY_LOCAL_MACHINE, std::string(install::UninstallKeyPrefix)), 0u);
}

// Every copy fails when the destination's parent folder is missing, as the
// product folder is made one level only; the run goes on all the same.
// A destination under a folder that does not exist: every missing level is
// made, and the install is whole.
TEST(InstallDestination, UnderAMissingFolderEveryLevelIsMade) {
    Product product;
    product.Entries = {
        {"editor.exe", "Sample Editor", install::MarkerBytes()},
        {"readme.txt", "Leia-me", "texto"},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    install::MakeDistribution(Distribution, product);

    install::InstallerRun run = install::RunInteractive(Distribution, true, false, "C:\\Tools\\Viewer");

    const std::string targetDir = "C:\\Tools\\Viewer\\";
    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.text, install::CompletionText(true, false));
    EXPECT_EQ(run.ExitCode, 0u);
    for (const Entry& entry : product.Entries) {
        if (entry.Label == "DEINST!") continue;
        install::ExpectInstalled(targetDir + entry.FileName, install::SourceBytes(product, entry));
    }
    install::ExpectUninstallEntry(Folder, "uninst.exe", targetDir);
    const std::string groupDir = install::ProgramsFolder() + product.Group + "\\";
    EXPECT_EQ(install::NamesIn(groupDir), (std::vector<std::string>{"Leia-me.lnk", "Sample Editor.lnk"}));
    install::ExpectShortcut(groupDir + "Sample Editor.lnk", targetDir + "editor.exe", targetDir);
    install::ExpectShortcut(install::DesktopFolder() + "Sample Editor.lnk", targetDir + "editor.exe", targetDir);
}

// A destination that is the distribution folder, however it is spelled:
// every copy would be its own source, so the files must come through whole.
TEST(InstallDestination, TheDistributionFolderItselfKeepsEveryFile) {
    Product product;
    product.Entries = {
        {"editor.exe", "Sample Editor", install::MarkerBytes()},
        {"data.bin", "NEIN!", install::PatternBytes(5000, 8)},
        {"sub\\notes.txt", "Notas", "notes in a sub-folder"},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    install::MakeDistribution(Distribution, product);
    const std::string setupBytes = install::ProgramBytes("setup.exe");

    std::vector<std::string> spellings = {
        Distribution,
        std::string(Distribution) + "\\",
        "c:\\cd-rom\\SAMPLE EDITOR",
    };
    // An 8.3 short name is no plain folder path: such a destination is asked
    // for again (the rule's own table test covers it).
    for (const std::string& target : spellings) {
        SCOPED_TRACE("destination " + target);
        install::InstallerRun run = install::RunInteractive(Distribution, false, false, target.c_str());
        ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
        EXPECT_EQ(run.Boxes[0].Info.caption, install::CompletionCaption);
        EXPECT_EQ(run.ExitCode, 0u);
        for (const Entry& entry : product.Entries) {
            install::ExpectInstalled(std::string(Distribution) + "\\" + entry.FileName,
                                     install::SourceBytes(product, entry));
        }
        install::ExpectInstalled(std::string(Distribution) + "\\setup.exe", setupBytes);
        const std::string targetDir = target.back() == '\\' ? target : target + "\\";
        install::ExpectShortcut(install::ProgramsFolder() + product.Group + "\\Sample Editor.lnk",
                                targetDir + "editor.exe", targetDir);
    }
}

}  // namespace
