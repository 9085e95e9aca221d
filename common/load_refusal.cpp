#include "common/load_refusal.h"

#include "common/labels.h"
#include "common/log_limits.h"
#include "common/name_rules.h"
#include "common/texts.h"

namespace {

std::string Number(std::size_t n) {
    return std::to_string(n);
}

const char* CountReason(CountProblem problem) {
    switch (problem) {
    case CountProblem::None: return "is valid";
    case CountProblem::Empty: return "is empty";
    case CountProblem::NoDigits: return "has no digits";
    case CountProblem::TrailingBlank: return "has a trailing blank";
    case CountProblem::InvalidCharacter: return "has a character that cannot stand there";
    case CountProblem::SignBeforeHexPrefix: return "has a sign before a hexadecimal prefix";
    case CountProblem::OutOfRange: return "does not fit a signed 32-bit number";
    case CountProblem::TooManyHexDigits: return "has more than 8 significant hexadecimal digits";
    }
    return "is invalid";
}

// What a name too long for the default folders would need, and what it may have.
std::string LimitReason(const LimitCheck& limit) {
    std::string needs = Number(limit.Length) + " characters, and at most " + Number(limit.Limit) + " are possible";
    switch (limit.Problem) {
    case LimitProblem::None: return "";
    case LimitProblem::ProductName:
        return "it is " + Number(limit.Length) + " characters long; the welcome windows' headings hold at most " +
               Number(limit.Limit);
    case LimitProblem::TargetFolder:
        return "under the longest default base folder (" + Number(LongestDefaultFolder(DefaultFolder::Base)) +
               " characters) the product folder's path needs " + needs;
    case LimitProblem::UninstallKey:
        return "the key of its Uninstall entry needs " + needs + " in the registry";
    case LimitProblem::GroupFolder:
        return "under the longest default Start-menu \"Programs\" folder (" +
               Number(LongestDefaultFolder(DefaultFolder::Programs)) + " characters) the group's path needs " + needs;
    case LimitProblem::InstalledFolder:
        return "the folder it is installed in, under the longest default base folder (" +
               Number(LongestDefaultFolder(DefaultFolder::Base)) + " characters) and the product folder, needs " +
               needs;
    case LimitProblem::InstalledFile:
        return "installed under the longest default base folder (" + Number(LongestDefaultFolder(DefaultFolder::Base)) +
               " characters) and the product folder, its path needs " + needs;
    case LimitProblem::StartMenuShortcut:
        return "its shortcut in the group, under the longest default Start-menu \"Programs\" folder (" +
               Number(LongestDefaultFolder(DefaultFolder::Programs)) + " characters), needs " + needs;
    case LimitProblem::DesktopShortcut:
        return "its desktop shortcut, in the longest default desktop folder (" +
               Number(LongestDefaultFolder(DefaultFolder::Desktop)) + " characters), needs " + needs;
    }
    return "";
}

std::string LimitLine(const LoadFailure& f) {
    switch (f.Limit.Problem) {
    case LimitProblem::ProductName: return "the product name (line 3)";
    case LimitProblem::TargetFolder:
    case LimitProblem::UninstallKey: return "the product folder (line 4)";
    case LimitProblem::GroupFolder: return "the group name (line 5)";
    default: return "";
    }
}

// "the label of entry 3 (line 13)"
std::string EntryLine(const LoadFailure& f) {
    bool isLabel = f.Line % 2 == 1;
    return std::string(isLabel ? "the label" : "the file name") + " of entry " + Number(f.Entry) + " (line " +
           Number(f.Line) + ")";
}

std::string HeaderHints(const std::string& line, const std::string& data) {
    std::string hints;
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        hints += "  The file starts with a UTF-8 byte-order mark; save it as Windows-1252 without one.\n";
    }
    if (line.find('\n') != std::string::npos) {
        hints += "  The line holds line feeds: lines must end with CR LF (or CR), not with LF alone.\n";
    } else if (data.find('\r') == std::string::npos) {
        hints += "  The file has no carriage returns: lines must end with CR LF (or CR).\n";
    }
    if (line.find("\xC3\xA4") != std::string::npos || line.find("\xC3\xB6") != std::string::npos) {
        hints += "  The umlauts are UTF-8; the file must be Windows-1252 (\xE4 is the byte 0xE4).\n";
    }
    return hints;
}

