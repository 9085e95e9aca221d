#include "installer/install_rules.h"

#include "common/paths.h"
#include "common/texts.h"

bool IsProgramFile(const char* fileName) {
    const char* extension = nullptr;
    for (const char* p = fileName; *p != '\0'; ++p) {
        if (*p == '.') extension = p;
        if (*p == '\\' || *p == ':') extension = nullptr;
    }
    if (extension == nullptr) return false;
    for (const char* p = extension; p[0] != '\0' && p[1] != '\0' && p[2] != '\0'; ++p) {
        auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (upper(p[0]) == 'E' && upper(p[1]) == 'X' && upper(p[2]) == 'E') return true;
    }
    return false;
}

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
