// Destinations, files and system folders around Windows' path limits: a
// folder of at most 247 characters, a file path of at most 259. Each is
// checked before anything is made; at the limit the product installs and
// uninstalls clean, one character past it nothing is made and the installer
// says which path passes which limit, interactive or silent.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver.h"
#include "install_fixture.h"
#include "wine_fixture.h"

namespace {

using install::Entry;
using install::Product;

const char Distribution[] = "C:\\CD-ROM\\Sample Editor";
const char Transcript[] = "C:\\Logs\\transcript.txt";
const char EntryKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sample Editor";
const char RefusedCaption[] = "A instala\xE7\xE3o n\xE3o pode ser efectuada!";

// A folder path of exactly `length` characters below C:\, in levels of at
// most 100 characters: "C:\<top>\aaa...\bbb...".
std::string FolderOfLength(const std::string& top, std::size_t length) {
    std::string path = "C:\\" + top;
    char fill = 'a';
    while (path.size() < length) {
        std::size_t level = std::min<std::size_t>(100, length - path.size() - 1);
        if (level == 0) {  // one character left: it lengthens the last level
            path += fill;
            break;
        }
        path += "\\" + std::string(level, fill++);
    }
    return path;
}

Product SmallProduct() {
    Product product;
    product.Entries = {
        {"editor.exe", "Sample Editor", install::MarkerBytes()},
        {"uninst.exe", "DEINST!", install::ProgramBytes("uninst.exe")},
        install::LogEntry(),  // "Install.log", 11 characters: the longest name
    };
    return product;
}

std::string ReadTranscript() {
    return bench::FileExists(Transcript) ? fixture::ReadFileBytes(Transcript) : std::string();
}

// What the box says, in the Windows-1252 bytes a box's text reads back as.
std::string TooLongText(const std::string& path, std::size_t length, bool folder) {
    return "O caminho\r\n" + path + "\r\n\xE9 demasiado longo: tem " + std::to_string(length) +
           " caracteres, e o Windows aceita no m\xE1ximo " + (folder ? "247 num caminho de pasta." :
                                                                    "259 num caminho de ficheiro (MAX_PATH).") +
           " Escolha uma pasta de destino mais curta.";
}

DWORD RunQuiet(const std::string& arguments) {
    bench::Process setup = install::StartInstaller(Distribution, "-silent -noboxes " + arguments);
    return setup.WaitForExitCode();
}

// The entry's quiet uninstall command as written, in UTF-16: a name outside
// the ANSI code page has no other form.
std::wstring QuietUninstallWide() {
    wchar_t value[2048] = L"";
    DWORD size = sizeof value - sizeof(wchar_t);
    std::wstring key(EntryKey, EntryKey + sizeof EntryKey - 1);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"QuietUninstallString", RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        throw bench::Error("no QuietUninstallString");
    }
    return value;
}

// Runs a command line given in UTF-16 to its end: its exit code.
DWORD RunWide(std::wstring commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, L"C:\\", &startup, &process)) {
        throw bench::Error("CreateProcessW failed");
    }
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

void ExpectNothingMade(const std::string& top) {
    EXPECT_FALSE(fixture::IsFolder("C:\\" + top)) << "no level of the destination is made";
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey));
    EXPECT_FALSE(fixture::IsFolder(install::WindowsFolder() + "Kestrow")) << "no journal";
    EXPECT_FALSE(fixture::IsFolder(install::ProgramsFolder() + "Sample Editor"));
}

