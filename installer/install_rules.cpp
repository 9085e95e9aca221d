#include "installer/install_rules.h"

#include "common/install_plan.h"
#include "common/paths.h"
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

void ComposeCopyErrorText(char (&text)[CopyTextCapacity], const char* source, const char* target) {
    CopyWindows1252(text, texts::CopyError);
    AppendText(text, "\r\n");
    AppendText(text, source);
    AppendText(text, "\r\n");
    AppendWindows1252(text, texts::CopyTo);
    AppendText(text, "\r\n");
    AppendText(text, target);
    AppendWindows1252(text, texts::CopyErrorEnd);
}

void ComposeCompletionMessage(char (&text)[CompletionCapacity], bool desktopShortcuts, bool startProgram) {
    CopyWindows1252(text, texts::InstallDone);
    AppendWindows1252(text, desktopShortcuts ? texts::InstallDoneWithDesktop : texts::InstallDoneMenuOnly);
    if (startProgram) AppendWindows1252(text, texts::InstallDoneStarting);
}

bool MakesShortcuts(const InstallLog& log, bool perUserInstall) {
    PlannedShortcut first;
    return ListShortcuts(log, {perUserInstall, false}, &first, 1) > 0;
}
