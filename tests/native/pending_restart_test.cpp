/*
 * Checks how files that cannot be deleted yet are left for the next restart, and what the user or
 * the calling program is told about it. The first tests cover the decisions: which failures wait,
 * which exit code results, and when a folder waits along with its content. The next ones edit a
 * list of pending operations held in memory, where a source path is followed by its target and an
 * empty target means deletion. The last group composes the closing messages and compares them with
 * the expected sentences, built from fixed texts converted to UTF-8. The functions under test get
 * plain values and buffers, so no registry or disk is touched.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "common/pending_restart.h"
#include "common/text_encoding.h"
#include "common/texts.h"
#include "installer/install_rules.h"

namespace {

TEST(PendingRestart, OnlyAFileARunningProgramKeepsWaits) {
    // Two things have to hold: the failure is a sharing violation or a denied access, and the path
    // is not a folder. The last two rows repeat the waiting failures with a folder to show that
    // the second condition decides.
    struct Case {
        DeleteFailure Failure;
        bool IsFolder;
        bool Waits;
    } cases[] = {
        {DeleteFailure::SharingViolation, false, true},
        {DeleteFailure::AccessDenied, false, true},  // runs from it, maps it
        {DeleteFailure::LinkOutside, false, false},  // what a link leads to is not the product's
        {DeleteFailure::Other, false, false},
        // A folder that has taken a listed file's name holds what is not the product's.
        {DeleteFailure::AccessDenied, true, false},
        {DeleteFailure::SharingViolation, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WaitsForRestart(c.Failure, c.IsFolder), c.Waits)
            << static_cast<int>(c.Failure) << " folder " << c.IsFolder;
    }
}

TEST(PendingRestart, OnlyASilentRunThatDidAllItCouldEndsWith3010) {
    // The code changes in one combination only: success, a silent run and something that waits.
    // Any other code goes through as it came, including a restart code that is already set when
    // nothing waits here.
    struct Case {
        unsigned Code;
        bool Silent;
        bool Waits;
        unsigned Expected;
    } cases[] = {
        {ExitSuccess, true, true, ExitRestartNeeded},
        {ExitSuccess, true, false, ExitSuccess},
        {ExitSuccess, false, true, ExitSuccess},  // the message told
        {ExitDoneWithFailures, true, true, ExitDoneWithFailures},  // a restart does not mend it
        {ExitFileInUse, true, true, ExitFileInUse},
        {ExitNothingDone, true, true, ExitNothingDone},
        {ExitRestartNeeded, true, false, ExitRestartNeeded},  // passed on from the run started elevated
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExitCodeWithRestart(c.Code, c.Silent, c.Waits), c.Expected)
            << c.Code << " silent " << c.Silent << " waits " << c.Waits;
    }
    // The number is pinned as well as the name, because 3010 is the code Windows installers use
    // for success with a restart required, and calling programs compare the number.
    EXPECT_EQ(ExitRestartNeeded, 3010u);
}

TEST(PendingRestart, AFolderWaitsOnlyWhenAllItHoldsWaits) {
    // Full paths, of files and of a folder. The rows below give only names, which have to be
    // joined with the folder before they are compared.
    const std::vector<const char*> waiting = {"C:\\P\\App\\lib.dll", "C:\\P\\App\\data", "C:\\P\\App\\data\\x.dat",
                                              "C:\\P\\Other.txt"};
    // An empty listing, or one with only the dot entries, proves nothing and counts as not
    // waiting. The row with folder C:\P\Ap and the name p\lib.dll would give a waiting path if the
    // two were joined without a backslash. In the last row x.dat does wait, but two folders
    // further down, so it does not count for C:\P.
    struct Case {
        const char* Name;
        const char* Folder;
        std::vector<const char*> Listing;
        bool Waits;
    } cases[] = {
        {"one file that waits", "C:\\P\\App", {".", "..", "lib.dll"}, true},
        {"trailing backslash", "C:\\P\\App\\", {".", "..", "lib.dll"}, true},
        {"letter case aside", "c:\\p\\app", {".", "..", "LIB.DLL"}, true},
        {"a folder that waits", "C:\\P\\App", {".", "..", "data", "lib.dll"}, true},
        {"a file that does not wait", "C:\\P\\App", {".", "..", "lib.dll", "notes.txt"}, false},
        {"nothing listed", "C:\\P\\App", {}, false},
        {"only dots", "C:\\P\\App", {".", ".."}, false},
        {"a name that waits in another folder", "C:\\P\\App", {".", "..", "Other.txt"}, false},
        {"a longer folder of the same start", "C:\\P\\Ap", {"p\\lib.dll"}, false},
        {"the file of the same name deeper", "C:\\P", {"x.dat"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HoldsOnlyWhatWaits(c.Folder, c.Listing.data(), c.Listing.size(), waiting.data(), waiting.size()),
                  c.Waits)
            << c.Name;
    }
}

// A registry value as the system reads it: texts, each ending with a zero,
// and one zero more.
std::u16string Value(const std::vector<std::u16string>& texts, bool endZero = true) {
    std::u16string value;
    for (const std::u16string& text : texts) {
        value += text;
        // An empty text adds just its zero. A deletion is therefore the source, its zero and one
        // more zero, and Value({}) is a single zero.
        value += u'\0';
    }
    if (endZero) value += u'\0';
    return value;
}

std::u16string Without(std::u16string value, const std::vector<std::u16string>& sources) {
    // Holds pointers into sources, which has to stay unchanged until the call below is done.
    std::vector<const char16_t*> list;
    for (const std::u16string& source : sources) list.push_back(source.c_str());
    // The value is edited in place and the new length comes back in characters; what lies beyond
    // it is left over and cut off by the resize.
    std::size_t length = WithoutPendingDeletions(&value[0], value.size(), list.data(), list.size());
    value.resize(length);
    return value;
}

TEST(PendingRestart, OnlyTheRunsOwnDeletionsAreTakenOut) {
    // The run's two own sources, the copied program and its folder. Neither may be matched as a
    // mere beginning of a longer path, which the rows ending in 2 and 10 check.
    const std::u16string copy = u"\\??\\C:\\Temp\\kestrow-1\\uninst.exe";
    const std::u16string folder = u"\\??\\C:\\Temp\\kestrow-1";
    const std::u16string other = u"\\??\\C:\\Windows\\other.dll";
    // A pair goes only if its source is exactly one of ours, letter case included, and its target
    // is empty. Pairs are taken as wholes: removing a source without its target would shift all
    // that follows, and another program's target would be read as a source. A pair cut off at the
    // end is kept as it is, and so are characters after the zero that ends the list.
    struct Case {
        const char* Name;
        std::u16string Before;
        std::u16string After;
    } cases[] = {
        {"both ours: nothing is left but the end", Value({copy, u"", folder, u""}), Value({})},
        {"another program's pair before and after stays",
         Value({other, u"", copy, u"", other, u"\\??\\C:\\Windows\\new.dll", folder, u""}),
         Value({other, u"", other, u"\\??\\C:\\Windows\\new.dll"})},
        {"a rename from our path is no deletion of ours", Value({copy, u"\\??\\C:\\x.exe"}),
         Value({copy, u"\\??\\C:\\x.exe"})},
        {"a path that only starts like ours", Value({copy + u"2", u"", u"\\??\\C:\\Temp\\kestrow-10", u""}),
         Value({copy + u"2", u"", u"\\??\\C:\\Temp\\kestrow-10", u""})},
        {"letter case differs: not exactly ours", Value({u"\\??\\c:\\temp\\kestrow-1", u""}),
         Value({u"\\??\\c:\\temp\\kestrow-1", u""})},
        {"the same deletion asked twice goes twice", Value({folder, u"", other, u"", folder, u""}),
         Value({other, u""})},
        {"without the last zero", Value({copy, u"", other, u""}, false), Value({other, u""}, false)},
        {"what follows the list's end stays", Value({copy, u""}) + u"tail", Value({}) + u"tail"},
        {"a source without its target is left", copy + u'\0', copy + u'\0'},
        {"a source without its zero is left", copy, copy},
        {"empty", u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Without(c.Before, {copy, folder}), c.After) << c.Name;
    }
}

TEST(PendingRestart, AValueOfZerosOnlyHoldsNoPair) {
    // The length is passed because the texts contain zeros; it leaves out the literal's own
    // terminator.
    EXPECT_TRUE(HoldsNoPair(u"\0\0", 2));
    EXPECT_TRUE(HoldsNoPair(u"", 0));
    // Begins with a zero but has a text after it, so a look at the first character alone would
    // wrongly call it empty.
    EXPECT_FALSE(HoldsNoPair(u"\0a\0\0", 4));
}

TEST(PendingRestart, TheSourceIsThePathAfterTheNtPrefix) {
    // The prefix takes 4 characters and the terminator one, so a path of 8 characters needs 13 of
    // these 16.
    char source[16];
    EXPECT_TRUE(PendingSourceOf("C:\\a b\\x", source, sizeof source));
    EXPECT_STREQ(source, "\\??\\C:\\a b\\x");
    // Exactly at the edge: a path of 7 characters needs 4 + 7 + 1 = 12 and is refused, one of 6
    // needs 11 and just fits.
    char small[11];
    EXPECT_FALSE(PendingSourceOf("C:\\abcd", small, sizeof small));
    EXPECT_TRUE(PendingSourceOf("C:\\abc", small, sizeof small));
    EXPECT_STREQ(small, "\\??\\C:\\abc");
}

// The fixed texts as the messages hold them: Windows-1252 bytes in the
// programs, UTF-8 once they join a composed message.
std::string Utf8Of(const std::string& windows1252) {
    // Has to hold the converted text, which is longer than the source: an accented letter is one
    // byte in Windows-1252 and two in UTF-8.
    char text[512];
    CopyWindows1252(text, windows1252.c_str());
    return text;
}

// The literal is split after \xED because the letters d and a are hexadecimal digits too and would
// be read as part of the escape.
const std::string Done = Utf8Of("A instala\xE7\xE3o est\xE1 conclu\xED" "da.");
// The sentences after the first begin with a space, so a message is made by joining them with
// nothing in between.
const std::string Both = Utf8Of(" Foram criados uma entrada no menu Iniciar e um atalho no ambiente de trabalho.");
const std::string MenuOnly = Utf8Of(" Foi criada uma entrada no menu Iniciar.");
const std::string DesktopOnly = Utf8Of(" Foi criado um atalho no ambiente de trabalho.");
const std::string NotMade = Utf8Of(" N\xE3o foi poss\xEDvel criar alguns atalhos.");
const std::string Start = Utf8Of(" O programa ir\xE1 agora ser iniciado pela primeira vez.");
const std::string WaitsOne = Utf8Of(
    "\r\n\r\nO ficheiro seguinte est\xE1 a ser utilizado por outro programa e ser\xE1 removido quando o computador "
    "for reiniciado:");
const std::string WaitsMany = Utf8Of(
    "\r\n\r\nOs ficheiros seguintes est\xE3o a ser utilizados por outros programas e ser\xE3o removidos quando o "
    "computador for reiniciado:");

// The message claims what was made: with everything made, the two choices'
// message exactly; else only what is there.
TEST(CompletionMessage, ClaimsOnlyTheShortcutsThatWereMade) {
    struct Case {
        const char* Name;
        // This Start hides the text of the same name only inside the struct; in the rows below,
        // Start is still the sentence.
        bool Desktop, Start;
        // Meant is how many shortcuts were to be made, Made how many were. A chosen kind is
        // claimed if at least one was made or none was meant, and the sentence about failures is
        // added when either kind falls short. With 2 of 2 in the group and 0 of 1 on the desktop,
        // the message names the menu only, then the failure.
        unsigned GroupMeant, GroupMade, DesktopMeant, DesktopMade;
        std::string Text;
    } cases[] = {
        {"all made", true, true, 2, 2, 1, 1, Done + Both + Start},
        {"all made, no desktop choice", false, false, 2, 2, 0, 0, Done + MenuOnly},
        {"nothing meant", true, false, 0, 0, 0, 0, Done + Both},
        {"no program for the desktop", true, false, 1, 1, 0, 0, Done + Both},
        {"the desktop shortcut not made", true, true, 2, 2, 1, 0, Done + MenuOnly + NotMade + Start},
        {"one of two desktop shortcuts made", true, false, 2, 2, 2, 1, Done + Both + NotMade},
        {"no group shortcut made", true, false, 2, 0, 1, 1, Done + DesktopOnly + NotMade},
        {"none made at all", true, true, 2, 0, 1, 0, Done + NotMade + Start},
        {"one of two group shortcuts made", false, false, 2, 1, 0, 0, Done + MenuOnly + NotMade},
        {"no desktop choice, the group not made", false, false, 1, 0, 0, 0, Done + NotMade},
    };
    for (const Case& c : cases) {
        // The waiting files are not set here, so the expected texts rely on a new CompletionFacts
        // having none.
        CompletionFacts facts;
        facts.DesktopChoice = c.Desktop;
        facts.StartProgram = c.Start;
        facts.GroupMeant = c.GroupMeant;
        facts.GroupMade = c.GroupMade;
        facts.DesktopMeant = c.DesktopMeant;
        facts.DesktopMade = c.DesktopMade;
        char text[FullCompletionCapacity];
        ComposeCompletionMessage(text, sizeof text, facts);
        EXPECT_EQ(std::string(text), c.Text) << c.Name;
    }
}

// With everything made and nothing waiting, the message is the one of the
// two choices, for each of them.
TEST(CompletionMessage, AllMadeIsTheTwoChoicesMessage) {
    for (bool desktop : {false, true}) {
        for (bool start : {false, true}) {
            char old[CompletionCapacity];
            // The shorter overload knows only the two choices. It serves as the reference that the
            // message built from facts must equal byte for byte.
            ComposeCompletionMessage(old, desktop, start);
            CompletionFacts facts;
            facts.DesktopChoice = desktop;
            facts.StartProgram = start;
            facts.GroupMeant = facts.GroupMade = 3;
            // Without the desktop choice nothing is meant there, so both counts are 0 and no
            // failure may be reported.
            facts.DesktopMeant = facts.DesktopMade = desktop ? 2 : 0;
            char text[FullCompletionCapacity];
            ComposeCompletionMessage(text, sizeof text, facts);
            EXPECT_STREQ(text, old) << desktop << start;
        }
    }
}

TEST(CompletionMessage, NamesEachFileThatWaits) {
    // The rows keep pointers into these two strings, so they have to outlive the table.
    const std::string a = "C:\\Program Files\\App\\lib.dll";
    const std::string b = "C:\\Program Files\\App\\old.exe";
    struct Case {
        const char* Name;
        std::vector<const char*> Waiting;
        // What comes after the sentences: nothing for no file, the singular heading for one, the
        // plural for two, then a line break and the path for each file.
        std::string Tail;
    } cases[] = {
        {"none", {}, ""},
        {"one", {a.c_str()}, WaitsOne + "\r\n" + a},
        {"two", {a.c_str(), b.c_str()}, WaitsMany + "\r\n" + a + "\r\n" + b},
    };
    for (const Case& c : cases) {
        CompletionFacts facts;
        facts.DesktopChoice = true;
        facts.GroupMeant = facts.GroupMade = 1;
        facts.DesktopMeant = facts.DesktopMade = 1;
        facts.Waiting = c.Waiting.data();
        facts.WaitingCount = c.Waiting.size();
        char text[FullCompletionCapacity];
        ComposeCompletionMessage(text, sizeof text, facts);
        EXPECT_EQ(std::string(text), Done + Both + c.Tail) << c.Name;

        char uninstall[FullCompletionCapacity];
        std::string done = Utf8Of(texts::UninstallDone);
        // AppendWaitingFiles writes behind the text already in the buffer, so the buffer must hold
        // a terminated text before the call.
        std::snprintf(uninstall, sizeof uninstall, "%s", done.c_str());
        AppendWaitingFiles(uninstall, sizeof uninstall, c.Waiting.data(), c.Waiting.size());
        // The same tail is expected as in the installer's message, so both programs word the list
        // alike.
        EXPECT_EQ(std::string(uninstall), done + c.Tail) << c.Name;
    }
}

// More files than the message holds: as many as fit, then "...", never
// past the buffer.
TEST(CompletionMessage, TooManyFilesEndWithAnEllipsis) {
    std::vector<std::string> paths;
    std::vector<const char*> waiting;
    // With at least 46 bytes to a path, forty of them need more than 1800 bytes, three times the
    // buffer.
    for (int i = 0; i < 40; ++i) paths.push_back("C:\\Program Files\\Some Product\\folder\\file" + std::to_string(i) + ".dll");
    // A second loop, because adding to paths can move its strings and leave earlier pointers
    // dangling.
    for (const std::string& path : paths) waiting.push_back(path.c_str());
    char text[600];
    std::snprintf(text, sizeof text, "%s", texts::UninstallDone);
    AppendWaitingFiles(text, sizeof text, waiting.data(), waiting.size());
    std::string message = text;
    EXPECT_LT(message.size(), sizeof text);
    // Five characters: the ellipsis stands on a line of its own, so room for it has to be kept
    // back while paths are added.
    EXPECT_EQ(message.substr(message.size() - 5), "\r\n...") << message;
    EXPECT_NE(message.find(paths[0]), std::string::npos);
    // Together with the check above this shows that the list is filled from the front and the last
    // files are the ones dropped.
    EXPECT_EQ(message.find(paths[39]), std::string::npos);
}

}  // namespace
