#include "tools/logcheck/logcheck.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "common/install_log.h"
#include "common/labels.h"
#include "common/load_refusal.h"
#include "common/log_limits.h"
#include "common/path_limits.h"
#include "common/texts.h"
#ifndef _WIN32
#include "common/windows1252.h"
#endif

namespace {

std::string Number(std::size_t n) {
    return std::to_string(n);
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// How long a destination the installer takes for this log, by the limits it
// checks before it makes anything (common/path_limits.h). An install over an
// earlier version sets each file it replaces aside under its name and a
// suffix of 12 characters, so it needs that much more room: where that does
// not fit below the longest default folder, the installer would refuse such
// an upgrade there.
template <typename Warn> void CheckDestinationRoom(const InstallLog& loaded, std::string& report, Warn warn) {
    auto log = std::make_unique<InstallLog>(loaded);
    ConvertLogToUtf8(*log);
    std::size_t plain = LongestProductFolder(*log, false);
    std::size_t asides = LongestProductFolder(*log, true);
    report += "  destination: at most " + Number(plain) + " characters (" + Number(asides) +
              " for an install over an earlier version)\n";
    std::size_t proposed = LongestDefaultProductFolder(*log);
    if (log->FolderName[0] != '\0' && proposed > asides) {
        warn("an install over an earlier version in the longest default folder (" +
             Number(LongestDefaultFolder(DefaultFolder::Base)) + " characters and the product folder, " +
             Number(proposed) + ") would need more than the " + Number(MaxFilePath) +
             " characters of a Windows path for the names files are set aside under, and the installer would "
             "refuse it there; the destination leaves room for " + Number(asides) +
             ": shorten the longest file name or the product folder's name");
    }
}

}  // namespace

LogCheck CheckInstallLog(const std::string& data, const std::function<bool(const std::string&)>& fileExists) {
    LogCheck check;
    auto log = std::make_unique<InstallLog>();
    LoadFailure failure{};
    MemorySource source(data.data(), data.size());
    check.Loadable = ReadInstallLog(source, nullptr, *log, &failure);

    if (!check.Loadable) {
        check.Report = "refused: " + DescribeLoadFailure(failure, data);
        return check;
    }

    std::vector<std::string> lines = LogLines(data, 7 + 2 * static_cast<std::size_t>(log->EntryCount));
    std::string& r = check.Report;
    r += "loadable\n";
    r += "  product:  " + QuoteLogText(log->ProductName) + "\n";
    r += "  folder:   " + QuoteLogText(log->FolderName) + "\n";
    r += "  group:    " + QuoteLogText(log->GroupName) + "\n";
    r += "  entries:  " + Number(log->EntryCount) + "\n";

    std::string warnings;
    auto warn = [&](const std::string& text) {
        warnings += "warning: " + text + "\n";
        ++check.Warnings;
    };
    CheckDestinationRoom(*log, r, warn);
    if (log->FolderName[0] == '\0') {
        warn("the product folder (line 4) is empty: no Uninstall entry is written, so the product does not "
             "appear in the list of installed programs");
    }

    int uninstallers = 0;
    bool listsItself = false;
    for (unsigned i = 1; i <= log->EntryCount; ++i) {
        const LogEntry& entry = log->Entries[i];
        std::string fileName(entry.FileName.Text, entry.FileName.Length);
        LabelKind kind = ClassifyLabel(entry.Label.Text);
        r += "  " + Number(i) + "\t" + QuoteLogText(fileName) + "\t" +
             (kind == LabelKind::Caption ? "shortcut " + QuoteLogText(entry.Label.Text) : LabelKindName(kind)) + "\n";

        std::size_t fileLine = 7 + 2 * i - 1;
        if (lines[fileLine - 1].size() > MaxEntryText) {
            warn("the file name of entry " + Number(i) + " (line " + Number(fileLine) +
                 ") is cut to its first 99 characters");
        }
        if (lines[fileLine].size() > MaxEntryText) {
            warn("the label of entry " + Number(i) + " (line " + Number(fileLine + 1) +
                 ") is cut to its first 99 characters");
        }
        if (!fileExists(fileName)) warn("entry " + Number(i) + ", " + QuoteLogText(fileName) + ", is not beside the log");
        if (LooksLikeMistypedTag(entry.Label.Text)) {
            warn("the label of entry " + Number(i) + " (line " + Number(fileLine + 1) + "), " +
                 QuoteLogText(entry.Label.Text) + ", looks like a mistyped tag; the programs make it the caption of a "
                 "shortcut (the tags are DEINST!, EXEC!, AUTOSTART!, NEIN! and NEINIFNOTEXIST!, in capitals)");
        }
        if (kind == LabelKind::Deinst) ++uninstallers;
        if (EqualsIgnoringCase(fileName, texts::LogFileName)) listsItself = true;
    }
    if (!listsItself) {
        warn("the log does not list Install.log itself, so it is not installed and the uninstaller "
             "will find no log");
    }
    if (uninstallers == 0) warn("no entry is tagged DEINST!, so no uninstaller is installed");
    if (uninstallers > 1) {
        warn(Number(uninstallers) + " entries are tagged DEINST!; each is installed and the last one is "
             "registered as the uninstaller");
    }
    r += warnings;
    return check;
}

bool ListedFileBeside(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    std::string relative = name;
#else
    std::string relative = Windows1252ToUtf8(name);
    for (char& c : relative) {
        if (c == '\\') c = '/';
    }
#endif
    std::FILE* file = std::fopen((folder + relative).c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

std::string ForTerminal(const std::string& text) {
#ifdef _WIN32
    return text;
#else
    return Windows1252ToUtf8(text);
#endif
}
