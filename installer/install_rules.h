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

// "Erro ao copiar o ficheiro " CR LF "<source>" CR LF " para " CR LF "<target> !";
// with `diskFull`, CR LF "O disco está cheio." after it.
void ComposeCopyErrorText(char (&text)[CopyTextCapacity], const char* source, const char* target,
                          bool diskFull = false);

inline constexpr std::size_t CompletionCapacity = 256;

// The completion message for the two choices of the welcome window.
void ComposeCompletionMessage(char (&text)[CompletionCapacity], bool desktopShortcuts, bool startProgram);

// Whether the run makes any shortcut: a caption entry, or, in a per-user
// install, the uninstaller's "Uninstall.lnk". A run that shows nothing starts
// COM only then.
bool MakesShortcuts(const InstallLog& log, bool perUserInstall);

// What the completion message tells when not everything went as meant: the
// shortcuts the run meant to make and those it made, in the group and on the
// desktop, and the files that wait for the next restart.
struct CompletionFacts {
    bool DesktopChoice = false;
    bool StartProgram = false;
    unsigned GroupMeant = 0;
    unsigned GroupMade = 0;
    unsigned DesktopMeant = 0;
    unsigned DesktopMade = 0;
    const char* const* Waiting = nullptr;  // full paths
    std::size_t WaitingCount = 0;
};

// Room for the message with a few paths that wait; more stand for "...".
inline constexpr std::size_t FullCompletionCapacity = 2048;

// The completion message that claims only the shortcuts that were made: the
// Start-menu entry when one was made (or none was meant), the desktop
// shortcut when the desktop choice is set and one was made (or none was
// meant), a sentence when a shortcut meant was not made, then the start
// sentence, then the files that wait (common/pending_restart.h). When
// everything meant was made and nothing waits, exactly the message of the
// two choices above.
void ComposeCompletionMessage(char* text, std::size_t capacity, const CompletionFacts& facts);
