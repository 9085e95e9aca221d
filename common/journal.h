// The install's journal: what a run is about to change, written and flushed
// in the product folder before the first change, so that a run that fails,
// or is killed, can be undone, by itself or by the next run of either program.
//
// A text file, one record a line, UTF-8, each line ending with CR LF:
//   KESTROW-JOURNAL 1
//   folder <path>             a folder the run makes (it did not exist)
//   new <path>                a file the run makes where there was none
//   aside <path>|<aside>      a file the run replaces: renamed to <aside> first
//   entry <root>|<key>        the Uninstall entry as it was; its values follow
//   text <name>|<value>       one of its text values
//   number <name>|<value>     one of its number values
//   noentry <root>|<key>      there was no entry of that name
// A journal that holds something of what was there before the run (a file
// set aside, an entry's old values) is forced to the disk before the first
// change: only such a record gives back what a power cut would otherwise
// cost. A journal of new things alone is written, not forced: a killed run is
// undone all the same, and after a power cut no more than new files remain.
// Paths are absolute; "|" cannot be part of a Windows path. A rollback undoes
// the records from the last to the first. Each undo is safe to repeat and
// safe where the change it undoes was never made: a new file or folder that
// is missing is left missing, an aside file that is missing means the file
// was never moved. A journal whose run ended well is deleted.
#pragma once

#include <cstddef>

inline constexpr char JournalHeader[] = "KESTROW-JOURNAL 1";
inline constexpr char JournalFileName[] = "Install.journal";
inline constexpr std::size_t JournalLineCapacity = 2048;

enum class JournalKind { Folder, New, Aside, Entry, Text, Number, NoEntry };

struct JournalRecord {
    JournalKind Kind;
    const char* First;   // the path, the root, the value's name
    const char* Second;  // the aside path, the key, the value; empty for one-part records
};

// Whether undoing the record gives back something that was there before the
// run (a file set aside, the entry as it was).
bool KeepsWhatWasThere(JournalKind kind);

// One record as a line without its line end; false when it does not fit or
// a part holds a line end or (the first part) a "|".
bool ComposeJournalLine(const JournalRecord& record, char* line, std::size_t capacity);

// Reads one line (without its line end) into `record`, whose parts point
// into `line`, which is changed in place. False for a line that is not a
// record: an unknown kind, a missing or empty part.
bool ParseJournalLine(char* line, JournalRecord& record);
