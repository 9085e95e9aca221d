/*
 * Turns the text of a product description into a Description, line by line, and collects what is
 * wrong as problems with file name, line and column. ParseLine decides what a line is and hands
 * spans, byte ranges of that line, on to ParseSetting or ParseFileLine, which convert them to
 * Windows-1252. A faulty line is reported and parsing goes on with the next, so one run can list
 * several problems and the returned Description may be incomplete: callers have to look at the
 * problems too. Offsets count bytes and columns count characters; ColumnOf leads from one to the
 * other.
 */
#include "tools/pack/description.h"

#include "common/windows1252.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Splits at CR LF, CR or LF; a last line without a line end counts too.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        lines.push_back(line);
        line.clear();
        // The line feed of a CR LF pair is skipped here, or it would end a second, empty line and
        // shift the numbers of the lines after it.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The 1-based character column of a byte offset in a UTF-8 line.
std::size_t ColumnOf(const std::string& line, std::size_t byte) {
    std::size_t column = 1;
    for (std::size_t i = 0; i < byte && i < line.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx and add no column. In "é=x" the = sits
        // at byte 2; of the two bytes before it one counts, so its column is 2.
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
    }
    return column;
}

// A stretch of a line: byte offsets [begin, end) with the blanks around it left out.
struct Span {
    std::size_t Begin;
    std::size_t End;
};

Span Trim(const std::string& line, std::size_t begin, std::size_t end) {
    while (begin < end && IsBlank(line[begin])) ++begin;
    while (end > begin && IsBlank(line[end - 1])) --end;
    return {begin, end};
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

class Parser {
public:
    // Both references are kept, so the name and the problem list have to outlive the parser.
    Parser(const std::string& name, std::vector<Problem>& problems) : name_(name), problems_(problems) {}

    Description Parse(const std::string& text) {
        // A byte order mark is dropped, as it would otherwise belong to the first line's first
        // word and push that line's columns by one.
        std::string body = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
        std::vector<std::string> lines = SplitLines(body);
        for (std::size_t i = 0; i < lines.size(); ++i) ParseLine(lines[i], static_cast<unsigned>(i + 1));
        return description_;
    }

private:
    void Report(unsigned line, std::size_t column, const std::string& what) {
        problems_.push_back({name_ + ":" + std::to_string(line) + ":" + std::to_string(column), what});
    }

    // The text of a span in Windows-1252, or false after reporting the
    // character that cannot be converted.
    bool Convert(const std::string& line, unsigned number, Span span, std::string& out) {
        ConversionFailure failure;
        if (Utf8ToWindows1252(line.substr(span.Begin, span.End - span.Begin), out, &failure)) return true;
        // Both columns are 1-based, hence the minus 1: a value that starts at column 10 and fails
        // at its third character is reported at column 12.
        std::size_t column = ColumnOf(line, span.Begin) + failure.Column - 1;
        Report(number, column, DescribeUnconvertible(failure) + ": " + FixUnconvertible(failure));
        return false;
    }

    void ParseLine(const std::string& line, unsigned number) {
        Span all = Trim(line, 0, line.size());
        if (all.Begin == all.End || line[all.Begin] == '#') return;
        // Taken before the search for separators, so that a quoted file name may contain = or a
        // colon.
        if (line[all.Begin] == '"') return ParseQuotedFileLine(line, number, all);
        std::size_t equals = line.find('=', all.Begin);
        std::size_t colon = line.find(':', all.Begin);
        // Whichever separator comes first decides: "product: A=B" is a setting, "a.txt = Read: me"
        // a file line. A missing separator is npos, larger than any line end, and so fails the
        // comparison.
        if (colon < all.End && (equals == std::string::npos || colon < equals)) {
            return ParseSetting(line, number, Trim(line, all.Begin, colon), Trim(line, colon + 1, all.End));
        }
        if (equals < all.End) {
            return ParseFileLine(line, number, Trim(line, all.Begin, equals), Trim(line, equals + 1, all.End));
        }
        Report(number, ColumnOf(line, all.Begin),
               "expected a setting (product: ..., folder: ..., group: ..., uninstaller: ..., version: ..., "
               "publisher: ..., url: ..., license: ...) or a file and its "
               "label (file = label); a comment line starts with #");
    }

    void ParseSetting(const std::string& line, unsigned number, Span key, Span value) {
        std::string word = Lower(line.substr(key.Begin, key.End - key.Begin));
        DescribedValue* setting = word == "product"       ? &description_.Product
                                  : word == "folder"      ? &description_.Folder
                                  : word == "group"       ? &description_.Group
                                  : word == "uninstaller" ? &description_.Uninstaller
                                  : word == "version"     ? &description_.Version
                                  : word == "publisher"   ? &description_.Publisher
                                  : word == "url"         ? &description_.Url
                                  : word == "license"     ? &description_.License
                                                          : nullptr;
        if (setting == nullptr) {
            Report(number, ColumnOf(line, key.Begin),
                   "unknown setting \"" + line.substr(key.Begin, key.End - key.Begin) +
                       "\": the settings are product, folder, group, uninstaller, version, publisher, url and license");
            return;
        }
        if (setting->Line != 0) {
            Report(number, ColumnOf(line, key.Begin),
                   word + " is set twice (first on line " + std::to_string(setting->Line) + "): keep one line");
            return;
        }
        std::string text;
        // The setting is stored even when its value cannot be converted: the line number still
        // marks it as given, so a second line counts as a repeat, and Readable keeps it apart from
        // a good value.
        bool readable = Convert(line, number, value, text);
        *setting = {text, number, ColumnOf(line, value.Begin), readable};
    }

    void ParseQuotedFileLine(const std::string& line, unsigned number, Span all) {
        std::size_t close = line.find('"', all.Begin + 1);
        // A quote that is not found is npos and lands here as well.
        if (close >= all.End) {
            Report(number, ColumnOf(line, all.Begin), "the file name's closing double quote is missing");
            return;
        }
        Span rest = Trim(line, close + 1, all.End);
        // With nothing after the closing quote the span is empty at the line's trimmed end, so the
        // column points just past the last character.
        if (rest.Begin == rest.End || line[rest.Begin] != '=') {
            Report(number, ColumnOf(line, rest.Begin), "expected = and the label after the quoted file name");
            return;
        }
        ParseFileLine(line, number, {all.Begin + 1, close}, Trim(line, rest.Begin + 1, rest.End));
    }

    void ParseFileLine(const std::string& line, unsigned number, Span name, Span label) {
        if (name.Begin == name.End) {
            Report(number, ColumnOf(line, name.Begin), "no file name before =");
            return;
        }
        DescribedFile file;
        file.Line = number;
        file.NameColumn = ColumnOf(line, name.Begin);
        file.LabelColumn = ColumnOf(line, label.Begin);
        file.Written = line.substr(name.Begin, name.End - name.Begin);
        if (label.Begin < label.End && line[label.Begin] == '"') {
            // Without the length test a label of one lone quote would serve as its own closing
            // quote.
            if (label.End - label.Begin < 2 || line[label.End - 1] != '"') {
                Report(number, ColumnOf(line, label.Begin), "the caption's closing double quote is missing");
                return;
            }
            file.CaptionMarked = true;
            label = {label.Begin + 1, label.End - 1};
        }
        if (!Convert(line, number, name, file.Name)) return;
        if (!Convert(line, number, label, file.Label)) return;
        // The names in Install.log use backslashes; Written, taken earlier, keeps the slashes as
        // the person typed them.
        for (char& c : file.Name) {
            if (c == '/') c = '\\';
        }
        description_.Files.push_back(file);
    }

    const std::string& name_;
    std::vector<Problem>& problems_;
    Description description_;
};

}  // namespace

