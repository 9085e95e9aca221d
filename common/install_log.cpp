#include "common/install_log.h"

#include <cstring>
#include <initializer_list>

#include "common/labels.h"
#include "common/texts.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void CountParser::Fail(CountProblem problem) {
    state_ = State::Failed;
    problem_ = problem;
    problemColumn_ = column_;
}

void CountParser::Feed(char c) {
    ++column_;
    switch (state_) {
    case State::Blanks:
        if (c == ' ') return;
        if (c == '+' || c == '-') {
            negative_ = c == '-';
            state_ = State::Sign;
        } else if (c == '$' || c == 'x' || c == 'X') {
            state_ = State::HexPrefix;
        } else if (c == '0') {
            state_ = State::Zero;
        } else if (IsDigit(c)) {
            magnitude_ = static_cast<std::uint64_t>(c - '0');
            state_ = State::Decimal;
        } else {
            Fail(CountProblem::InvalidCharacter);
        }
        return;
    case State::Sign:
        if (IsDigit(c)) {
            magnitude_ = static_cast<std::uint64_t>(c - '0');
            state_ = State::Decimal;
        } else if (c == '$' || c == 'x' || c == 'X') {
            Fail(CountProblem::SignBeforeHexPrefix);
        } else {
            Fail(CountProblem::InvalidCharacter);
        }
        return;
    case State::Zero:
        if (c == 'x' || c == 'X') {
            state_ = State::HexPrefix;
            return;
        }
        state_ = State::Decimal;
        [[fallthrough]];
    case State::Decimal:
        if (IsDigit(c)) {
            magnitude_ = magnitude_ * 10 + static_cast<std::uint64_t>(c - '0');
            if (magnitude_ > (negative_ ? 2147483648u : 2147483647u)) Fail(CountProblem::OutOfRange);
        } else {
            Fail(c == ' ' ? CountProblem::TrailingBlank : CountProblem::InvalidCharacter);
        }
        return;
    case State::HexPrefix:
    case State::Hex: {
        int digit = HexValue(c);
        if (digit < 0) {
            bool afterDigits = state_ == State::Hex;
            Fail(c == ' ' && afterDigits ? CountProblem::TrailingBlank : CountProblem::InvalidCharacter);
            return;
        }
        state_ = State::Hex;
        if (hexDigits_ > 0 || digit != 0) ++hexDigits_;
        if (hexDigits_ > 8) {
            Fail(CountProblem::TooManyHexDigits);
            return;
        }
        magnitude_ = magnitude_ * 16 + static_cast<std::uint64_t>(digit);
        return;
    }
    case State::Failed:
        return;
    }
}

CountResult CountParser::Finish() const {
    switch (state_) {
    case State::Failed:
        return {problem_, problemColumn_, 0};
    case State::Blanks:
        return {column_ == 0 ? CountProblem::Empty : CountProblem::NoDigits, column_, 0};
    case State::Sign:
    case State::HexPrefix:
        return {CountProblem::NoDigits, column_, 0};
    case State::Zero:
        return {CountProblem::None, 0, 0};
    case State::Decimal: {
        std::int64_t value = negative_ ? -static_cast<std::int64_t>(magnitude_)
                                       : static_cast<std::int64_t>(magnitude_);
        return {CountProblem::None, 0, static_cast<std::int32_t>(value)};
    }
    case State::Hex:
        return {CountProblem::None, 0, static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude_))};
    }
    return {CountProblem::InvalidCharacter, column_, 0};
}

CountResult ParseCount(const char* text, std::size_t length) {
    CountParser parser;
    for (std::size_t i = 0; i < length; ++i) parser.Feed(text[i]);
    return parser.Finish();
}

namespace {

// The loader's running state: where in the file it is and what went wrong.
class Loader {
public:
    Loader(ByteSource& source, LoadFailure& failure) : reader_(source), failure_(failure) {}

    bool Refuse(LogProblem problem) {
        failure_.Problem = problem;
        failure_.Line = line_;
        return false;
    }

    // For a rule on an entry's file name that only its label line decides.
    bool RefuseFileName(LogProblem problem) {
        Refuse(problem);
        --failure_.Line;
        return false;
    }

    // Reads the next line into `text`; counts lines for the failure report.
    bool ReadLine(char* text, std::size_t capacity, std::size_t* length) {
        ++line_;
        return reader_.ReadLine(text, capacity, length);
    }

