/*
 * Checks the rules that classify files by name, compose the messages of an installation and decide
 * from a log whether shortcuts are made. The message tests let a function fill a caller's buffer
 * of fixed capacity and compare the whole text byte for byte, so wording, line breaks and UTF-8
 * encoding are all pinned. The other tests walk tables of inputs and expected answers. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/paths.h"
#include "installer/install_rules.h"
#include "log_of.h"

namespace {


// The letters exe count in either case and anywhere in the extension, so "a.exe2" and "a.myexe"
// are programs, but they must stand together, which rules out "a.e-x-e". The last dot decides:
// "a.b.exe" passes and "exe.txt" does not.
TEST(InstallRules, ProgramFilesByExtension) {
    struct Case {
        const char* FileName;
        bool Program;
    } cases[] = {
        {"editor.exe", true},   {"viewer.EXE", true},       {"tool.Exe", true},      {"a.exe2", true},
        {"a.myexe", true},      {"bin\\tool.exe", true},    {"a.b.exe", true},       {"readme.txt", false},
        {"exe", false},         {"exe.txt", false},         {"a.ex", false},         {"a.e-x-e", false},
        {"dir.exe\\file", false},  // the dot is followed by a backslash: no extension
        {"C:file.exe", true},   {"dir.exe\\", false},       {"x.exe:stream", false}, {".exe", true},
        {"a.", false},          {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsProgramFile(c.FileName), c.Program) << c.FileName;
}

TEST(InstallRules, ProgressTextUsesLoneCarriageReturns) {
    char text[CopyTextCapacity];
    ComposeProgressText(text, "D:\\cd\\a.exe", "C:\\P\\a.exe");
    EXPECT_EQ(std::string(text), "Copiar D:\\cd\\a.exe\r para \rC:\\P\\a.exe...");
}

TEST(InstallRules, ErrorTextUsesCrLfPairs) {
    char text[CopyTextCapacity];
    ComposeCopyErrorText(text, "D:\\cd\\a.exe", "C:\\P\\a.exe");
    EXPECT_EQ(std::string(text), "Erro ao copiar o ficheiro \r\nD:\\cd\\a.exe\r\n para \r\nC:\\P\\a.exe !");
    ComposeCopyErrorText(text, "D:\\cd\\a.exe", "C:\\P\\a.exe", true);
    EXPECT_EQ(std::string(text),
              "Erro ao copiar o ficheiro \r\nD:\\cd\\a.exe\r\n para \r\nC:\\P\\a.exe !\r\nO disco est\xC3\xA1 cheio.")
        << "a full disk named on a line of its own";
}

// Both paths have 355 characters, and each sum lists the pieces in the order they appear. The
// longest text, the error with the full-disk line, comes to 772 bytes, so CopyTextCapacity must be
// at least 773 to hold the terminating null too.
TEST(InstallRules, LongestPathsFitTheCopyTexts) {
    std::string source(355, 's'), target(355, 't');
    char text[CopyTextCapacity];
    ComposeCopyErrorText(text, source.c_str(), target.c_str());
    EXPECT_EQ(std::string(text).size(), 26 + 2 + 355 + 2 + 6 + 2 + 355 + 2u);
    ComposeCopyErrorText(text, source.c_str(), target.c_str(), true);
    // The last two terms are the extra CR LF and the 20 bytes of the disk sentence, whose accented
    // letter takes two bytes in UTF-8.
    EXPECT_EQ(std::string(text).size(), 26 + 2 + 355 + 2 + 6 + 2 + 355 + 2 + 2 + 20u);
    ComposeProgressText(text, source.c_str(), target.c_str());
    EXPECT_EQ(std::string(text).size(), 7 + 355 + 1 + 6 + 1 + 355 + 3u);
}

// The literal of the first sentence is split before "da." because a hex escape takes every hex
// digit that follows, and d and a are hex digits.
TEST(InstallRules, CompletionMessageForBothChoices) {
    // In UTF-8, as the programs compose every message.
    const std::string done = "A instala\xC3\xA7\xC3\xA3o est\xC3\xA1 conclu\xC3\xAD" "da.";
    const std::string desktop = " Foram criados uma entrada no menu Iniciar e um atalho no ambiente de trabalho.";
    const std::string menu = " Foi criada uma entrada no menu Iniciar.";
    const std::string start = " O programa ir\xC3\xA1 agora ser iniciado pela primeira vez.";
    struct Case {
        bool Desktop, Start;
        std::string Text;
    } cases[] = {
        {true, true, done + desktop + start},
        {true, false, done + desktop},
        {false, true, done + menu + start},
        {false, false, done + menu},
    };
    for (const Case& c : cases) {
        char text[CompletionCapacity];
        ComposeCompletionMessage(text, c.Desktop, c.Start);
        EXPECT_EQ(std::string(text), c.Text) << c.Desktop << c.Start;
    }
}

// A run that shows nothing starts COM only for a log that makes a shortcut.
TEST(InstallRules, ShortcutsForCaptionsAndThePerUserUninstaller) {
    struct Case {
        const char* Name;
        // Each pair holds a file name and then its tag or caption. Text that is not exactly a
        // known tag counts as a caption.
        std::vector<std::pair<std::string, std::string>> Entries;
        bool MachineWide;  // what MakesShortcuts answers machine-wide
        bool PerUser;      // and per user
    } cases[] = {
        {"no entries", {}, false, false},
        {"the log and the uninstaller", {{"Install.log", "NEIN!"}, {"uninst.exe", "DEINST!"}}, false, true},
        {"every other tag", {{"a.exe", "EXEC!"}, {"b.exe", "AUTOSTART!"}, {"c.dat", "NEINIFNOTEXIST!"}}, false, false},
        {"a caption on a document", {{"Install.log", "NEIN!"}, {"readme.txt", "Read me"}}, true, true},
        {"an empty caption", {{"a.dat", ""}}, true, true},
        {"a tag in lower case is a caption", {{"a.exe", "exec!"}}, true, true},
    };
    for (const Case& c : cases) {
        // The uninstaller's entry alone makes the two answers differ: DEINST! gives false here and
        // true in the per-user call below.
        EXPECT_EQ(MakesShortcuts(LogOf(c.Entries), false), c.MachineWide) << c.Name;
        EXPECT_EQ(MakesShortcuts(LogOf(c.Entries), true), c.PerUser) << c.Name;
    }
}

}  // namespace
