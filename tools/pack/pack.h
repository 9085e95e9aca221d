// The packaging tool's core: from a description file and the listing of a
// product folder to the entries of Install.log and its exact bytes, or to the
// list of everything that the installer could not install as described, each
// with the file, folder or description line it concerns and what to change.
// Nothing here touches the file system (distribution.h does), so every rule
// is tested on listings made up in memory.
//
// The description, UTF-8 (a byte-order mark is allowed), any line ends:
//
//   # a comment line
//   product: Kestrow Sample 1.0     the product's name (line 3 of Install.log)
//   folder: Kestrow Sample          its folder, one name (line 4, after C:\PROGRAMME\)
//   group: Kestrow Sample           its Start-menu group, one name (line 5)
//   uninstaller: uninst.exe         optional: the name the uninstaller is listed under
//   version: 1.0                    optional, for package managers: the product's version,
//   publisher: Kestrow Software     who publishes it,
//   url: https://example.com/editor its web page
//   license: Proprietary            and its licence (each at most 255 characters;
//                                   the first three go into setup.exe's stamp)
//   hello.exe = Kestrow Sample      a file of the product folder and its label:
//   docs/leia-me.txt = Leia-me      a shortcut caption, or one of the tags
//   setup-data.ini = NEINIFNOTEXIST!   DEINST! EXEC! AUTOSTART! NEIN! NEINIFNOTEXIST!
//
// A setting is a word, a colon and its value; a file line is the file's path
// in the product folder ('/' or '\' between folders), '=' and the label;
// blanks around names and values do not count. A file name holding '=' is
// written in double quotes. A label in double quotes is a shortcut caption on
// purpose: the tool then does not refuse it as a mistyped tag ("EXEC !",
// "DEINST", "GO!"), and it can never be a tag. Every file of the product folder that no line
// names is listed with NEIN!; the uninstaller (DEINST!) and Install.log itself
// (NEIN!) are added unless a line lists them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct InstallLog;

// The limits of what the installer can install, beyond the log's own limits
// of 200 entries and 99 characters per file name or label, are the loader's:
// common/log_limits.h.
// The version, publisher and web address travel in setup.exe's stamp
// (common/stamp.h), at most 255 characters each.
inline constexpr std::size_t MaxProductDetail = 255;

// One thing in the product folder, as the file system lists it. A symbolic
// link to a file is followed: the file it leads to is packed under the
// link's name. A link to a folder is not followed (its files would be packed
// a second time, or without end through a loop) and is refused, as is a link
// that leads nowhere.
struct ProductItem {
    enum class Kind { File, Folder, Other, FolderLink, BrokenLink };
    std::string Path;  // UTF-8, relative to the product folder, '/' between folders
    Kind Type;
    std::string LinkTarget = {};  // a link's target as the link holds it, UTF-8; empty when no link
};

// Files and folders that an operating system or a tool leaves in a folder
// without anyone asking, and that no product means to install: a name
// pattern ('*' stands for any run of characters; compared without regard to
// ASCII letter case) and what makes it. The tool skips them, with a note,
// unless the description names the file.
struct LitterName {
    const char* Pattern;
    bool Folder;  // a folder: everything below it is skipped too
    const char* Maker;
};
extern const LitterName LitterNames[];
extern const std::size_t LitterNameCount;

// The entry of LitterNames that the last part of `path` (UTF-8, '/' between
// folders) matches, or of the first of its folders that matches a folder's;
// null when none does. `isFolder` tells whether the last part is a folder.
const LitterName* FindLitter(const std::string& path, bool isFolder);

// Why a product cannot be packaged as described: where, and what to change.
struct Problem {
    std::string Where;  // "product.txt:4:9", "file \"data/a.txt\"", "folder \"data\"", ...
    std::string What;
};

enum class EntryRole { ProductFile, Uninstaller, Log };

struct PlannedEntry {
    std::string FileName;  // Windows-1252, '\' between folders, as Install.log lists it
    std::string Label;     // Windows-1252
    EntryRole Role;
    std::string Source;    // product files: their ProductItem path
};

struct Plan {
    std::string ProductName;  // Windows-1252
    std::string FolderName;
    std::string GroupName;
    // For package managers, each optional: empty when the description does
    // not give it. Windows-1252.
    std::string ProductVersion;
    std::string Publisher;
    std::string Url;
    std::string License;
    std::vector<PlannedEntry> Entries;  // in install order
    // Where the description sets each text a package manager's manifest
    // takes ("product.txt:3:10"), for messages; empty when not known.
    struct Places {
        std::string Product, Folder, Version, Publisher, Url, License;
    } At;
    // Said on standard error, not refused: a missing version line (Warnings),
    // skipped litter and followed links (Notes).
    std::vector<Problem> Warnings;
    std::vector<Problem> Notes;
};

// Reads the description and checks the product against it. `descriptionName`
// is how messages name the description file. The plan is complete only when
// no problem is returned. Problems come by the description's lines, then
// those about the description as a whole, then the product's files.
Plan PlanDistribution(const std::string& description, const std::string& descriptionName,
                      const std::vector<ProductItem>& product, std::vector<Problem>& problems);

// Install.log for a plan: Windows-1252, CR LF, the two header lines, the
// product, C:\PROGRAMME\ and the folder, the group, an empty line, the count,
// a file-name line and a label line per entry, and one empty line after them.
std::string ComposeInstallLog(const Plan& plan);

// True when a loaded log holds exactly what the plan says; otherwise
// `difference` names the first field that differs.
bool LogMatchesPlan(const InstallLog& log, const Plan& plan, std::string* difference);

// The uninstaller's name when the description gives none: "uninst-" and the
// product folder's name in plain ASCII letters, digits and dashes, ".exe".
// A machine-wide install copies the uninstaller into the shared Windows
// folder, so one product's must not replace another's.
std::string DefaultUninstallerName(const std::string& folderName);

// A text of the log for a message: UTF-8 in double quotes.
std::string Quoted(const std::string& windows1252);