std::string DescribeUnconvertible(const ConversionFailure& failure) {
    if (failure.InvalidUtf8) return "bytes that are not UTF-8 text";
    // FixUnconvertible tests the same ranges in the same order and must stay in step, since
    // Convert joins the two texts into one message.
    if (failure.CodePoint < 0x20 || (failure.CodePoint >= 0x7F && failure.CodePoint < 0xA0)) {
        return "a control character (" + CodePointName(failure.CodePoint) + ")";
    }
    // An e followed by U+0301 looks like é but is two characters, and the second has no place of
    // its own in Windows-1252.
    if (failure.CodePoint >= 0x300 && failure.CodePoint <= 0x36F) {
        return "a combining accent (" + CodePointName(failure.CodePoint) +
               "), which Windows-1252 has only as part of an accented letter";
    }
    return "the character " + CharacterName(failure.CodePoint) +
           ", which Windows-1252, the character set of Install.log, does not have";
}

std::string FixUnconvertible(const ConversionFailure& failure) {
    if (failure.InvalidUtf8) return "save the description as UTF-8";
    if (failure.CodePoint < 0x20 || (failure.CodePoint >= 0x7F && failure.CodePoint < 0xA0)) return "remove it";
    if (failure.CodePoint >= 0x300 && failure.CodePoint <= 0x36F) return "write the accented letter as one character";
    return "replace it";
}

Description ParseDescription(const std::string& text, const std::string& name, std::vector<Problem>& problems) {
    return Parser(name, problems).Parse(text);
}
