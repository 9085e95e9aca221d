// Splits a command line into arguments, the same way in both programs:
// - every character with a code of 0x20 or below separates arguments, and a
//   pair of double quotes with nothing between them where an argument would
//   begin is skipped like a separator;
// - an argument runs to the next separator outside double quotes; a double
//   quote opens a stretch that runs to the next one (or to the end), whose
//   blanks belong to the argument; the quotes themselves are dropped;
// - there is no escape character: a backslash before a closing quote is an
//   ordinary character, so "C:\Dir\" gives C:\Dir\ ;
// - an argument keeps at most 4096 characters; the rest of it is dropped;
// - the arguments are counted up to the first empty one.
// Argument 0 is the program as written on the command line; the programs take
// their own path from the system instead.
#pragma once

#include <cstddef>

inline constexpr std::size_t MaxArgumentLength = 4096;

// Copies argument `index` into `argument` (room for MaxArgumentLength + 1
// characters); it is empty when the line has no such argument.
void GetArgument(const char* commandLine, unsigned index, char (&argument)[MaxArgumentLength + 1]);

// The number of arguments after argument 0.
unsigned CountArguments(const char* commandLine);

// True when the first argument (after argument 0) is exactly `text`.
bool FirstArgumentIs(const char* commandLine, const char* text);

// True when argument `index` is exactly `text`.
bool ArgumentIs(const char* commandLine, unsigned index, const char* text);

// The options for unattended runs, given after the arguments each program
// has always taken (the installer's "-silent", the uninstaller's folder and
// "-silent"):
//   -silent       a run that shows no window and waits for nobody; besides
//                 the program's own place for it, it is read among the options
//                 too, so that a deployment tool's reordered or re-cased
//                 command still runs unattended;
//   -noboxes      in a silent run, no message box: each message goes to the
//                 transcript instead, and the exit code tells the outcome;
//   -log <file>   a transcript of the run, one line per step;
//   -dir <folder> (installer, silent runs) the product folder, in place of
//                 the one proposed from the log;
//   -nodesktop    (installer, silent runs) no desktop shortcuts;
//   -noexec       (installer, silent runs) the files tagged EXEC! are not opened;
//   -allusers     (installer, machine-wide installs, interactive ones too) the
//                 shortcuts go to the all-users Start menu and desktop.
// The switches are read in any letter case. A value ("-log", "-dir") is the
// next argument unless that is a switch itself: a command whose quoting broke
// must not turn "-silent" into a file name. Any other argument is ignored, as
// it always was.
// A plain aggregate, all false and empty when made with "= {}": with member
// initializers GCC builds each one by copying an all-zero template of its
// 4 KB, stored in the programs.
struct RunOptions {
    bool Silent;
    bool NoBoxes;
    bool NoDesktop;
    bool NoExec;
    bool AllUsers;
    char LogFile[260];  // empty: no transcript
    // The folder given with "-dir", as written (checked by the installer like
    // a typed one); HasTargetDir also when it came without a value.
    bool HasTargetDir;
    char TargetDir[MaxArgumentLength + 1];
};

// Reads the options from argument `firstOption` onwards.
RunOptions ParseRunOptions(const char* commandLine, unsigned firstOption);

// The index of the argument ParseRunOptions takes as the transcript's file
// (the last "-log" value), or 0 without one.
unsigned LogValueIndex(const char* commandLine, unsigned firstOption);

// True when argument `index` is `text` in any letter case (ASCII letters).
bool ArgumentIsSwitch(const char* commandLine, unsigned index, const char* text);
