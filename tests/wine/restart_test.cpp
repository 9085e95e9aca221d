// What a run leaves for the next restart. A file that a running program maps
// passes the check for files in use (nobody holds it open without sharing)
// but cannot be deleted: the system is asked to delete it, and the folders
// it keeps, at the next restart; the transcript names each, the completion
// message names the file and a silent run ends with 3010. A run that leaves
// nothing for the restart leaves no such deletion behind either, not even
// for the uninstaller's temporary copy.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver.h"
#include "install_fixture.h"
#include "uninstall_fixture.h"
#include "wine_fixture.h"

namespace {

const char One[] = "C:\\CD-ROM\\Version 1";
const char Two[] = "C:\\CD-ROM\\Version 2";
const char Transcript[] = "C:\\Logs\\restart.txt";
const char EntryKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sample Editor";
const char SessionManagerKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

const std::string WaitsOne =
    "\r\n\r\nO ficheiro seguinte est\xE1 a ser utilizado por outro programa e ser\xE1 removido quando o computador "
    "for reiniciado:\r\n";

std::string TargetDir() {
    return install::ProgramFilesFolder() + "Sample Editor\\";
}

// Version 1 has a data file in a folder of its own, which version 2 no
// longer lists.
install::Product Version1() {
    install::Product product;
    product.Entries = {
        {"editor.exe", "Sample Editor", install::MarkerBytes()},
        {"data\\lib.dat", "NEIN!", install::PatternBytes(3000, 1)},
        {"docs\\manual.txt", "Manual", install::PatternBytes(2000, 2)},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),
    };
    return product;
}

install::Product Version2() {
    install::Product product = Version1();
    product.Entries.erase(product.Entries.begin() + 1);
    product.Entries[1].Content = install::PatternBytes(2500, 3);
    return product;
}

void InstallVersion1() {
    install::MakeDistribution(One, Version1());
    ASSERT_EQ(bench::Run("\"" + std::string(One) + "\\setup.exe\" -silent -noboxes"), 0u);
    ASSERT_TRUE(bench::FileExists(TargetDir() + "data\\lib.dat"));
}

// A file as a program that maps it holds it: a view of it stays, its
// handles are closed.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) throw bench::Error("cannot open " + path);
        HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        CloseHandle(file);
        if (mapping == nullptr) throw bench::Error("cannot map " + path);
        view_ = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        CloseHandle(mapping);
        if (view_ == nullptr) throw bench::Error("cannot map a view of " + path);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() { UnmapViewOfFile(view_); }

private:
    void* view_ = nullptr;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The deletions and renames waiting for the next restart, source and target
// as Windows records them ("\??\C:\..."), read in UTF-16.
Pairs PendingAtRestart() {
    Pairs pairs;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SessionManagerKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return pairs;
    DWORD type = 0;
    DWORD size = 0;
    std::vector<wchar_t> data;
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        data.resize(size / sizeof(wchar_t) + 2);
        RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size);
        data.resize(size / sizeof(wchar_t));
    }
    RegCloseKey(key);
    std::vector<std::string> texts;
    std::string text;
    for (wchar_t c : data) {
        if (c != 0) {
            text += static_cast<char>(c);  // the tests' paths are ASCII
            continue;
        }
        texts.push_back(text);
        text.clear();
    }
    for (size_t i = 0; i + 1 < texts.size() && !texts[i].empty(); i += 2) pairs.emplace_back(texts[i], texts[i + 1]);
    return pairs;
}

Pairs Deletions(const std::vector<std::string>& paths) {
    Pairs pairs;
    for (const std::string& path : paths) pairs.emplace_back("\\??\\" + path, "");
    return pairs;
}

std::string Describe(const Pairs& pairs) {
    std::string text;
    for (const auto& pair : pairs) text += "  " + pair.first + " -> \"" + pair.second + "\"\n";
    return text;
}

// Each expected part is in the transcript, in this order.
void ExpectInOrder(const std::string& transcript, const std::vector<std::string>& parts) {
    size_t at = 0;
    for (const std::string& part : parts) {
        size_t found = transcript.find(part, at);
        EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << part << "\n" << transcript;
        if (found != std::string::npos) at = found + part.size();
    }
}

// The uninstaller's temporary copy goes a moment after the uninstaller has
// ended, and takes its folder with it.
void WaitForTheUninstallerToGo(const std::string& uninstaller) {
    for (int i = 0; i < 200 && bench::FileExists(uninstaller); ++i) Sleep(50);
    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof temp, temp);
    for (int i = 0; i < 200 && !fixture::NamesIn(temp, "kestrow-*").empty(); ++i) Sleep(50);
}

