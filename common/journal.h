// The install's journal: what a run is about to change, written and flushed
// before the first change, so that a run that fails, or is killed, can be
// undone, by itself or by the next run of either program.
//
// Where it lives (common/win/journal_win.h): never in the product folder,
// which its owner (not always the administrator who installs) can write.
// A machine-wide run keeps it in a folder of the kit's own in the Windows
// folder, which only administrators and the system can write; a per-user run
// in the user's own profile. It is named for the product folder.
//
// A text file, one record a line, UTF-8, each line ending with CR LF:
//   KESTROW-JOURNAL 2
//   folder <path>             a folder the run makes (it did not exist)
//   new <path>                a file the run makes where there was none
//   aside <path>|<aside>      a file the run replaces, or a folder where the new
//                             version has a file, or a file where it has a
//                             folder: renamed to <aside> first (a folder with
//                             what it holds); <path> as the disk spells it
//   entry <root>|<key>        the Uninstall entry as it was; its values follow
//   text <name>|<value>       one of its text values
//   number <name>|<value>     one of its number values
//   noentry <root>|<key>      there was no entry of that name
//   commit <folder>           the run has done its changes: from here on the
//                             journal is finished, not undone
//   remove <path>             a file the run removes once committed: a file
//                             of the product, one of its shortcuts, its uninstaller
//   removefolder <path>       a folder the run removes once committed, when empty
//   removeentry <root>|<key>  the product's entry the run removes once committed
// An upgrade records what it removes of the old version, and an uninstall
// everything it removes, after a commit record and before the first
// removal: a run killed then is finished by the next run of either program,
// which deletes what was set aside and carries out every removal; each is
// safe to repeat, and a shortcut or an entry goes only while it is still the
// product's.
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
//
// The rules a run keeps, each with the function that keeps it
// (common/win/journal_win.cpp unless named otherwise):
//  1. The journal is on the disk before the first change it records
//     (WriteJournal, called by the installer before its first copy; forced
//     to the disk when a record keeps what was there, KeepsWhatWasThere).
//  2. A file that is replaced is renamed aside, never written through, and
//     its aside record is in the journal before the rename (the installer's
//     plan, then SetAside).
//  3. Every new copy that replaced a file is on the disk before the commit
//     record (PlanCommit's FlushNewCopy steps come first).
//  4. The commit record, and every removal after it, is on the disk before
//     the first set-aside file is deleted or the first removal is made
//     (PlanCommit's WriteCommit; the uninstaller's RecordRemovals).
//  5. The journal is deleted only once every set-aside file is gone and
//     every removal is done (PlanCommit's DeleteJournal; EndJournal).
//  6. A journal found at start-up is read and checked whole before any of
//     it is carried out; without a commit it is undone from its end, with
//     one it is finished (FinishInterruptedRun).
//
// Read back after a kill, a journal is input like any other file: whoever
// could write it must not be able to make the kit delete, replace or write
// what is not the product's. So every record must name something a run of
// this product could have made (CheckJournal), and a journal that holds a
// line that is not a record, a NUL byte or a line end other than CR LF is
// refused whole: nothing of it is carried out. Only a last line without its
// line end, the record a kill cut short, is passed over.
#pragma once

#include <cstddef>

inline constexpr char JournalHeader[] = "KESTROW-JOURNAL 2";
// Where earlier versions kept the journal, in the product folder. One found
// there is never carried out: anyone who may write the folder could have
// written it.
inline constexpr char OldJournalFileName[] = "Install.journal";
inline constexpr std::size_t JournalLineCapacity = 2048;
// Far more than 200 files, their folders and their shortcuts need.
inline constexpr std::size_t JournalCapacity = 1 << 20;
inline constexpr std::size_t MaxJournalRecords = 4096;

enum class JournalKind { Folder, New, Aside, Entry, Text, Number, NoEntry, Commit, Remove, RemoveFolder, RemoveEntry };

struct JournalRecord {
    JournalKind Kind;
    const char* First;   // the path, the root, the value's name
    const char* Second;  // the aside path, the key, the value; empty for one-part records
};

// Whether the record must reach the disk before the change it announces:
// undoing it gives back something that was there before the run (a file set
// aside, the entry as it was), or it is a commit or a removal, which the
// next run must finish.
bool KeepsWhatWasThere(JournalKind kind);

// One record as a line without its line end; false when it does not fit or
// a part holds a line end or (the first part) a "|".
bool ComposeJournalLine(const JournalRecord& record, char* line, std::size_t capacity);

