// Fuzz target of the Install.log loader and of logcheck's checks. The log comes
// from a folder the user does not control, so no sequence of bytes may make
// either of them read or write out of bounds, and what they say must hold
// together. Each input is loaded as the uninstaller loads it (no base folder),
// as the installer does with a short and with a long base folder, and then
// checked by logcheck. A broken invariant aborts, which the fuzzer and the
// corpus replay report like any crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/install_log.h"
#include "common/labels.h"
#include "common/paths.h"
#include "common/text_encoding.h"
#include "tools/logcheck/logcheck.h"

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
#define REQUIRE(condition) Require(condition, #condition)

// The base folders the installer could propose: a usual one, and one so long
// that most product folders push the destination past 255 characters.
const char ShortBase[] = "C:\\Program Files\\";
const std::string LongBase = "C:\\" + std::string(240, 'b') + "\\";

const char* CurrentBase = ShortBase;
int LookupCalls = 0;

void LookUpBaseFolder(char (&baseFolder)[PathCapacity]) {
    ++LookupCalls;
    REQUIRE(CopyText(baseFolder, CurrentBase));
}

struct Loaded {
    bool Ok;
    std::unique_ptr<InstallLog> Log;
    LoadFailure Failure;
    int LookupCalls;
};

Loaded Load(const std::uint8_t* data, std::size_t size, const char* base) {
    Loaded r{false, std::make_unique<InstallLog>(), LoadFailure{}, 0};
    MemorySource source(reinterpret_cast<const char*>(data), size);
    CurrentBase = base;
    LookupCalls = 0;
    r.Ok = ReadInstallLog(source, base != nullptr ? LookUpBaseFolder : nullptr, *r.Log, &r.Failure);
    r.LookupCalls = LookupCalls;
    return r;
}

bool Terminated(const char* text, std::size_t capacity) {
    return std::memchr(text, '\0', capacity) != nullptr;
}

// Written apart from the path rules' own code: a name stays inside the folder
// it is appended to, however Windows reads it. Windows drops trailing dots and
// blanks from each component, so a component that is empty after that is the
// folder itself, its parent or a root.
bool StaysInside(const char* name) {
    if (std::strpbrk(name, ":/") != nullptr) return false;
    const char* component = name;
    for (const char* p = name;; ++p) {
        if (*p != '\\' && *p != '\0') continue;
        const char* end = p;
        while (end != component && (end[-1] == '.' || end[-1] == ' ')) --end;
        if (end == component) return false;
        if (*p == '\0') return true;
        component = p + 1;
    }
}

// Every name a loaded log gives passed the path rules. The product folder and
// a caption may be empty as a whole (no Uninstall entry; a shortcut ".lnk").
bool PlainName(const char* name, bool mayBeEmpty) {
    if (mayBeEmpty && name[0] == '\0') return true;
    return CheckRelativePath(name) == PathProblem::None && StaysInside(name);
}

// A caption's shortcut file is the caption plus ".lnk": dots may end it.
bool PlainCaption(const char* caption) {
    if (caption[0] == '\0') return true;
    return CheckCaption(caption) == PathProblem::None && StaysInside(caption);
}

// What a loaded log promises the programs that use it.
void CheckLoaded(const InstallLog& log) {
    REQUIRE(Terminated(log.ProductName, sizeof log.ProductName));
    REQUIRE(Terminated(log.FolderName, sizeof log.FolderName));
    REQUIRE(Terminated(log.DefaultTargetDir, sizeof log.DefaultTargetDir));
    REQUIRE(Terminated(log.GroupName, sizeof log.GroupName));
    REQUIRE(PlainName(log.FolderName, true));
    REQUIRE(PlainName(log.GroupName, false));
    REQUIRE(SystemStartMenuFolderLength(log.GroupName) == 0);
    REQUIRE(std::strlen(log.ProductName) <= CheckProductNameLimit(0).Limit);
    REQUIRE(CheckFolderNameLimits(log.FolderName).Problem == LimitProblem::None);
    REQUIRE(CheckGroupFolderLimit(log.GroupName).Problem == LimitProblem::None);
    REQUIRE(log.EntryCount <= MaxEntries);
    for (std::size_t i = 0; i <= MaxEntries; ++i) {
        const LogEntry& entry = log.Entries[i];
        if (i == 0 || i > log.EntryCount) {
            REQUIRE(entry.FileName.Length == 0 && entry.FileName.Text[0] == '\0');
            REQUIRE(entry.Label.Length == 0 && entry.Label.Text[0] == '\0');
            continue;
        }
        REQUIRE(entry.FileName.Length <= MaxEntryText && entry.FileName.Text[entry.FileName.Length] == '\0');
        REQUIRE(entry.Label.Length <= MaxEntryText && entry.Label.Text[entry.Label.Length] == '\0');
        REQUIRE(PlainName(entry.FileName.Text, false));
        if (ClassifyLabel(entry.Label.Text) == LabelKind::Caption) REQUIRE(PlainCaption(entry.Label.Text));
        if (ClassifyLabel(entry.Label.Text) == LabelKind::Deinst) {
            REQUIRE(CheckUninstallerFileName(entry.FileName.Text) == UninstallerNameProblem::None);
        }
        REQUIRE(CheckEntryLimits(log.FolderName, log.GroupName, entry.FileName.Text, entry.Label.Text).Problem ==
                LimitProblem::None);
    }
}