    bool ReadHeader(const char* expected) {
        char text[64];
        std::size_t length = 0;
        if (!ReadLine(text, sizeof text, &length)) return Refuse(LogProblem::ReadError);
        std::size_t expectedLength = std::strlen(expected);
        std::size_t kept = length < sizeof text ? length : sizeof text - 1;
        std::size_t column = 0;
        while (column < kept && column < expectedLength && text[column] == expected[column]) ++column;
        if (column == expectedLength && length == expectedLength) return true;
        failure_.Column = column + 1;
        return Refuse(LogProblem::HeaderMismatch);
    }

    bool ReadCount(std::uint16_t* count) {
        ++line_;
        CountParser parser;
        for (;;) {
            int c = reader_.NextChar();
            if (c == LineReader::ReadError) return Refuse(LogProblem::ReadError);
            if (c == LineReader::LineEnd) break;
            parser.Feed(static_cast<char>(c));
        }
        CountResult result = parser.Finish();
        if (result.Problem != CountProblem::None) {
            failure_.Count = result.Problem;
            failure_.Column = result.Column;
            return Refuse(LogProblem::CountInvalid);
        }
        *count = static_cast<std::uint16_t>(static_cast<std::uint32_t>(result.Value) & 0xFFFF);
        return true;
    }

    // An entry line: stored cut to 99 characters; the file must go on after it.
    bool ReadEntryLine(ShortString& text) {
        std::size_t length = 0;
        if (!ReadLine(text.Text, MaxEntryText + 1, &length)) return Refuse(LogProblem::ReadError);
        bool failed = false;
        if (reader_.AtEnd(&failed)) return Refuse(LogProblem::EndsAfterLine);
        if (failed) return Refuse(LogProblem::ReadError);
        text.Length = static_cast<std::uint16_t>(length < MaxEntryText ? length : MaxEntryText);
        return true;
    }

    // A NUL byte inside a line would hide the rest of it from every check and
    // from Windows, but not from what the packager reads in the file.
    bool RefuseNul(const char* text, std::size_t length, LogProblem problem) {
        std::size_t shown = std::strlen(text);
        if (shown >= length) return true;
        failure_.Path = PathProblem::InvalidCharacter;
        failure_.PathColumn = shown + 1;
        return Refuse(problem);
    }

    // Every name the log gives is a plain relative path; see CheckRelativePathAt
    // (CheckCaptionAt for a caption).
    bool CheckPath(const char* text, LogProblem problem) {
        return CheckedPath(CheckRelativePathAt(text), problem);
    }

    bool CheckedPath(PathCheck check, LogProblem problem) {
        if (check.Problem == PathProblem::None) return true;
        failure_.Path = check.Problem;
        failure_.PathColumn = check.Column;
        return Refuse(problem);
    }

    bool CheckLimit(LimitCheck check) {
        if (check.Problem == LimitProblem::None) return true;
        failure_.Limit = check;
        return Refuse(LogProblem::LimitExceeded);
    }

private:
    LineReader reader_;
    LoadFailure& failure_;
    unsigned line_ = 0;
};

}  // namespace

void RemoveProgrammePrefix(char* folder) {
    constexpr std::size_t prefixLength = sizeof texts::ProgrammePrefix - 1;
    for (std::size_t i = 0; i < prefixLength; ++i) {
        char c = folder[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != texts::ProgrammePrefix[i]) return;
    }
    std::memmove(folder, folder + prefixLength, std::strlen(folder + prefixLength) + 1);
}

