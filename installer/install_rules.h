// Pure rules of the install run: the texts it composes (in UTF-8, the fixed
// parts converted from Windows-1252), and what a log asks of it.
#pragma once

#include <cstddef>

#include "common/install_log.h"

// Two paths of at most 355 characters each (in UTF-8 up to three bytes
// each) and the fixed pieces fit.
inline constexpr std::size_t CopyTextCapacity = 4096;

// "Copiar <source>" CR " para " CR "<target>...", lone carriage returns.
void ComposeProgressText(char (&text)[CopyTextCapacity], const char* source, const char* target);

// "Erro ao copiar o ficheiro " CR LF "<source>" CR LF " para " CR LF "<target> !".
void ComposeCopyErrorText(char (&text)[CopyTextCapacity], const char* source, const char* target);

inline constexpr std::size_t CompletionCapacity = 256;

// The completion message for the two choices of the welcome window.
void ComposeCompletionMessage(char (&text)[CompletionCapacity], bool desktopShortcuts, bool startProgram);

// Whether the run makes any shortcut: a caption entry, or, in a per-user
// install, the uninstaller's "Uninstall.lnk". A run that shows nothing starts
// COM only then.
bool MakesShortcuts(const InstallLog& log, bool perUserInstall);
