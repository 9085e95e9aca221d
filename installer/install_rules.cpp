#include "installer/install_rules.h"

#include "common/install_plan.h"
#include "common/paths.h"
#include "common/pending_restart.h"
#include "common/texts.h"

void ComposeProgressText(char (&text)[CopyTextCapacity], const char* source, const char* target) {
    CopyText(text, texts::CopyPrefix);
    AppendText(text, source);
    AppendText(text, "\r");
    AppendText(text, texts::CopyTo);
    AppendText(text, "\r");
    AppendText(text, target);
    AppendText(text, texts::CopyEllipsis);
}

void ComposeCopyErrorText(char (&text)[CopyTextCapacity], const char* source, const char* target) {
    CopyText(text, texts::CopyError);
    AppendText(text, "\r\n");
    AppendText(text, source);
    AppendText(text, "\r\n");
    AppendText(text, texts::CopyTo);
    AppendText(text, "\r\n");
    AppendText(text, target);
    AppendText(text, texts::CopyErrorEnd);
}

void ComposeCompletionMessage(char (&text)[CompletionCapacity], bool desktopShortcuts, bool startProgram) {
    CopyText(text, texts::InstallDone);
    AppendText(text, desktopShortcuts ? texts::InstallDoneWithDesktop : texts::InstallDoneMenuOnly);
    if (startProgram) AppendText(text, texts::InstallDoneStarting);
}

bool MakesShortcuts(const InstallLog& log, bool perUserInstall) {
    PlannedShortcut first;
    return ListShortcuts(log, {perUserInstall, false}, &first, 1) > 0;
}

void ComposeCompletionMessage(char* text, std::size_t capacity, const CompletionFacts& facts) {
    bool menu = facts.GroupMade > 0 || facts.GroupMeant == 0;
    bool desktop = facts.DesktopChoice && (facts.DesktopMade > 0 || facts.DesktopMeant == 0);
    CopyText(text, capacity, texts::InstallDone);
    if (menu) AppendText(text, capacity, desktop ? texts::InstallDoneWithDesktop : texts::InstallDoneMenuOnly);
    if (!menu && desktop) AppendText(text, capacity, texts::InstallDoneDesktopOnly);
    bool desktopMissing = facts.DesktopChoice && facts.DesktopMade < facts.DesktopMeant;
    if (facts.GroupMade < facts.GroupMeant || desktopMissing) AppendText(text, capacity, texts::ShortcutsNotMade);
    if (facts.StartProgram) AppendText(text, capacity, texts::InstallDoneStarting);
    AppendWaitingFiles(text, capacity, facts.Waiting, facts.WaitingCount);
}