// Reads one line (without its line end) into `record`, whose parts point
// into `line`, which is changed in place. False for a line that is not a
// record: an unknown kind, a missing or empty part.
bool ParseJournalLine(char* line, JournalRecord& record);

enum class JournalProblem {
    None,
    NoHeader,        // the first line is not this version's header
    NulByte,         // a NUL byte would cut a record short where it is read as text
    BareLineEnd,     // a CR or LF that is not part of a CR LF
    NotARecord,      // a whole line that is no record
    TooManyRecords,
};

struct JournalReading {
    JournalProblem Problem;
    std::size_t Line;   // 1-based line of the problem
    std::size_t Count;  // records read
};

// Reads a whole journal, `size` bytes of `text` (changed in place; the byte
// at text[size] must exist and is overwritten), into `records`, whose parts
// point into `text`.
JournalReading ReadJournalText(char* text, std::size_t size, JournalRecord* records, std::size_t capacity);

// What a journal of this product may name, each text in UTF-8 and each
// folder with its trailing backslash; an empty folder names nothing.
inline constexpr std::size_t MaxScopeNames = 8;
struct JournalScope {
    const char* ProductFolder = "";
    const char* WindowsFolder = "";   // where a machine-wide run puts the uninstaller; empty per user
    const char* ProgramsFolder = "";  // the Start menu's "Programs" folder
    const char* DesktopFolder = "";
    // The all-users Start menu's "Programs" folder and desktop, where a
    // machine-wide run may make its shortcuts; empty per user.
    const char* CommonProgramsFolder = "";
    const char* CommonDesktopFolder = "";
    // The hives whose entry a run may change: "HKLM" and "HKCU" for a
    // machine-wide run (an uninstall removes both), "HKCU" alone per user.
    bool MachineEntry = false;
    bool UserEntry = false;
    // The product's group names, uninstaller file names and folder names
    // (its Uninstall key's name), as its logs give them; null past the last.
    const char* Groups[MaxScopeNames] = {};
    const char* Uninstallers[MaxScopeNames] = {};
    const char* FolderNames[MaxScopeNames] = {};
};

struct JournalVerdict {
    bool Accepted;
    std::size_t Record;  // the first record refused (0-based)
};

// Whether every record names something a run of this product could have
// made or changed:
// - folder: the product folder or a level of it (each level the run made),
//   a folder below it, the group folder, a level of its name, a folder below it;
// - new and aside: a file below the product folder, a shortcut (".lnk") in
//   the group or on the desktop itself (the user's or the all-users one), the uninstaller in the Windows
//   folder; an aside name is the file's own name and a run's suffix;
// - entry and noentry: the product's own Uninstall key in its scope's hive;
// - text and number: a value the kit writes, right after its entry;
// - commit: the product folder, once; before it only the records above,
//   after it only removals, each of what the records above may name.
// Names below a folder must be plain relative paths (no "..", no "/", no
// stream, no device, no short-name alias); folders compare as Windows
// compares ASCII letters.
JournalVerdict CheckJournal(const JournalRecord* records, std::size_t count, const JournalScope& scope);

// The suffix a run gives every file it sets aside: ".~kw" and 8 hex digits.
inline constexpr char AsideMark[] = ".~kw";
inline constexpr std::size_t AsideSuffixLength = 12;

// The steps of a commit, in the order that keeps rules 3 to 5 above.
enum class CommitStep {
    FlushNewCopy,   // force the new copy of an aside record's file to the disk
    WriteCommit,    // add the commit record (where it is missing) and force the journal to the disk
    DeleteAside,    // delete an aside record's set-aside file
    DeleteJournal,  // delete the journal: no removal follows
};

struct CommitAction {
    CommitStep Step;
    std::size_t Record;  // the aside record a step is about; 0 for the others
};

// The commit of a run whose journal holds `records`: a fresh install
// (nothing set aside, nothing to remove) only deletes its journal, whose
// deletion is then its commit. When removals follow, the old version's log
// set aside in the product folder stays until they are done: a run that
// finishes them after a kill reads what the old version may have made from
// it. Returns the number of steps written.
std::size_t PlanCommit(const JournalRecord* records, std::size_t count, CommitAction* actions, std::size_t capacity);

// Whether aside record `at` is that of the log in the product folder the
// commit record names (`commitFolder`, with its trailing backslash).
bool IsLogAside(const JournalRecord& record, const char* commitFolder, const char* logName);
