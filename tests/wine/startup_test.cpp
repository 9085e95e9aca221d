// Both programs load Install.log at start-up: the installer from its own
// folder, the uninstaller from its first argument or its own folder. A log
// that cannot be used gives one message box and exit code 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "wine_fixture.h"

namespace {

// Runs copies of setup.exe and uninst.exe in folders the tests lay out, and judges each start by
// what appears on the screen and by the exit code. A usable log leads to a main window, which the
// test reads by control index and then closes. An unusable one has to lead to the box that
// ExpectDamagedBox checks. The cases share the Product folder and the log made by Good(), so a
// test that spoils one condition keeps the rest valid.
const char Product[] = "C:\\Program Files\\Sample Editor";

// The expected texts are Windows-1252 bytes, so \xE1 is a single byte. A hex escape takes in every
// hex digit after it; here a blank, another escape or an "o" ends it. A text with a letter from a
// to f straight after one needs the literal split.
const std::string SetupDamaged =
    "O ficheiro Install.log est\xE1 corrompido! A instala\xE7\xE3o n\xE3o pode ser efectuada!";
const std::string SetupCaption = "A instala\xE7\xE3o n\xE3o pode ser efectuada!";
const std::string UninstDamaged =
    "O ficheiro Install.log est\xE1 corrompido! A deinstala\xE7\xE3o n\xE3o pode ser efectuada!";
const std::string UninstCaption = "A deinstala\xE7\xE3o n\xE3o pode ser efectuada!";

std::string Good() {
    return fixture::GoodLog({{"editor.exe", "Sample Editor"}, {"uninst.exe", "DEINST!"}, {"Install.log", "NEIN!"}});
}

// The ASSERT keeps the lines below from reading an empty optional. It returns from this helper
// only, so a caller's loop still goes on to its next case.
void ExpectDamagedBox(const fixture::Outcome& outcome, const std::string& text, const std::string& caption) {
    ASSERT_TRUE(outcome.box.has_value()) << "no message box";
    EXPECT_EQ(outcome.box->text, text);
    EXPECT_EQ(outcome.box->caption, caption);
    EXPECT_EQ(outcome.box->buttons, std::vector<int>{IDOK});
    EXPECT_EQ(outcome.box->icon, bench::IconKind::Information);
    EXPECT_EQ(outcome.box->owner, nullptr);
    EXPECT_EQ(outcome.otherWindows, 0) << "a window besides the message box";
    EXPECT_EQ(outcome.exitCode, 0u);
}

TEST(InstallerStartup, LoadsTheLogBesideItself) {
    fixture::MakeFolder(Product);
    fixture::CopyProgram("setup.exe", Product);
    fixture::WriteFileBytes(std::string(Product) + "\\Install.log", Good());
    // A damaged log in the working folder must not matter.
    fixture::MakeFolder("C:\\elsewhere");
    fixture::WriteFileBytes("C:\\elsewhere\\Install.log", "damaged");

    // The path is quoted because the product folder has blanks in it. The second argument makes
    // the folder with the damaged log the working folder, so a lookup there would give the box
    // instead of the window.
    bench::Process setup = bench::Process::Start(std::string("\"") + Product + "\\setup.exe\"", "C:\\elsewhere");
    HWND window = bench::WaitForWindow("QuorClass", "QUORVEL Install");
    std::vector<bench::Control> controls = bench::ListControls(window);
    // Has to stop the test on a mismatch, since fixed positions in the list are read next.
    ASSERT_EQ(controls.size(), 13u);
    EXPECT_EQ(controls[3].text, std::string(Product) + "\\");                   // the source folder
    EXPECT_EQ(controls[5].text, "C:\\Program Files\\Sample Editor");           // the proposed destination
    bench::CloseAndLeave(setup, window);
    EXPECT_EQ(setup.ExitCode(), 0u);
}

TEST(InstallerStartup, RefusesAnUnusableLogWithOneMessage) {
    // Each log fails in its own way. "header" spells "veraendern" without the \xE4 byte and stops
    // after two lines. The trailing blank makes the count "1 " instead of "1". From C:\Program
    // Files\Sample Editor, the two "..\" steps climb to C:\, so the last case names
    // C:\Windows\evil.exe.
    struct Case {
        const char* Name;
        std::string Log;  // empty: no Install.log at all
    } cases[] = {
        {"missing", ""},
        {"header", "QUORVEL Kestrow 2.0 - Install.log\r\nNicht veraendern, nicht loeschen!\r\n"},
        {"count with a trailing blank",
         fixture::LogText({"QUORVEL Kestrow 2.0 - Install.log", "Nicht ver\xE4ndern, nicht l\xF6schen!", "P", "F", "G",
                           "", "1 ", "a.exe", "A"})},
        {"ends after the last label",
         "QUORVEL Kestrow 2.0 - Install.log\r\nNicht ver\xE4ndern, nicht l\xF6schen!\r\nP\r\nF\r\nG\r\n\r\n1\r\na.exe\r\nA\r\n"},
        {"more than 200 entries", fixture::LogText({"QUORVEL Kestrow 2.0 - Install.log",
                                                    "Nicht ver\xE4ndern, nicht l\xF6schen!", "P", "F", "G", "", "201"})},
        {"file outside the product folder", fixture::GoodLog({{"..\\..\\Windows\\evil.exe", "NEIN!"}})},
    };
    fixture::MakeFolder(Product);
    fixture::CopyProgram("setup.exe", Product);
    std::string log = std::string(Product) + "\\Install.log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears the log of the previous case, so that a case with an empty Log really finds none.
        // The result is not checked because the first pass has nothing to delete.
        DeleteFileA(log.c_str());
        if (!c.Log.empty()) fixture::WriteFileBytes(log, c.Log);
        fixture::Outcome outcome = fixture::RunUntilExit(std::string("\"") + Product + "\\setup.exe\"", {},
                                                         c.Log.empty() ? "setup-damaged-log" : nullptr);
        ExpectDamagedBox(outcome, SetupDamaged, SetupCaption);
    }
}