// 247 characters, the longest folder Windows creates, and "Install.log" in
// it makes 259: installed, every shortcut leads to its file, and the
// uninstall takes it all. 248 is refused before any level is made.
TEST(LongPaths, ADestinationAtTheFolderLimitInstallsAndOnePastIsRefused) {
    fixture::MakeFolder("C:\\Logs");
    install::MakeDistribution(Distribution, SmallProduct());
    const std::string atLimit = FolderOfLength("Deep", 247);
    ASSERT_EQ(atLimit.size(), 247u);
    ASSERT_EQ(RunQuiet("-dir \"" + atLimit + "\" -log \"" + Transcript + "\""), 0u) << ReadTranscript();
    const std::string target = atLimit + "\\";
    install::ExpectInstalled(target + "Install.log", fixture::ReadFileBytes(std::string(Distribution) + "\\Install.log"));
    install::ExpectShortcut(install::ProgramsFolder() + "Sample Editor\\Sample Editor.lnk", target + "editor.exe",
                            target);
    std::string quiet = *bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "QuietUninstallString");
    EXPECT_EQ(bench::Run(quiet), 0u);
    EXPECT_FALSE(fixture::IsFolder(atLimit));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey));
    EXPECT_FALSE(fixture::IsFolder(install::ProgramsFolder() + "Sample Editor"));

    const std::string past = FolderOfLength("Deeper", 248);
    ASSERT_EQ(past.size(), 248u);
    EXPECT_EQ(RunQuiet("-dir \"" + past + "\" -log \"" + Transcript + "\""), 1u);
    ExpectNothingMade("Deeper");
    std::string transcript = ReadTranscript();
    EXPECT_NE(transcript.find("refused: a path is too long: " + past + "\r\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("248 characters, past the limit of a folder's path: 247"), std::string::npos)
        << transcript;
}

// A destination that leaves the folder room, but not a file deep in the
// tree: the file's whole path is named, with its length and MAX_PATH. One
// character shorter, the file installs and its shortcut leads to it.
TEST(LongPaths, AFileDeepInTheTreeIsCheckedAgainstMaxPath) {
    fixture::MakeFolder("C:\\Logs");
    Product product = SmallProduct();
    const std::string deepName = std::string(40, 's') + "\\" + std::string(50, 'n') + ".exe";  // 95 characters
    product.Entries.insert(product.Entries.begin(), Entry{deepName, "Deep Tool", install::MarkerBytes()});
    install::MakeDistribution(Distribution, product);

    const std::string past = FolderOfLength("Tree", 164);  // 164 + 1 + 95 = 260
    EXPECT_EQ(RunQuiet("-dir \"" + past + "\" -log \"" + Transcript + "\""), 1u);
    ExpectNothingMade("Tree");
    std::string transcript = ReadTranscript();
    EXPECT_NE(transcript.find("refused: a path is too long: " + past + "\\" + deepName + "\r\n"), std::string::npos)
        << transcript;
    EXPECT_NE(transcript.find("260 characters, past the limit of a file's path (MAX_PATH): 259"), std::string::npos)
        << transcript;

    const std::string fits = FolderOfLength("Tree", 163);
    ASSERT_EQ(RunQuiet("-dir \"" + fits + "\""), 0u);
    const std::string target = fits + "\\";
    install::ExpectInstalled(target + deepName, install::MarkerBytes());
    install::ExpectShortcut(install::ProgramsFolder() + "Sample Editor\\Deep Tool.lnk", target + deepName, target);
    std::string quiet = *bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "QuietUninstallString");
    EXPECT_EQ(bench::Run(quiet), 0u);
    EXPECT_FALSE(fixture::IsFolder(fits));
    EXPECT_TRUE(install::NamesIn(install::ProgramsFolder() + "Sample Editor").empty()) << "no shortcut kept";
}

// An install over an earlier one sets each file it replaces aside under its
// name and 12 characters more before it writes the new one: that name must
// fit too. A destination with room for the files but not for those names
// takes a first install, and refuses the second before it changes anything.
TEST(LongPaths, AnInstallOverAnEarlierOneNeedsRoomForTheSetAsideNames) {
    fixture::MakeFolder("C:\\Logs");
    install::MakeDistribution(Distribution, SmallProduct());
    const std::string dest = FolderOfLength("Again", 240);  // "Install.log": 252, set aside: 264
    ASSERT_EQ(RunQuiet("-dir \"" + dest + "\""), 0u);
    const std::string log = fixture::ReadFileBytes(dest + "\\Install.log");
    const std::string quiet = *bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "QuietUninstallString");

    EXPECT_EQ(RunQuiet("-dir \"" + dest + "\" -log \"" + Transcript + "\""), 1u);
    std::string transcript = ReadTranscript();
    EXPECT_NE(transcript.find("refused: a path is too long: " + dest + "\\Install.log.~kw"), std::string::npos)
        << transcript;
    EXPECT_NE(transcript.find("264 characters, past the limit of a file's path (MAX_PATH): 259"), std::string::npos)
        << transcript;
    install::ExpectInstalled(dest + "\\Install.log", log);
    install::ExpectInstalled(dest + "\\editor.exe", install::MarkerBytes());
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "QuietUninstallString"), quiet);
    EXPECT_TRUE(install::NamesIn(dest, "*.~kw*").empty()) << "nothing set aside";
    EXPECT_EQ(bench::Run(quiet), 0u);
    EXPECT_FALSE(fixture::IsFolder(dest));
}