std::string RefusalReason(const LoadFailure& f, const std::string& line, const std::string& data) {
    switch (f.Problem) {
    case LogProblem::None:
        return "";
    case LogProblem::ReadError:
        return "the file could not be read at line " + Number(f.Line) + "\n";
    case LogProblem::HeaderMismatch: {
        const char* expected = f.Line == 1 ? texts::LogHeaderLine1 : texts::LogHeaderLine2;
        return "header line " + Number(f.Line) + " differs at byte " + Number(f.Column) + ": expected " +
               QuoteLogText(expected) + ", found " + QuoteLogText(line.substr(0, 80)) + (line.size() > 80 ? "..." : "") +
               "\n" + HeaderHints(line, data);
    }
    case LogProblem::CountInvalid: {
        std::string reason = "count line " + QuoteLogText(line) + " (line 7) " + CountReason(f.Count);
        if (f.Count != CountProblem::Empty && f.Count != CountProblem::NoDigits) {
            reason += " at column " + Number(f.Column);
        }
        return reason + "\n  It must be a whole number: optional leading blanks, then decimal digits or a "
                        "hexadecimal number with a $, x or 0x prefix, and nothing after it.\n";
    }
    case LogProblem::TooManyEntries:
        return "count line " + QuoteLogText(line) + " (line 7) gives " + Number(f.Count16) +
               " entries; a log lists at most 200\n";
    case LogProblem::EndsAfterLine: {
        bool ctrlZ = data.find('\x1A') != std::string::npos;
        return std::string("the file ends right after ") + EntryLine(f) +
               (ctrlZ ? " (a Ctrl-Z, byte 0x1A, ends the file there)" : "") +
               ", so one more line end is needed after it\n";
    }
    case LogProblem::FolderNameTooLong:
        return "the product folder (line 4) is " + Number(line.size()) +
               " characters long; at most 259 are possible after a leading C:\\PROGRAMME\\\n";
    case LogProblem::GroupNameTooLong:
        return "the group name (line 5) is " + Number(line.size()) + " characters long; at most 259 are possible\n";
    case LogProblem::TargetDirTooLong:
        return "the proposed destination folder would be longer than 255 characters\n";
    case LogProblem::UnsafeFolderName:
        return "the product folder (line 4), " + QuoteLogText(line) + ", is not a plain folder name below the base folder: " +
               DescribePathProblem(f.Path, f.PathColumn) + "\n";
    case LogProblem::UnsafeFileName:
        return EntryLine(f) + ", " + QuoteLogText(line.substr(0, MaxEntryText)) +
               ", is not a plain file name inside the product folder: " + DescribePathProblem(f.Path, f.PathColumn) + "\n";
    case LogProblem::UnsafeGroupName:
        return "the group name (line 5), " + QuoteLogText(line) + ", is not a plain folder name inside the Start menu: " +
               DescribePathProblem(f.Path, f.PathColumn) + "\n";
    case LogProblem::UnsafeCaption:
        return EntryLine(f) + ", " + QuoteLogText(line.substr(0, MaxEntryText)) +
               ", is not a plain shortcut name inside the group or desktop folder: " + DescribePathProblem(f.Path, f.PathColumn) + "\n";
    case LogProblem::LimitExceeded: {
        std::string what = f.Entry != 0 ? EntryLine(f) + ", " + QuoteLogText(line.substr(0, MaxEntryText)) + ","
                                        : LimitLine(f) + ",";
        return what + " is too long: " + LimitReason(f.Limit) + "\n";
    }
    case LogProblem::SystemGroupName: {
        std::size_t count = 0;
        const char* const* folders = SystemStartMenuFolders(&count);
        std::string names;
        for (std::size_t i = 0; i < count; ++i) names += (i == 0 ? "" : ", ") + std::string(folders[i]);
        return "the group name (line 5), " + QuoteLogText(line) + ", begins with " +
               QuoteLogText(line.substr(0, SystemStartMenuFolderLength(line.c_str()))) +
               ", a folder the system keeps in the Start menu's Programs folder; its shortcuts would mix with the "
               "system's (in Startup they run at every logon) and the uninstall would remove it. Such folders: " +
               names + "\n";
    }
    case LogProblem::UninstallerName:
        return EntryLine(f) + ", " + QuoteLogText(line.substr(0, MaxEntryText)) + ", is tagged DEINST! on the next line, " +
               (f.Uninstaller == UninstallerNameProblem::HasFolder
                    ? "so it must be a plain file name without a folder: a machine-wide install copies it into the "
                      "Windows folder by this name"
                    : "so it must be a program whose name ends with .exe") +
               "\n";
    }
    return "the log is refused\n";
}

}  // namespace

std::string DescribePathProblem(PathProblem problem, std::size_t column) {
    std::string at = column == 0 ? std::string() : " (at column " + Number(column) + ")";
    switch (problem) {
    case PathProblem::None: return "";
    case PathProblem::Empty: return "it is empty";
    case PathProblem::EmptyComponent:
        return "it has an empty part" + at +
               ": a leading, trailing or doubled backslash (a drive root or a network path)";
    case PathProblem::DotsOnly:
        return "a part of it is made only of dots and blanks" + at + ", which Windows reads as this or the parent folder";
    case PathProblem::Colon: return "it holds a colon" + at + " (a drive or a stream)";
    case PathProblem::Slash: return "it holds a slash" + at + "; separate folders with a backslash";
    case PathProblem::DeviceName:
        return "a part of it" + at + " is a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$), "
               "with or without an extension";
    case PathProblem::InvalidCharacter:
        return "it holds a character no file name can hold" + at + " (a control character or one of < > \" | ? *)";
    case PathProblem::TrailingDotOrBlank:
        return "a part of it ends with a dot or a blank" + at +
               ", which Windows drops, so that it names another folder or file";
    case PathProblem::ShortName:
        return "a part of it has the form of an 8.3 short name" + at +
               " (a ~ and a letter or digit, at most 8 characters and a 3-letter extension), which Windows may "
               "give to another, long name";
    }
    return "";
}

std::string DescribeLoadFailure(const LoadFailure& failure, const std::string& data) {
    std::vector<std::string> lines = LogLines(data, failure.Line);
    std::string line = failure.Line >= 1 && failure.Line <= lines.size() ? lines[failure.Line - 1] : std::string();
    return RefusalReason(failure, line, data);
}

std::string QuoteLogText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::vector<std::string> LogLines(const std::string& data, std::size_t count) {
    MemorySource source(data.data(), data.size());
    LineReader reader(source);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        std::string line;
        for (int c = reader.NextChar(); c >= 0; c = reader.NextChar()) line += static_cast<char>(c);
        lines.push_back(line);
    }
    return lines;
}
