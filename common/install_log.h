// Install.log: the one data file of the kit, and its loader.
//
// The file is 8-bit Windows-1252 text read by the rules of LineReader:
//   1  "QUORVEL Kestrow 2.0 - Install.log"          exactly
//   2  "Nicht verändern, nicht löschen!"             exactly
//   3  product name                                  -> ProductName (cut to 255)
//   4  product folder, a leading "C:\PROGRAMME\" removed -> FolderName
//   5  Start-menu group                              -> GroupName
//   6  ignored
//   7  number of entries (see CountParser)           -> EntryCount
//   then per entry a file-name line and a label line, and after the last
//   label line at least one more character that is not 0x1A.
//
// The loader checks the lines as the Windows-1252 bytes they are (a byte is
// a character there, one UTF-16 unit, as Windows counts a path's length) and
// keeps them so; ConvertLogToUtf8 then gives the programs every text in
// UTF-8, their form of text (common/text_encoding.h), never through the
// system's code page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/line_reader.h"
#include "common/log_limits.h"
#include "common/name_rules.h"
#include "common/paths.h"
#include "common/text_encoding.h"

inline constexpr std::size_t MaxEntries = 200;
inline constexpr std::size_t MaxEntryText = 99;

// The longest lines the log keeps, in characters (Windows-1252 bytes).
inline constexpr std::size_t MaxProductName = 255;
inline constexpr std::size_t MaxFolderName = PathUnits - 1;
inline constexpr std::size_t MaxGroupName = PathUnits - 1;
inline constexpr std::size_t MaxDefaultTargetDir = 255;

// A length-prefixed string of at most 99 characters, also zero-terminated.
// Length counts the bytes of Text, Windows-1252 when loaded, UTF-8 after
// ConvertLogToUtf8.
struct ShortString {
    std::uint16_t Length;
    char Text[Utf8BytesFor(MaxEntryText) + 1];
};

struct LogEntry {
    ShortString FileName;  // relative to the source and the target folder
    ShortString Label;     // a shortcut caption or a tag (see labels.h)
};

struct InstallLog {
    char ProductName[Utf8BytesFor(MaxProductName) + 1];
    char FolderName[Utf8BytesFor(MaxFolderName) + 1];
    char DefaultTargetDir[Utf8BytesFor(MaxDefaultTargetDir) + 1];  // installer only: base folder + FolderName, UTF-8
    char GroupName[Utf8BytesFor(MaxGroupName) + 1];
    std::uint16_t EntryCount;
    LogEntry Entries[MaxEntries + 1];  // slots 1 to MaxEntries; slot 0 is unused
};

// Line 7: optional leading blanks (0x20 only); then either an optional sign
// and decimal digits whose value fits a signed 32-bit number, or a prefix
// "$", "x", "X", "0x" or "0X" and at most 8 significant hexadecimal digits
// (above 0x7FFFFFFF they read as negative numbers). Nothing may follow.
enum class CountProblem {
    None,
    Empty,                // the line is empty
    NoDigits,             // blanks only, or a sign or prefix without digits
    TrailingBlank,        // a blank after the number
    InvalidCharacter,     // any other character where it cannot stand
    SignBeforeHexPrefix,  // "+$3", "-0x3"
    OutOfRange,           // a decimal value beyond the signed 32-bit range
    TooManyHexDigits,     // more than 8 significant hexadecimal digits
};

struct CountResult {
    CountProblem Problem;
    std::size_t Column;  // 1-based position of the offending character
    std::int32_t Value;
};

// Parses the count line one character at a time, so that a line of any
// length is judged whole without being stored.
class CountParser {
public:
    void Feed(char c);
    CountResult Finish() const;

private:
    enum class State { Blanks, Sign, Zero, Decimal, HexPrefix, Hex, Failed };
    void Fail(CountProblem problem);

    State state_ = State::Blanks;
    std::size_t column_ = 0;
    bool negative_ = false;
    std::uint64_t magnitude_ = 0;
    int hexDigits_ = 0;  // significant ones: leading zeros do not count
    CountProblem problem_ = CountProblem::None;
    std::size_t problemColumn_ = 0;
};

CountResult ParseCount(const char* text, std::size_t length);

// Why a log was refused; the programs only tell "damaged", the check tool
// tells the packager what to mend.
enum class LogProblem {
    None,
    ReadError,
    HeaderMismatch,     // line 1 or 2; Column: first byte that differs
    CountInvalid,       // line 7; Count and Column say why
    TooManyEntries,     // more than 200: a partial install could not be undone
    EndsAfterLine,      // the file ends right after an entry line
    FolderNameTooLong,  // line 4 longer than a path can be
    GroupNameTooLong,   // line 5 likewise
    TargetDirTooLong,   // base folder + FolderName beyond 255 characters
    UnsafeFolderName,   // line 4 is not a plain relative path; Path says how
    UnsafeFileName,     // an entry's file name is not; Path says how
    UnsafeGroupName,    // line 5 is not (an empty group is refused too)
    UnsafeCaption,      // a caption is not (an empty caption is allowed: ".lnk")
    LimitExceeded,      // a name too long for the default folders; Limit says which limit
    SystemGroupName,    // line 5 begins with a folder the system keeps in "Programs"
    UninstallerName,    // a "DEINST!" entry's file name; Uninstaller says why
};

struct LoadFailure {
    LogProblem Problem;
    unsigned Line;          // 1-based line of the file
    unsigned Entry;         // 1-based entry for entry lines, else 0
    std::size_t Column;
    CountProblem Count;
    PathProblem Path;
    std::size_t PathColumn;  // 1-based, in the name as stored
    std::uint32_t Count16;  // the count's 16-bit value, for TooManyEntries
    LimitCheck Limit;
    UninstallerNameProblem Uninstaller;
};

// Removes a leading "C:\PROGRAMME\" in any letter case of a to z; the rest of
// the line keeps its own case.
void RemoveProgrammePrefix(char* folder);

// Supplies the base folder of the proposed destination (installer only), in
// UTF-8.
using BaseFolderLookup = void (*)(char (&baseFolder)[PathCapacity]);

// Reads and checks a whole log into `log`. `findBaseFolder`, when given, is
// called once, right after line 4 has been read and found good, and forms
// DefaultTargetDir. Returns false for a refused log, with the reason in
// `failure` when that is not null.
bool ReadInstallLog(ByteSource& source, BaseFolderLookup findBaseFolder, InstallLog& log,
                    LoadFailure* failure);

// Converts every Windows-1252 text of a loaded log (the product, folder and
// group names, each entry's file name and label) to UTF-8 in place.
// DefaultTargetDir is UTF-8 already.
void ConvertLogToUtf8(InstallLog& log);