// A folder where the new version has a file is set aside whole: what it
// holds then lies 12 characters deeper. A file that would pass MAX_PATH
// there (200 + "\\docs.~kw........\\" + 50 = 268) refuses the upgrade before
// anything changes, where the commit could not have deleted it.
TEST(LongPaths, AFolderSetAsideWholeNeedsRoomForWhatItHolds) {
    fixture::MakeFolder("C:\\Logs");
    const std::string dest = FolderOfLength("Shape", 200);
    const std::string deep = "docs\\" + std::string(50, 'n');
    Product first = SmallProduct();
    first.Entries.insert(first.Entries.begin(), {deep, "NEIN!", "deep in the folder"});
    install::MakeDistribution(Distribution, first);
    ASSERT_EQ(RunQuiet("-dir \"" + dest + "\""), 0u);
    const std::string quiet = *bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "QuietUninstallString");

    Product second = SmallProduct();
    second.Entries.insert(second.Entries.begin(), {"docs", "NEIN!", "docs as a file"});
    const char secondDistribution[] = "C:\\CD-ROM\\Sample Editor 2";
    install::MakeDistribution(secondDistribution, second);
    bench::Process setup =
        install::StartInstaller(secondDistribution, "-silent -noboxes -dir \"" + dest + "\" -log \"" + Transcript + "\"");
    EXPECT_EQ(setup.WaitForExitCode(), 1u);
    std::string transcript = ReadTranscript();
    EXPECT_NE(transcript.find("refused: a path is too long: " + dest + "\\docs.~kw"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("\\" + std::string(50, 'n')), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("268 characters, past the limit of a file's path (MAX_PATH): 259"), std::string::npos)
        << transcript;
    install::ExpectInstalled(dest + "\\" + deep, "deep in the folder");
    EXPECT_TRUE(install::NamesIn(dest, "*.~kw*").empty()) << "nothing set aside";
    EXPECT_EQ(bench::Run(quiet), 0u);
    EXPECT_FALSE(fixture::IsFolder(dest));
}

// Typed into the welcome window: one past the limit, and one longer than
// the field's old 255 characters, each refused whole with a box that names
// it; the window stays, nothing is made, and a destination that fits then
// installs.
TEST(LongPaths, ATypedDestinationTooLongIsNamedAndTheWindowStays) {
    install::MakeDistribution(Distribution, SmallProduct());
    bench::Process setup = install::StartInstaller(Distribution);
    HWND welcome = install::WaitForWelcome(setup);
    HWND targetField = bench::ControlAt(welcome, 5);
    HWND next = bench::FindControl(welcome, "Button", "Pr\xF3ximo >");
    for (std::size_t length : {248u, 300u}) {
        SCOPED_TRACE(length);
        const std::string typed = FolderOfLength("Typed", length);
        ASSERT_EQ(typed.size(), length);
        bench::SetText(targetField, typed);
        ASSERT_EQ(bench::GetText(targetField), typed) << "the field holds the whole text";
        bench::Click(next);
        HWND box = bench::WaitForMessageBoxOf(setup.Id());
        bench::MessageBoxInfo refusal = bench::ReadMessageBox(box);
        EXPECT_EQ(refusal.caption, RefusedCaption);
        EXPECT_EQ(refusal.text, TooLongText(typed, length, true));
        EXPECT_EQ(refusal.owner, welcome);
        bench::PressButton(box, IDOK);
        EXPECT_TRUE(IsWindowVisible(welcome));
        EXPECT_TRUE(setup.IsRunning());
        ExpectNothingMade("Typed");
    }
    const std::string fits = FolderOfLength("Typed", 247);
    bench::SetText(targetField, fits);
    bench::Click(next);
    install::InstallerRun run = install::WatchToEnd(setup);
    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.caption, install::CompletionCaption);
    install::ExpectInstalled(fits + "\\editor.exe", install::MarkerBytes());
}

