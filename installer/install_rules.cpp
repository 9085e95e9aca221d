/*
 * Each text is built in the caller's buffer: the opening copy starts it afresh and the appends
 * continue it, so the order of calls is the order of reading. Fixed pieces go through the
 * Windows-1252 calls to become UTF-8, while paths are appended as they come.
 */
#include "installer/install_rules.h"

#include "common/install_plan.h"
#include "common/paths.h"
#include "common/pending_restart.h"
#include "common/text_encoding.h"
#include "common/texts.h"

void ComposeProgressText(char (&text)[CopyTextCapacity], const char* source, const char* target) {
    CopyWindows1252(text, texts::CopyPrefix);
    AppendText(text, source);
    AppendText(text, "\r");
    AppendWindows1252(text, texts::CopyTo);
    AppendText(text, "\r");
    AppendText(text, target);
    AppendWindows1252(text, texts::CopyEllipsis);
}

void ComposeCopyErrorText(char (&text)[CopyTextCapacity], const char* source, const char* target, bool diskFull) {
    CopyWindows1252(text, texts::CopyError);
    AppendText(text, "\r\n");
    AppendText(text, source);
    AppendText(text, "\r\n");
    AppendWindows1252(text, texts::CopyTo);
    AppendText(text, "\r\n");
    AppendText(text, target);
    AppendWindows1252(text, texts::CopyErrorEnd);
    if (!diskFull) return;
    AppendText(text, "\r\n");
    AppendWindows1252(text, texts::CopyDiskFull);
}

// Goes by the two choices alone; the overload that takes CompletionFacts weighs what was really
// made.
void ComposeCompletionMessage(char (&text)[CompletionCapacity], bool desktopShortcuts, bool startProgram) {
    CopyWindows1252(text, texts::InstallDone);
    AppendWindows1252(text, desktopShortcuts ? texts::InstallDoneWithDesktop : texts::InstallDoneMenuOnly);
    if (startProgram) AppendWindows1252(text, texts::InstallDoneStarting);
}

bool MakesShortcuts(const InstallLog& log, bool perUserInstall) {
    PlannedShortcut first;
    // Room for one is enough, as only "any or none" matters. The desktop choice is passed as
    // false, so it cannot sway the answer.
    return ListShortcuts(log, {perUserInstall, false}, &first, 1) > 0;
}

void ComposeCompletionMessage(char* text, std::size_t capacity, const CompletionFacts& facts) {
    // One made is enough: with 1 of 3 made, the menu is still claimed and the sentence about
    // missing shortcuts follows.
    bool menu = facts.GroupMade > 0 || facts.GroupMeant == 0;
    bool desktop = facts.DesktopChoice && (facts.DesktopMade > 0 || facts.DesktopMeant == 0);
    CopyWindows1252(text, capacity, texts::InstallDone);
    if (menu) AppendWindows1252(text, capacity, desktop ? texts::InstallDoneWithDesktop : texts::InstallDoneMenuOnly);
    if (!menu && desktop) AppendWindows1252(text, capacity, texts::InstallDoneDesktopOnly);
    // Without the desktop choice the desktop counts are ignored, so 0 of 2 is no failure.
    bool desktopMissing = facts.DesktopChoice && facts.DesktopMade < facts.DesktopMeant;
    if (facts.GroupMade < facts.GroupMeant || desktopMissing) AppendWindows1252(text, capacity, texts::ShortcutsNotMade);
    if (facts.StartProgram) AppendWindows1252(text, capacity, texts::InstallDoneStarting);
    AppendWaitingFiles(text, capacity, facts.Waiting, facts.WaitingCount);
}