std::string QuietUninstall() {
    std::optional<std::string> quiet = bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "QuietUninstallString");
    if (!quiet) throw bench::Error("no QuietUninstallString");
    return *quiet;
}

std::string ReadTranscript() {
    return fixture::ReadFileBytes(Transcript);
}

TEST(Restart, AMappedFileWaitsForTheRestartAfterTheQuietUninstall) {
    fixture::MakeFolder("C:\\Logs");
    InstallVersion1();
    const std::string mapped = TargetDir() + "data\\lib.dat";
    const std::string product = install::WithoutBackslash(TargetDir());
    const Pairs before = PendingAtRestart();
    MappedFile map(mapped);

    EXPECT_EQ(bench::Run(QuietUninstall() + " -log \"" + Transcript + "\""), 3010u) << ReadTranscript();
    WaitForTheUninstallerToGo(install::WindowsFolder() + "uninst.exe");

    // The product is gone but for the file and its folders, which go at the
    // restart, in that order, and nothing else waits.
    Pairs expected = before;
    for (const auto& pair : Deletions({mapped, product + "\\data", product})) expected.push_back(pair);
    EXPECT_EQ(PendingAtRestart(), expected) << Describe(PendingAtRestart());
    EXPECT_TRUE(bench::FileExists(mapped));
    EXPECT_FALSE(bench::FileExists(TargetDir() + "editor.exe"));
    EXPECT_FALSE(bench::FileExists(TargetDir() + "Install.log"));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey));
    EXPECT_EQ(fixture::NamesIn(TargetDir(), "*"), std::vector<std::string>{"data"});

    const std::string transcript = ReadTranscript();
    ExpectInOrder(transcript, {
        "scheduled for deletion at restart: " + mapped + "\r\n",
        "entry deleted: ",
        "folder kept: " + product + "\\data: it holds files in use, which go at the next restart\r\n",
        "scheduled for deletion at restart: " + product + "\\data\r\n",
        "folder kept: " + product + ": it holds files in use, which go at the next restart\r\n",
        "scheduled for deletion at restart: " + product + "\r\n",
        "waits for the next restart: " + mapped + "\r\n",
        "exit code 3010\r\n",
    });
    EXPECT_EQ(transcript.find("holds files the log does not list"), std::string::npos) << transcript;
    const std::string last = "result: 3010 success: a restart finishes the run\r\n";
    EXPECT_EQ(transcript.substr(transcript.size() - last.size()), last) << transcript;
}

// Per user, the uninstaller runs from the product folder, and its copy
// removes only a folder that holds nothing but the uninstaller: with a file
// in use in it, the uninstaller's own file and the folder wait for the
// restart too, after that file.
TEST(Restart, PerUserTheUninstallerAndItsFolderWaitWithTheFile) {
    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, uninstall::CurrentVersionKey);
    uninstall::Product product;
    product.Entries = {{"editor.exe", "Sample Editor"}, {"data\\lib.dat", "NEIN!"}, {"uninst.exe", "DEINST!"},
                       {"Install.log", "NEIN!"}};
    const uninstall::Installed installed = uninstall::InstallSilently(One, product, uninstall::AppDataFolder());
    const std::string folder = install::WithoutBackslash(installed.TargetDir);
    const std::string mapped = installed.TargetDir + "data\\lib.dat";
    const Pairs before = PendingAtRestart();
    std::optional<std::string> quiet = bench::ReadRegString(HKEY_CURRENT_USER, EntryKey, "QuietUninstallString");
    ASSERT_TRUE(quiet.has_value());
    MappedFile map(mapped);

    EXPECT_EQ(bench::Run(*quiet), 3010u);
    Pairs expected = before;
    for (const auto& pair : Deletions({mapped, folder + "\\data", installed.TargetDir + "uninst.exe", folder})) {
        expected.push_back(pair);
    }
    EXPECT_EQ(PendingAtRestart(), expected) << Describe(PendingAtRestart());
    EXPECT_FALSE(bench::RegKeyExists(HKEY_CURRENT_USER, EntryKey));
    EXPECT_FALSE(bench::FileExists(installed.TargetDir + "Install.log"));
    EXPECT_FALSE(bench::FileExists(installed.TargetDir + "editor.exe"));
}