// Lengths are what Windows counts, UTF-16 units: a destination of 247
// characters of which most take two or three bytes in UTF-8 installs, one of
// 248 is refused. Typed in UTF-16, read back in UTF-16.
TEST(LongPaths, MultibyteNamesCountAsWindowsCountsThem) {
    install::MakeDistribution(Distribution, SmallProduct());
    for (const wchar_t* letter : {L"\x00E9", L"\x5F20"}) {
        SCOPED_TRACE(static_cast<unsigned>(letter[0]));
        for (std::size_t length : {248u, 247u}) {
            std::wstring folder = L"C:\\Wide";
            // Levels of 50: Linux takes at most 255 bytes of UTF-8 in a name.
            while (folder.size() < length) folder += folder.size() % 50 == 0 ? L"\\" : letter;
            if (folder.back() == L'\\') folder.back() = letter[0];
            ASSERT_EQ(folder.size(), length);
            bench::Process setup = install::StartInstaller(Distribution);
            HWND welcome = install::WaitForWelcome(setup);
            HWND targetField = bench::ControlAt(welcome, 5);
            SendMessageW(targetField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
            bench::Click(bench::FindControl(welcome, "Button", "Pr\xF3ximo >"));
            HWND box = bench::WaitForMessageBoxOf(setup.Id());
            bench::MessageBoxInfo shown = bench::ReadMessageBox(box);
            bench::PressButton(box, IDOK);
            std::wstring file = folder + L"\\Install.log";
            if (length == 248) {
                EXPECT_NE(shown.text.find("tem 248 caracteres"), std::string::npos) << shown.text;
                std::wstring top = folder.substr(0, folder.find(L'\\', 3));
                EXPECT_EQ(GetFileAttributesW(top.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing made";
                bench::Click(bench::FindControl(welcome, "Button", "Cancelar"));
                HWND question = bench::WaitForMessageBoxOf(setup.Id());
                bench::PressButton(question, IDYES);
                setup.WaitForExitCode();
            } else {
                EXPECT_EQ(shown.caption, install::CompletionCaption) << shown.text;
                setup.WaitForExitCode();
                EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
                EXPECT_EQ(RunWide(QuietUninstallWide()), 0u);
                EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
            }
        }
    }
}

// A ProgramFilesDir too long to propose the product folder under is named
// as such, never as a damaged Install.log: a silent run without "-dir" ends
// with 1 and makes nothing; with "-dir" it installs there; the window says
// so, proposes nothing, and installs into a folder typed.
TEST(LongPaths, AProgramFilesDirThatLeavesNoRoomIsNamed) {
    fixture::MakeFolder("C:\\Logs");
    install::MakeDistribution(Distribution, SmallProduct());
    const std::string longBase = FolderOfLength("Base", 250);
    bench::WriteRegString(HKEY_LOCAL_MACHINE, install::CurrentVersionKey, "ProgramFilesDir", longBase);

    EXPECT_EQ(RunQuiet("-log \"" + std::string(Transcript) + "\""), 1u);
    ExpectNothingMade("Base");
    std::string transcript = ReadTranscript();
    EXPECT_NE(transcript.find("the system's folder ProgramFilesDir leaves no room for the product folder: " + longBase +
                              "\\\r\n"),
              std::string::npos)
        << transcript;
    EXPECT_NE(transcript.find("the proposed destination would be 264 characters long"), std::string::npos)
        << transcript;
    EXPECT_EQ(transcript.find("Install.log refused"), std::string::npos) << transcript;

    EXPECT_EQ(RunQuiet("-dir \"C:\\Given\\Sample Editor\""), 0u);
    install::ExpectInstalled("C:\\Given\\Sample Editor\\editor.exe", install::MarkerBytes());
    bench::Run(*bench::ReadRegString(HKEY_LOCAL_MACHINE, EntryKey, "QuietUninstallString"));

    bench::Process setup = install::StartInstaller(Distribution);
    HWND box = bench::WaitForMessageBoxOf(setup.Id());
    bench::MessageBoxInfo said = bench::ReadMessageBox(box);
    EXPECT_EQ(said.caption, RefusedCaption);
    EXPECT_EQ(said.text, "A pasta de programas indicada pelo Windows (ProgramFilesDir) n\xE3o deixa espa\xE7o para a pasta "
                         "do programa.\r\n" + longBase + "\\\r\nA pasta de destino proposta teria 264 caracteres, e o "
                         "Windows aceita no m\xE1ximo 247 num caminho de pasta. Escolha uma pasta de destino mais curta.");
    bench::PressButton(box, IDOK);
    HWND welcome = install::WaitForWelcome(setup);
    HWND targetField = bench::ControlAt(welcome, 5);
    EXPECT_EQ(bench::GetText(targetField), "");
    bench::SetText(targetField, "C:\\Typed\\Sample Editor");
    bench::Click(bench::FindControl(welcome, "Button", "Pr\xF3ximo >"));
    install::InstallerRun run = install::WatchToEnd(setup);
    ASSERT_EQ(run.Boxes.size(), 1u) << install::DescribeBoxes(run);
    EXPECT_EQ(run.Boxes[0].Info.caption, install::CompletionCaption);
    install::ExpectInstalled("C:\\Typed\\Sample Editor\\editor.exe", install::MarkerBytes());
}

// A ProgramFilesDir that can be proposed under, but whose product folder
// would pass the folder limit: "Próximo >" names the path and blames the
// system's folder.
TEST(LongPaths, AProposedDestinationPastTheLimitBlamesProgramFilesDir) {
    install::MakeDistribution(Distribution, SmallProduct());
    const std::string base = FolderOfLength("Base", 240);  // + "\Sample Editor": 254
    bench::WriteRegString(HKEY_LOCAL_MACHINE, install::CurrentVersionKey, "ProgramFilesDir", base);
    bench::Process setup = install::StartInstaller(Distribution);
    HWND welcome = install::WaitForWelcome(setup);
    const std::string proposed = base + "\\Sample Editor";
    EXPECT_EQ(bench::GetText(bench::ControlAt(welcome, 5)), proposed);
    bench::Click(bench::FindControl(welcome, "Button", "Pr\xF3ximo >"));
    HWND box = bench::WaitForMessageBoxOf(setup.Id());
    bench::MessageBoxInfo said = bench::ReadMessageBox(box);
    EXPECT_EQ(said.text, "A pasta de programas indicada pelo Windows (ProgramFilesDir) n\xE3o deixa espa\xE7o para a pasta "
                         "do programa.\r\n\r\n" + TooLongText(proposed, 254, true));
    bench::PressButton(box, IDOK);
    EXPECT_TRUE(IsWindowVisible(welcome));
    ExpectNothingMade("Base");
    bench::Click(bench::FindControl(welcome, "Button", "Cancelar"));
    bench::PressButton(bench::WaitForMessageBoxOf(setup.Id()), IDYES);
    setup.WaitForExitCode();

    EXPECT_EQ(RunQuiet(""), 1u);
    ExpectNothingMade("Base");
}

// Whatever makes an install fail after it made folders (here the journal's
// folder cannot be made), every folder it made goes with the rollback, so
// that "Nada foi alterado." is true.
TEST(LongPaths, AFailedInstallRemovesTheFoldersItMade) {
    install::MakeDistribution(Distribution, SmallProduct());
    fixture::WriteFileBytes(install::WindowsFolder() + "Kestrow", "a file where the journal's folder goes");
    install::InstallerRun run = install::RunInteractive(Distribution, false, false, "C:\\Made\\Level\\Sample Editor");
    ASSERT_FALSE(run.Boxes.empty());
    EXPECT_EQ(run.Boxes.back().Info.text, "A instala\xE7\xE3o falhou. Nada foi alterado.") << install::DescribeBoxes(run);
    EXPECT_FALSE(fixture::IsFolder("C:\\Made"));
    EXPECT_FALSE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey));

    EXPECT_EQ(RunQuiet("-dir \"C:\\Made\\Level\\Sample Editor\""), 1u);
    EXPECT_FALSE(fixture::IsFolder("C:\\Made"));
}

}  // namespace