// Where a refusal points: logcheck quotes that line and names the entry.
void CheckFailure(const LoadFailure& f) {
    REQUIRE(f.Problem != LogProblem::None);
    REQUIRE(f.Line >= 1 && f.Line <= 7 + 2 * MaxEntries);
    REQUIRE(f.Entry == (f.Line >= 8 ? (f.Line - 6) / 2 : 0));
}

bool SameFailure(const LoadFailure& a, const LoadFailure& b) {
    return a.Problem == b.Problem && a.Line == b.Line && a.Entry == b.Entry && a.Column == b.Column &&
           a.Count == b.Count && a.Path == b.Path && a.PathColumn == b.PathColumn && a.Count16 == b.Count16 &&
           a.Limit.Problem == b.Limit.Problem && a.Limit.Length == b.Limit.Length &&
           a.Uninstaller == b.Uninstaller;
}

bool SameContent(const InstallLog& a, const InstallLog& b) {
    return std::memcmp(a.ProductName, b.ProductName, sizeof a.ProductName) == 0 &&
           std::memcmp(a.FolderName, b.FolderName, sizeof a.FolderName) == 0 &&
           std::memcmp(a.GroupName, b.GroupName, sizeof a.GroupName) == 0 && a.EntryCount == b.EntryCount &&
           std::memcmp(a.Entries, b.Entries, sizeof a.Entries) == 0;
}

// The installer's load agrees with the uninstaller's, except that it may
// refuse a destination that grows too long; it asks for the base folder once,
// right after a good line 4.
void CheckInstallerLoad(const Loaded& plain, const Loaded& installer, const char* base) {
    bool pastLine4 = plain.Ok || plain.Failure.Line > 4;
    REQUIRE(installer.LookupCalls == (pastLine4 ? 1 : 0));
    if (!installer.Ok && installer.Failure.Problem == LogProblem::TargetDirTooLong) {
        REQUIRE(pastLine4 && installer.Failure.Line == 4);
        // The base folder is UTF-8, the folder name Windows-1252: one UTF-16
        // unit for each of its bytes.
        REQUIRE(Utf16Length(base) + std::strlen(plain.Log->FolderName) > MaxDefaultTargetDir);
        return;
    }
    REQUIRE(installer.Ok == plain.Ok);
    if (!plain.Ok) {
        REQUIRE(SameFailure(installer.Failure, plain.Failure));
        return;
    }
    REQUIRE(SameContent(*installer.Log, *plain.Log));
    // The destination is UTF-8: the base folder as it is, the folder name
    // converted from Windows-1252.
    char expected[sizeof installer.Log->DefaultTargetDir] = "";
    REQUIRE(CopyText(expected, base) && AppendWindows1252(expected, plain.Log->FolderName));
    REQUIRE(std::string(installer.Log->DefaultTargetDir) == expected);
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// logcheck loads with the same loader, so it calls the same logs loadable; its
// report is whole lines, and every warning it counts is one of them.
void CheckLogCheck(const std::uint8_t* data, std::size_t size, const Loaded& plain) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Half of the listed files are "present", so both kinds of warning occur.
    LogCheck check = CheckInstallLog(text, [](const std::string& name) { return name.size() % 2 == 0; });
    REQUIRE(check.Loadable == plain.Ok);
    REQUIRE(!check.Report.empty() && check.Report.back() == '\n');
    if (!check.Loadable) {
        REQUIRE(check.Report.compare(0, 9, "refused: ") == 0);
        REQUIRE(check.Warnings == 0);
        return;
    }
    REQUIRE(check.Report.compare(0, 9, "loadable\n") == 0);
    REQUIRE(check.Report.find("  entries:  " + std::to_string(plain.Log->EntryCount) + "\n") != std::string::npos);
    REQUIRE(check.Warnings >= 1);  // the odd-length "Install.log" is never present
    REQUIRE(CountOf(check.Report, "\nwarning: ") == static_cast<std::size_t>(check.Warnings));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Loaded plain = Load(data, size, nullptr);
    REQUIRE(plain.LookupCalls == 0);
    if (plain.Ok) {
        CheckLoaded(*plain.Log);
        REQUIRE(plain.Log->DefaultTargetDir[0] == '\0');
    } else {
        CheckFailure(plain.Failure);
    }
    for (const char* base : {ShortBase, LongBase.c_str()}) {
        CheckInstallerLoad(plain, Load(data, size, base), base);
    }
    CheckLogCheck(data, size, plain);
    return 0;
}