TEST(Restart, TheInteractiveUninstallNamesTheFileThatWaits) {
    InstallVersion1();
    const std::string mapped = TargetDir() + "data\\lib.dat";
    MappedFile map(mapped);
    uninstall::Installed installed;
    installed.TargetDir = TargetDir();
    installed.UninstallKey = EntryKey;

    uninstall::UninstallerRun run = uninstall::UninstallThroughTheSystemList(installed);
    ASSERT_EQ(run.Boxes.size(), 2u) << uninstall::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[1].Info.caption, uninstall::DoneCaption);
    EXPECT_EQ(run.Boxes[1].Info.text, uninstall::DoneText + WaitsOne + mapped);
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey));
}

// An upgrade removes what the new version no longer lists: a dropped file a
// program maps goes at the restart, with its folder.
TEST(Restart, AnUpgradeLeavesADroppedFileAProgramMapsForTheRestart) {
    for (bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        fixture::MakeFolder("C:\\Logs");
        InstallVersion1();
        const std::string mapped = TargetDir() + "data\\lib.dat";
        const Pairs before = PendingAtRestart();
        install::MakeDistribution(Two, Version2());
        {
            MappedFile map(mapped);
            if (silent) {
                DeleteFileA(Transcript);
                std::string setup = "\"" + std::string(Two) + "\\setup.exe\" -silent -noboxes -log \"" + Transcript + "\"";
                EXPECT_EQ(bench::Run(setup), 3010u) << ReadTranscript();
                ExpectInOrder(ReadTranscript(), {
                    "scheduled for deletion at restart: " + mapped + "\r\n",
                    "scheduled for deletion at restart: " + TargetDir() + "data\r\n",
                    "waits for the next restart: " + mapped + "\r\n",
                    "result: 3010 ",
                });
            } else {
                install::InstallerRun run = install::RunInteractive(Two, true, false);
                ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
                EXPECT_EQ(run.Boxes[0].Info.caption, install::CompletionCaption);
                EXPECT_EQ(run.Boxes[0].Info.text, install::CompletionText(true, false) + WaitsOne + mapped);
                EXPECT_EQ(run.ExitCode, 0u);
            }
            Pairs expected = before;
            for (const auto& pair : Deletions({mapped, TargetDir() + "data"})) expected.push_back(pair);
            EXPECT_EQ(PendingAtRestart(), expected) << Describe(PendingAtRestart());
            install::ExpectInstalled(TargetDir() + "docs\\manual.txt", install::PatternBytes(2500, 3));
        }
        // The next case starts from nothing.
        ASSERT_EQ(bench::Run(QuietUninstall()), 0u);
        WaitForTheUninstallerToGo(install::WindowsFolder() + "uninst.exe");
        DeleteFileA(mapped.c_str());
        RemoveDirectoryA((TargetDir() + "data").c_str());
        RemoveDirectoryA(TargetDir().c_str());
    }
}