bool ReadInstallLog(ByteSource& source, BaseFolderLookup findBaseFolder, InstallLog& log,
                    LoadFailure* failure) {
    LoadFailure ignored;
    LoadFailure& why = failure != nullptr ? *failure : ignored;
    why = LoadFailure{};
    std::memset(&log, 0, sizeof log);
    Loader loader(source, why);
    std::size_t length = 0;

    if (!loader.ReadHeader(texts::LogHeaderLine1)) return false;
    if (!loader.ReadHeader(texts::LogHeaderLine2)) return false;

    if (!loader.ReadLine(log.ProductName, MaxProductName + 1, &length)) {
        return loader.Refuse(LogProblem::ReadError);
    }
    if (!loader.CheckLimit(CheckProductNameLimit(length))) return false;

    char folder[sizeof texts::ProgrammePrefix - 1 + MaxFolderName + 1];
    if (!loader.ReadLine(folder, sizeof folder, &length)) return loader.Refuse(LogProblem::ReadError);
    if (length >= sizeof folder) return loader.Refuse(LogProblem::FolderNameTooLong);
    if (!loader.RefuseNul(folder, length, LogProblem::UnsafeFolderName)) return false;
    RemoveProgrammePrefix(folder);
    if (std::strlen(folder) > MaxFolderName) return loader.Refuse(LogProblem::FolderNameTooLong);
    CopyText(log.FolderName, folder);
    // An empty product folder is allowed: the installer then proposes the
    // base folder itself and writes no Uninstall entry.
    if (log.FolderName[0] != '\0' && !loader.CheckPath(log.FolderName, LogProblem::UnsafeFolderName)) return false;
    if (!loader.CheckLimit(CheckFolderNameLimits(log.FolderName))) return false;
    if (findBaseFolder != nullptr) {
        // The base folder is UTF-8, the folder name still Windows-1252: the
        // length counts both in UTF-16 units, and the destination is UTF-8.
        char base[PathCapacity] = "";
        findBaseFolder(base);
        if (Utf16Length(base) + std::strlen(log.FolderName) > MaxDefaultTargetDir ||
            !CopyText(log.DefaultTargetDir, base) || !AppendWindows1252(log.DefaultTargetDir, log.FolderName)) {
            return loader.Refuse(LogProblem::TargetDirTooLong);
        }
    }

    if (!loader.ReadLine(log.GroupName, MaxGroupName + 1, &length)) {
        return loader.Refuse(LogProblem::ReadError);
    }
    if (length > MaxGroupName) return loader.Refuse(LogProblem::GroupNameTooLong);
    if (!loader.RefuseNul(log.GroupName, length, LogProblem::UnsafeGroupName)) return false;
    // Before the path rule: "Startup." is refused as the system's folder it names.
    if (SystemStartMenuFolderLength(log.GroupName) > 0) return loader.Refuse(LogProblem::SystemGroupName);
    if (!loader.CheckPath(log.GroupName, LogProblem::UnsafeGroupName)) return false;
    if (!loader.CheckLimit(CheckGroupFolderLimit(log.GroupName))) return false;

    if (!loader.ReadLine(nullptr, 0, &length)) return loader.Refuse(LogProblem::ReadError);

    if (!loader.ReadCount(&log.EntryCount)) return false;
    if (log.EntryCount > MaxEntries) {
        why.Count16 = log.EntryCount;
        return loader.Refuse(LogProblem::TooManyEntries);
    }

    for (unsigned i = 1; i <= log.EntryCount; ++i) {
        why.Entry = i;
        LogEntry& entry = log.Entries[i];
        if (!loader.ReadEntryLine(entry.FileName)) return false;
        if (!loader.RefuseNul(entry.FileName.Text, entry.FileName.Length, LogProblem::UnsafeFileName) ||
            !loader.CheckPath(entry.FileName.Text, LogProblem::UnsafeFileName)) {
            return false;
        }
        if (!loader.ReadEntryLine(entry.Label)) return false;
        if (!loader.RefuseNul(entry.Label.Text, entry.Label.Length, LogProblem::UnsafeCaption)) return false;
        // The empty caption makes the shortcut ".lnk" in the group folder.
        LabelKind kind = ClassifyLabel(entry.Label.Text);
        if (kind == LabelKind::Caption && entry.Label.Text[0] != '\0' &&
            !loader.CheckedPath(CheckCaptionAt(entry.Label.Text), LogProblem::UnsafeCaption)) {
            return false;
        }
        if (kind == LabelKind::Deinst) {
            why.Uninstaller = CheckUninstallerFileName(entry.FileName.Text);
            if (why.Uninstaller != UninstallerNameProblem::None) {
                return loader.RefuseFileName(LogProblem::UninstallerName);
            }
        }
        LimitCheck limit = CheckEntryLimits(log.FolderName, log.GroupName, entry.FileName.Text, entry.Label.Text);
        if (!loader.CheckLimit(limit)) {
            if (limit.Problem == LimitProblem::InstalledFolder || limit.Problem == LimitProblem::InstalledFile) {
                --why.Line;
            }
            return false;
        }
    }
    why.Entry = 0;
    return true;
}

namespace {

template <std::size_t N> void TextToUtf8(char (&text)[N]) {
    char bytes[N];
    CopyText(bytes, text);
    text[0] = '\0';
    AppendWindows1252(text, bytes);
}

}  // namespace

void ConvertLogToUtf8(InstallLog& log) {
    TextToUtf8(log.ProductName);
    TextToUtf8(log.FolderName);
    TextToUtf8(log.GroupName);
    for (unsigned i = 1; i <= log.EntryCount && i <= MaxEntries; ++i) {
        for (ShortString* text : {&log.Entries[i].FileName, &log.Entries[i].Label}) {
            char bytes[MaxEntryText + 1];
            std::memcpy(bytes, text->Text, text->Length);
            text->Text[0] = '\0';
            AppendWindows1252Bytes(text->Text, sizeof text->Text, bytes, text->Length);
            text->Length = static_cast<std::uint16_t>(std::strlen(text->Text));
        }
    }
}
