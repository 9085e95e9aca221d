// Bounded text and path helpers shared by both programs. Every buffer is a
// fixed array; nothing is ever written past its end: an operation that does
// not fit leaves the buffer as it was and reports false.
#pragma once

#include <cstddef>

// Windows' MAX_PATH: 260 UTF-16 units with the terminating zero.
inline constexpr std::size_t PathUnits = 260;

// Room for a path of MAX_PATH UTF-16 units in UTF-8, the form in which the
// programs hold every text (common/text_encoding.h): up to three bytes a unit.
inline constexpr std::size_t PathCapacity = 3 * PathUnits;

std::size_t TextLength(const char* text);

// Replaces `dest` with `source`.
bool CopyText(char* dest, std::size_t capacity, const char* source);
template <std::size_t N> bool CopyText(char (&dest)[N], const char* source) {
    return CopyText(dest, N, source);
}

// Appends `source` to the zero-terminated text in `dest`.
bool AppendText(char* dest, std::size_t capacity, const char* source);
template <std::size_t N> bool AppendText(char (&dest)[N], const char* source) {
    return AppendText(dest, N, source);
}

// Appends `value` in decimal (`base` 10) or lower-case hexadecimal (16),
// with leading zeros up to `width` digits: what "%lu" and "%08lx" would give,
// without the formatting functions of a library the caller may not load.
// The form with a capacity has a name of its own: an overload of the array
// form could take a number for the capacity.
bool AppendNumberWithin(char* dest, std::size_t capacity, unsigned long value, unsigned base, unsigned width = 1);
template <std::size_t N> bool AppendNumber(char (&dest)[N], unsigned long value, unsigned base, unsigned width = 1) {
    return AppendNumberWithin(dest, N, value, base, width);
}

// Appends a backslash when the text is not empty and does not already end
// with one: the form in which every folder path of the kit is kept.
bool AppendBackslash(char* dest, std::size_t capacity);
template <std::size_t N> bool AppendBackslash(char (&dest)[N]) {
    return AppendBackslash(dest, N);
}

// Length of the folder part of a path: everything up to and including its
// last backslash or colon; 0 when it has neither.
std::size_t FolderPartLength(const char* path);

// The extension of a file name is the part from its last dot, when no
// backslash or colon follows that dot. A file is a program when its extension,
// upper-cased (ASCII letters only), contains "EXE" anywhere: ".exe", ".EXE",
// ".exe2" and ".myexe" all do.
bool IsProgramFile(const char* fileName);

// Why a name from Install.log is not a plain relative path. Every name the
// log gives (a file name, a caption, the group, the product folder) is
// appended to a folder of ours; it must stay inside that folder and name a
// file, not a device or a stream.
enum class PathProblem {
    None,
    Empty,             // the whole name is empty
    EmptyComponent,    // a leading, trailing or doubled backslash: a root, a network path
    DotsOnly,          // a component of dots and blanks only: ".", "..", ". ."
    Colon,             // a drive ("C:x") or an alternate data stream ("x:y")
    Slash,             // "/": Windows reads it as a separator, not every check of ours does
    DeviceName,        // CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, any extension
    InvalidCharacter,  // a control character or one of < > " | ? *
    TrailingDotOrBlank,  // "Victim." or "Victim ": Windows drops them and reaches "Victim"
    ShortName,         // "PROGRA~1", "COMM~CP1": an 8.3 short name, the alias of some long name
};

struct PathCheck {
    PathProblem Problem;
    std::size_t Column;  // 1-based position of the offending character or component
};

// Checks a relative name component by component (components are separated by
// backslashes). Windows strips trailing dots and blanks from a component, so
// ". ." climbs like "..", and "COM1 .txt" is the serial port like "COM1.txt".
// No component may be another name's alias either: one that ends with a dot or
// a blank names the folder without them, and one in the 8.3 short form names
// whichever long name Windows gave that short name.
PathCheck CheckRelativePathAt(const char* path);
inline PathProblem CheckRelativePath(const char* path) {
    return CheckRelativePathAt(path).Problem;
}

// A shortcut's caption by the same rule, but for the dots that end it: the
// shortcut's file is the caption plus ".lnk", so its last component never ends
// a path and keeps its dots ("App 2.0 ...", "Leia-me..." make "Leia-me....lnk").
// Only its folder levels ("Tools.\\Editor") would lose them. A blank at its very
// end is refused as before.
PathCheck CheckCaptionAt(const char* caption);
inline PathProblem CheckCaption(const char* caption) {
    return CheckCaptionAt(caption).Problem;
}

// Whether a single component names a device: its part before the first dot,
// trailing blanks and dots removed, is a reserved device name in any case.
bool IsDeviceName(const char* component, std::size_t length);

// Whether a single component could be an 8.3 short name: a "~" followed by a
// letter or a digit, in a component whose part before its extension (from the
// last dot) is at most 8 characters and whose extension is at most 3. Windows
// makes "PROGRA~1"; Wine makes hashed forms such as "COMM~CP1". Returns the
// 0-based position of the "~", or `length` when there is none.
std::size_t ShortNameTilde(const char* component, std::size_t length);

// Whether a destination typed or proposed is a plain absolute folder: a drive
// ("C:\") or a share ("\\server\share\") followed by components that pass
// the rule of CheckRelativePathAt, so that no alias (a trailing dot or blank,
// an 8.3 short name) can name another folder than the one it spells.
bool IsPlainAbsoluteFolder(const char* folder);