TEST(InstallerStartup, ALogHeldOpenForWritingCannotBeRead) {
    fixture::MakeFolder(Product);
    fixture::CopyProgram("setup.exe", Product);
    std::string log = std::string(Product) + "\\Install.log";
    fixture::WriteFileBytes(log, Good());
    // The bytes stay good and this handle shares reading, so the refusal comes from the other
    // side: on Windows, an open that does not itself share writing fails while a writer's handle
    // exists.
    HANDLE writer = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    fixture::Outcome outcome = fixture::RunUntilExit(std::string("\"") + Product + "\\setup.exe\"");
    // The handle must stay open until the installer has ended, or the log would become readable.
    CloseHandle(writer);
    ExpectDamagedBox(outcome, SetupDamaged, SetupCaption);
}

TEST(InstallerStartup, AWrongProgramFilesDirTypeEndsItBeforeAnyWindow) {
    // What is wrong is the value's type, a DWORD, as the expected text says. The log is good, so
    // it cannot be the cause.
    bench::WriteRegDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", 7);
    fixture::MakeFolder(Product);
    fixture::CopyProgram("setup.exe", Product);
    fixture::WriteFileBytes(std::string(Product) + "\\Install.log", Good());
    fixture::Outcome outcome = fixture::RunUntilExit(std::string("\"") + Product + "\\setup.exe\"");
    ASSERT_TRUE(outcome.box.has_value());
    EXPECT_EQ(outcome.box->caption, "Application Error");
    EXPECT_EQ(outcome.box->text, "Registry error: Ung\xFCltiger Datentyp f\xFCr 'ProgramFilesDir'");
    EXPECT_EQ(outcome.exitCode, 1u);
}

// The uninstaller lies in C:\Kit beside a damaged log, and the product folder
// holds a good one: which one it read shows in whether its window or the
// damaged-log box appears; the window's folder field shows ProgramDir.
TEST(UninstallerStartup, TakesItsFolderFromTheFirstArgument) {
    // Arguments holds the raw command-line text. Under the usual C runtime rules a backslash
    // before a quote escapes it, so the first case would end in a literal quote and the third
    // would swallow C:\Kit into the folder name. The unquoted case is cut to C:\Program, which
    // holds no log.
    struct Case {
        const char* Name;
        std::string Arguments;
        bool ReadsProduct;
    } cases[] = {
        {"quoted, with a blank and the trailing backslash", "\"C:\\Program Files\\Sample Editor\\\"", true},
        {"quoted, without the trailing backslash", "\"C:\\Program Files\\Sample Editor\"", true},
        {"further arguments are ignored", "\"C:\\Program Files\\Sample Editor\\\" C:\\Kit", true},
        {"empty quotes before it are skipped", "\"\" \"C:\\Program Files\\Sample Editor\\\"", true},
        {"unquoted, cut at the blank", "C:\\Program Files\\Sample Editor\\", false},
        {"no argument: its own folder", "", false},
        {"only empty quotes: its own folder", "\"\"", false},
    };
    fixture::MakeFolder(Product);
    fixture::WriteFileBytes(std::string(Product) + "\\Install.log", Good());
    fixture::MakeFolder("C:\\Kit");
    fixture::CopyProgram("uninst.exe", "C:\\Kit");
    fixture::WriteFileBytes("C:\\Kit\\Install.log", "QUORVEL Kestrow 2.0 - Install.log\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.ReadsProduct) {
            // The program's path has no blank and needs no quotes, so the quotes in the command
            // line are exactly those of the case.
            bench::Process uninst = bench::Process::Start("C:\\Kit\\uninst.exe " + c.Arguments);
            HWND window = bench::WaitForWindow("QuorClass", "QUORVEL Uninstall");
            // The backslash is expected at the end even where the argument came without one.
            EXPECT_EQ(bench::GetText(bench::ControlAt(window, 3)), std::string(Product) + "\\");
            bench::CloseAndLeave(uninst, window);
            EXPECT_EQ(uninst.ExitCode(), 0u);
        } else {
            ExpectDamagedBox(fixture::RunUntilExit("C:\\Kit\\uninst.exe " + c.Arguments), UninstDamaged,
                             UninstCaption);
        }
    }
}

TEST(UninstallerStartup, WithoutAnArgumentReadsItsOwnFolder) {
    fixture::MakeFolder(Product);
    fixture::CopyProgram("uninst.exe", Product);
    fixture::WriteFileBytes(std::string(Product) + "\\Install.log", Good());
    // Started from C:\, where the test puts no log, so the window shows that the program's own
    // folder was used and not the working folder.
    bench::Process uninst = bench::Process::Start(std::string("\"") + Product + "\\uninst.exe\"", "C:\\");
    HWND window = bench::WaitForWindow("QuorClass", "QUORVEL Uninstall");
    EXPECT_EQ(bench::GetText(bench::ControlAt(window, 3)), std::string(Product) + "\\");
    bench::CloseAndLeave(uninst, window);
    EXPECT_EQ(uninst.ExitCode(), 0u);
}

}  // namespace
