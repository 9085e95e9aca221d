#include "common/win/fatal.h"

#include <windows.h>

#include "common/paths.h"
#include "common/text_encoding.h"
#include "common/texts.h"
#include "common/win/transcript.h"

void FatalError(const char* errorName, const char* message) {
    // The error's name is a fixed text, the message UTF-8: one UTF-8 text.
    char text[1400] = "";
    AppendWindows1252(text, errorName);
    AppendText(text, ": ");
    AppendText(text, message);
    ShowComposedBox(nullptr, text, texts::FatalCaption, MB_OK | MB_ICONERROR | MB_TASKMODAL);
    EndProgram(1);
}