// The check before any change covers the files the upgrade drops: one held
// open stops a silent upgrade with 3 and nothing changed; interactive, the
// box names it, and the upgrade takes it once it is free.
TEST(Restart, AnUpgradeChecksTheFilesItDropsBeforeAnyChange) {
    InstallVersion1();
    install::MakeDistribution(Two, Version2());
    const std::string dropped = TargetDir() + "data\\lib.dat";
    const std::vector<std::string> before = uninstall::TreeOf(TargetDir());
    HANDLE held = CreateFileA(dropped.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    EXPECT_EQ(bench::Run("\"" + std::string(Two) + "\\setup.exe\" -silent -noboxes"), 3u);
    EXPECT_EQ(uninstall::TreeOf(TargetDir()), before);
    install::ExpectInstalled(TargetDir() + "docs\\manual.txt", install::PatternBytes(2000, 2));

    install::InstallerRun run = install::RunInteractive(Two, true, false, nullptr, [&](const install::SeenBox& box) {
        if (box.Info.caption == "Ficheiro em utiliza\xE7\xE3o") CloseHandle(held);
    });
    ASSERT_EQ(run.Boxes.size(), 2u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.text,
              "O ficheiro " + dropped + " est\xE1 a ser utilizado por outro programa. Feche esse programa e tente de novo.");
    EXPECT_EQ(run.Boxes[1].Info.text, install::CompletionText(true, false));
    EXPECT_FALSE(bench::FileExists(dropped));
    EXPECT_FALSE(fixture::IsFolder(TargetDir() + "data"));
    install::ExpectInstalled(TargetDir() + "docs\\manual.txt", install::PatternBytes(2500, 3));
}

// A run that leaves nothing for the restart leaves no deletion at restart:
// the uninstaller's temporary copy and its folder, which the uninstaller
// asks the system to delete in case the copy never ends, have gone, and so
// have the system's records of them.
TEST(Restart, ACleanUninstallLeavesNothingForTheRestart) {
    struct Case {
        const char* Name;
        bool PerUser;
    } cases[] = {{"machine-wide", false}, {"per user", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.PerUser) bench::DenyFullAccess(HKEY_LOCAL_MACHINE, uninstall::CurrentVersionKey);
        const Pairs before = PendingAtRestart();
        uninstall::Product product;
        product.Entries = {{"editor.exe", "Sample Editor"}, {"uninst.exe", "DEINST!"}, {"Install.log", "NEIN!"}};
        const std::string base = c.PerUser ? uninstall::AppDataFolder() : uninstall::ProgramFilesFolder();
        const uninstall::Installed installed = uninstall::InstallSilently(One, product, base);
        const std::string uninstaller =
            c.PerUser ? installed.TargetDir + "uninst.exe" : uninstall::WindowsFolder() + "uninst.exe";
        HKEY root = c.PerUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        std::optional<std::string> quiet = bench::ReadRegString(root, EntryKey, "QuietUninstallString");
        ASSERT_TRUE(quiet.has_value());

        EXPECT_EQ(bench::Run(*quiet), 0u);
        WaitForTheUninstallerToGo(uninstaller);
        EXPECT_FALSE(bench::FileExists(uninstaller));
        EXPECT_FALSE(fixture::IsFolder(installed.TargetDir));
        char temp[MAX_PATH] = "";
        GetTempPathA(sizeof temp, temp);
        EXPECT_EQ(fixture::NamesIn(temp, "kestrow-*"), std::vector<std::string>{}) << "the copy and its folder";
        EXPECT_EQ(PendingAtRestart(), before) << Describe(PendingAtRestart());
    }
}

// Where the uninstaller's copy cannot be made (no usable temporary folder),
// the uninstaller's own file waits for the restart instead: the quiet
// uninstall says so with 3010.
TEST(Restart, AnUninstallerWithoutItsCopyWaitsForTheRestart) {
    fixture::MakeFolder("C:\\Logs");
    uninstall::Product product;
    product.Entries = {{"editor.exe", "Sample Editor"}, {"uninst.exe", "DEINST!"}, {"Install.log", "NEIN!"}};
    const uninstall::Installed installed = uninstall::InstallSilently(One, product, uninstall::ProgramFilesFolder());
    const Pairs before = PendingAtRestart();
    const std::string uninstaller = uninstall::WindowsFolder() + "uninst.exe";
    // The uninstaller started next inherits this environment.
    ASSERT_TRUE(SetEnvironmentVariableA("TMP", "C:\\No Such Folder"));
    ASSERT_TRUE(SetEnvironmentVariableA("TEMP", "C:\\No Such Folder"));

    EXPECT_EQ(bench::Run(QuietUninstall() + " -log \"" + Transcript + "\""), 3010u) << ReadTranscript();
    Pairs expected = before;
    for (const auto& pair : Deletions({uninstaller})) expected.push_back(pair);
    EXPECT_EQ(PendingAtRestart(), expected) << Describe(PendingAtRestart());
    EXPECT_FALSE(fixture::IsFolder(installed.TargetDir));
    ExpectInOrder(ReadTranscript(), {"scheduled for deletion at restart: " + uninstaller + "\r\n",
                                     "waits for the next restart: " + uninstaller + "\r\n", "result: 3010 "});
}

// A product whose desktop shortcut cannot be made (the desktop folder is
// missing): the completion message does not claim it.
TEST(Restart, TheCompletionMessageClaimsOnlyTheShortcutsMade) {
    install::MakeDistribution(One, Version1());
    const std::string desktop = install::WithoutBackslash(install::DesktopFolder());
    ASSERT_TRUE(MoveFileA(desktop.c_str(), (desktop + ".real").c_str())) << GetLastError();

    install::InstallerRun run = install::RunInteractive(One, true, false);
    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.text, "A instala\xE7\xE3o est\xE1 conclu\xED" "da. Foi criada uma entrada no menu "
                                      "Iniciar. N\xE3o foi poss\xEDvel criar alguns atalhos.");
    EXPECT_FALSE(bench::FileExists(desktop + "\\Sample Editor.lnk"));
    install::ExpectShortcut(install::ProgramsFolder() + "Sample Editor\\Sample Editor.lnk", TargetDir() + "editor.exe",
                            TargetDir());
}

}  // namespace
