/*
 * Works out what a distribution holds from the product's description and the listing of its
 * folder. Planner::Run goes through its checks in a fixed order; they share plan_, files_,
 * folders_ and the uninstaller's name, and each reports its problems and lets the next go on, so
 * one run shows many of them. Only when none was added are the entries sorted, written as
 * Install.log and read back by the programs' own loader. PlanDistribution then puts the problems
 * in reading order. Names are compared with their case folded, as Windows does.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "common/install_log.h"
#include "common/labels.h"
#include "common/load_refusal.h"
#include "common/log_limits.h"
#include "common/path_limits.h"
#include "common/name_rules.h"
#include "common/paths.h"
#include "common/texts.h"
#include "tools/pack/description.h"
#include "tools/pack/pack.h"
#include "common/windows1252.h"

// The litter list. Version-control folders and files count too: they are
// the packager's history, never the product's.
const LitterName LitterNames[] = {
    {".DS_Store", false, "the macOS Finder (folder view settings)"},
    {"._*", false, "macOS (a file's resource fork, written beside it on other file systems)"},
    {"Icon\r", false, "the macOS Finder (a folder's own icon)"},
    {"__MACOSX", true, "macOS's archive utility (resource forks of the files it packed)"},
    {".Spotlight-V100", true, "macOS (Spotlight's index of a volume)"},
    {".Trashes", true, "macOS (a volume's trash)"},
    {".fseventsd", true, "macOS (a volume's file event log)"},
    {".TemporaryItems", true, "macOS (a volume's temporary files)"},
    {"Thumbs.db", false, "Windows Explorer (its thumbnail cache)"},
    {"ehthumbs.db", false, "Windows Media Center (its thumbnail cache)"},
    {"ehthumbs_vista.db", false, "Windows Media Center (its thumbnail cache)"},
    {"desktop.ini", false, "Windows Explorer (folder view settings)"},
    {"$RECYCLE.BIN", true, "Windows (a drive's recycle bin)"},
    {"System Volume Information", true, "Windows (a drive's restore points and index)"},
    {"~$*", false, "Microsoft Office (the owner file of an open document)"},
    {".~lock.*#", false, "LibreOffice (the lock file of an open document)"},
    {".directory", false, "KDE's Dolphin (folder view settings)"},
    {".git", true, "Git (version control)"},
    {".gitignore", false, "Git (version control)"},
    {".gitattributes", false, "Git (version control)"},
    {".gitmodules", false, "Git (version control)"},
    {".svn", true, "Subversion (version control)"},
    {".hg", true, "Mercurial (version control)"},
    {".hgignore", false, "Mercurial (version control)"},
    {".hgtags", false, "Mercurial (version control)"},
    {".bzr", true, "Bazaar (version control)"},
    {"CVS", true, "CVS (version control)"},
    {".cvsignore", false, "CVS (version control)"},
};
// Counted from the table itself, so a new row needs no second change.
const std::size_t LitterNameCount = sizeof LitterNames / sizeof LitterNames[0];

namespace {

// Changes the ASCII letters alone: the paths are UTF-8, and the bytes of other letters must stay
// as they are.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `name` against a pattern in which '*' stands for any run of characters.
bool Matches(const char* pattern, const char* name) {
    // Goes through pattern and name together and calls itself for what is left of both. The whole
    // name has to match, so "CVS" does not match "CVSROOT".
    if (*pattern == '\0') return *name == '\0';
    if (*pattern == '*') {
        // Tries the star against each possible run, the empty one first, so "._*" matches "._" as
        // well. For ".~lock.*#" and ".~lock.a#b#" the first # fails, as "b#" is left over, and the
        // search goes on to the last one.
        for (const char* rest = name;; ++rest) {
            if (Matches(pattern + 1, rest)) return true;
            if (*rest == '\0') return false;
        }
    }
    return *name != '\0' && AsciiUpper(*pattern) == AsciiUpper(*name) && Matches(pattern + 1, name + 1);
}

// The first row that fits wins. A row for a file never fits a folder, while a row for a folder
// fits a file too when its pattern begins with a dot: a file called .svn is litter, a file called
// CVS is not.
const LitterName* LitterOf(const std::string& part, bool isFolder) {
    for (const LitterName& litter : LitterNames) {
        // A version-control folder's name may also be a file (a Git worktree's .git).
        bool kindFits = litter.Folder == isFolder || (litter.Folder && litter.Pattern[0] == '.');
        if (kindFits && Matches(litter.Pattern, part.c_str())) return &litter;
    }
    return nullptr;
}

}  // namespace

// Tries the parts of the path from the top down and returns the first hit, so "src/.git/config" is
// litter because of ".git". Each part before the last is a folder by its place; `isFolder` speaks
// for the last part alone. Null when no part is litter.
const LitterName* FindLitter(const std::string& path, bool isFolder) {
    std::size_t start = 0;
    for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
        if (const LitterName* litter = LitterOf(path.substr(start, slash - start), true)) return litter;
    }
    return LitterOf(path.substr(start), isFolder);
}

namespace {

std::string Number(std::size_t n) {
    return std::to_string(n);
}

// 0 for a name at the top, 2 for "a\b\c.txt"; Order sorts by it.
std::size_t Depth(const std::string& name) {
    return static_cast<std::size_t>(std::count(name.begin(), name.end(), '\\'));
}

// "a\b" of "a\b\c.txt"; empty for a name at the top.
std::string Parent(const std::string& name) {
    std::size_t cut = name.rfind('\\');
    return cut == std::string::npos ? std::string() : name.substr(0, cut);
}

// Why Windows could not give a file, a folder or a shortcut this one name;
// empty when it can. A caption keeps the dots that end it, as ".lnk" follows
// them in its shortcut's file name.
std::string NameRuleProblem(const std::string& name, bool isCaption = false) {
    if (name.empty()) return "the name is empty";
    for (char c : name) {
        if (std::strchr("<>:\"/\\|?*", c) != nullptr) {
            return std::string("Windows allows no ") + c + " in a name";
        }
    }
    char last = name.back();
    // So the caption "Read more..." is accepted where a file of that name would be refused; a
    // blank at the end is refused for both.
    if ((last == '.' && !isCaption) || last == ' ') return "Windows drops a dot or a blank at the end of a name";
    return "";
}

// The loader's reason for refusing a name, in the words logcheck uses too.
std::string PathRuleProblem(const PathCheck& check) {
    return DescribePathProblem(check.Problem, check.Column);
}

// A tag written in another letter case is a shortcut caption to the programs,
// which is never what the person who wrote it meant.
const char* TagInOtherCase(const std::string& label) {
    // The tags are all capitals, so folding "Nein!" gives the tag itself. A label that already
    // equals a tag is left alone, and null means that there is nothing to complain about.
    for (const char* tag : {texts::TagDeinst, texts::TagExec, texts::TagAutostart, texts::TagNein,
                            texts::TagNeinIfNotExist}) {
        if (label != tag && FoldCase1252(label) == tag) return tag;
    }
    return nullptr;
}

// Plain ASCII spellings of the letters 0xC0 to 0xFF, for the uninstaller's name.
const char* const Latin1Letters[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "-", "O", "U", "U", "U", "U", "Y", "Th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "-", "o", "u", "u", "u", "u", "y", "th", "y"};

struct ListedFile {
    std::string Name;      // Windows-1252, '\' between folders
    std::string Source;    // the product item's path
    // What a file gets when the description does not name it.
    std::string Label = texts::TagNein;
    // 0 when no line of the description names the file; Order takes any other value as the file's
    // rank among the described ones.
    unsigned DescribedLine = 0;
};

// What a limit of the installer allows, for a message: "needs 260 of the 259
// characters ... (keeping 84 for the destination folder)".
std::string LimitNeeds(const LimitCheck& limit) {
    std::string needs = "would need " + Number(limit.Length) + " of the " + Number(limit.Limit) + " characters ";
    switch (limit.Problem) {
    case LimitProblem::TargetFolder:
    case LimitProblem::InstalledFolder:
        return needs + "of a folder Windows can create (keeping " + Number(LongestDefaultFolder(DefaultFolder::Base)) +
               " for the destination folder)";
    case LimitProblem::InstalledFile:
        return needs + "of a Windows path (keeping " + Number(LongestDefaultFolder(DefaultFolder::Base)) +
               " for the destination folder)";
    case LimitProblem::UninstallKey:
        return needs + "of a registry key's path (its Uninstall entry)";
    case LimitProblem::GroupFolder:
        return needs + "of a folder Windows can create (keeping " +
               Number(LongestDefaultFolder(DefaultFolder::Programs)) + " for the Start-menu folder)";
    case LimitProblem::StartMenuShortcut:
        return needs + "of a Windows path (keeping " + Number(LongestDefaultFolder(DefaultFolder::Programs)) +
               " for the Start-menu folder)";
    case LimitProblem::DesktopShortcut:
        return needs + "of a Windows path (keeping " + Number(LongestDefaultFolder(DefaultFolder::Desktop)) +
               " for the desktop folder)";
    // The limit on the product name concerns a window and not a path, and CheckSettings words that
    // message itself.
    case LimitProblem::ProductName:
    case LimitProblem::None:
        break;
    }
    return needs;
}

// Checks a product against its description and works out the entries.
class Planner {
public:
    // Keeps references to both arguments, so they must outlive the planner.
    Planner(const std::string& descriptionName, std::vector<Problem>& problems)
        : descriptionName_(descriptionName), problems_(problems) {}

    // The order of the steps matters. The settings come first, because later length checks use the
    // folder and group names. The product is read before the described files are looked up in it,
    // and the uninstaller is chosen before its name is compared with the others.
    Plan Run(const std::string& text, const std::vector<ProductItem>& product) {
        // The list may already hold problems, so what counts is whether this run adds any.
        std::size_t before = problems_.size();
        description_ = ParseDescription(text, descriptionName_, problems_);
        CheckSettings();
        CheckDetails();
        ReadProduct(product);
        ApplyDescribedFiles();
        ChooseUninstaller();
        CheckNamesAgainstEachOther();
        CheckFolders();
        CheckEntries();
        // Sorting and the loader need a complete plan: with a problem on record a name may be
        // empty or a file left out, and the loader's complaints would only follow from that.
        if (problems_.size() == before) {
            Order();
            CheckWithLoader();
        }
        return plan_;
    }

private:
    void Report(const std::string& where, const std::string& what) {
        problems_.push_back({where, what});
    }

    std::string At(unsigned line, std::size_t column) const {
        return descriptionName_ + ":" + Number(line) + ":" + Number(column);
    }

    // A setting the log needs: product, folder or group.
    bool Required(const DescribedValue& value, const char* word, const char* example) {
        if (!value.Readable) return false;
        if (value.Line == 0) {
            Report(descriptionName_, std::string("no ") + word + " line: add one, for example \"" + word + ": " +
                                         example + "\"");
            return false;
        }
        if (value.Text.empty()) {
            Report(At(value.Line, value.Column), std::string("the ") + word + " is empty");
            return false;
        }
        return true;
    }

    // The folder and the group are each one folder that the installer and
    // the uninstaller create and remove by that name.
    bool CheckFolderSetting(const DescribedValue& value, const char* word, LimitCheck limit) {
        // Reports the first rule that is broken and stops, so one value gives one message. `limit`
        // is worked out by the caller but looked at last, when the text is known to be usable as a
        // folder name.
        std::string where = At(value.Line, value.Column);
        if (value.Text.find_first_of("\\/") != std::string::npos) {
            // A colon suggests that a full path was written, as in "C:\Tools\Editor", so the hint
            // tells that the tool adds the front part itself.
            std::string hint = value.Text.find(':') != std::string::npos
                                   ? std::string(": write the name alone, the tool adds C:\\PROGRAMME\\ itself")
                                   : std::string(": the installer creates one folder level only");
            Report(where, std::string("the ") + word + " must be one folder name, without \\ or /" + hint);
            return false;
        }
        std::string rule = NameRuleProblem(value.Text);
        if (rule.empty()) rule = PathRuleProblem(CheckRelativePathAt(value.Text.c_str()));
        if (!rule.empty()) {
            Report(where, std::string("the ") + word + " " + Quoted(value.Text) + " cannot be a folder name: " + rule);
            return false;
        }
        if (limit.Problem != LimitProblem::None) {
            Report(where, std::string("the ") + word + " is " + Number(value.Text.size()) + " characters long, and its path " +
                              LimitNeeds(limit) + ": shorten it");
            return false;
        }
        return true;
    }

    // A setting reaches plan_ only after it has passed its checks. A refused one leaves its field
    // empty, and the length checks further down skip an empty folder or group, so one bad setting
    // does not bring a message for every file.
    void CheckSettings() {
        if (Required(description_.Product, "product", "My Editor 1.0")) {
            LimitCheck limit = CheckProductNameLimit(description_.Product.Text.size());
            if (limit.Problem != LimitProblem::None) {
                Report(At(description_.Product.Line, description_.Product.Column),
                       "the product name is " + Number(limit.Length) +
                           " characters long; the programs' welcome windows show at most " + Number(limit.Limit) +
                           ": shorten it");
            } else {
                plan_.ProductName = description_.Product.Text;
                plan_.At.Product = At(description_.Product.Line, description_.Product.Column);
            }
        }
        // The conditions run from left to right and stop at the first that fails, so a missing or
        // empty setting is not also checked as a folder name.
        if (Required(description_.Folder, "folder", "My Editor") &&
            CheckFolderSetting(description_.Folder, "folder", CheckFolderNameLimits(description_.Folder.Text.c_str()))) {
            plan_.FolderName = description_.Folder.Text;
            plan_.At.Folder = At(description_.Folder.Line, description_.Folder.Column);
        }
        if (Required(description_.Group, "group", "My Editor") &&
            CheckFolderSetting(description_.Group, "group", CheckGroupFolderLimit(description_.Group.Text.c_str())) &&
            CheckGroupIsOurs(description_.Group)) {
            plan_.GroupName = description_.Group.Text;
        }
    }

    bool CheckGroupIsOurs(const DescribedValue& group) {
        // A length of 0 means that the name is not one of the system's folders.
        if (SystemStartMenuFolderLength(group.Text.c_str()) == 0) return true;
        Report(At(group.Line, group.Column),
               "the group " + Quoted(group.Text) + " is a folder the system keeps in the Start menu's Programs folder "
               "(Startup, Administrative Tools, Accessories, ...): its shortcuts would mix with the system's, and the "
               "uninstall would remove that folder: name the group after the product");
        return false;
    }

    // The details for package managers are free text of one line; only
    // what Install.log could not carry matters, and no log line holds them.
    void CheckDetails() {
        // Ties each value to the two places in plan_ it fills, so that one loop checks all four.
        // The members are references: writing to Into or Place changes plan_ directly.
        struct Detail {
            const DescribedValue& Value;
            std::string& Into;
            std::string& Place;
            const char* Word;
        } details[] = {{description_.Version, plan_.ProductVersion, plan_.At.Version, "version"},
                       {description_.Publisher, plan_.Publisher, plan_.At.Publisher, "publisher"},
                       {description_.Url, plan_.Url, plan_.At.Url, "url"},
                       {description_.License, plan_.License, plan_.At.License, "license"}};
        // A warning and not a problem, so the plan is still made. The other three details may be
        // missing without a word.
        if (description_.Version.Line == 0) {
            plan_.Warnings.push_back(
                {descriptionName_, "no version line: the list of installed programs shows no version for the "
                                   "product, and package managers (winget) cannot tell which version is installed; "
                                   "add one, for example \"version: 1.0\""});
        }
        for (const Detail& detail : details) {
            if (detail.Value.Line == 0 || !detail.Value.Readable) continue;
            if (detail.Value.Text.empty()) {
                Report(At(detail.Value.Line, detail.Value.Column),
                       std::string("the ") + detail.Word + " is empty: give one, or remove the line");
                continue;
            }
            // The first three travel in setup.exe's stamp.
            if (detail.Value.Text.size() > MaxProductDetail) {
                Report(At(detail.Value.Line, detail.Value.Column),
                       std::string("the ") + detail.Word + " is " + Number(detail.Value.Text.size()) +
                           " characters long; at most " + Number(MaxProductDetail) + ": shorten it");
                continue;
            }
            detail.Into = detail.Value.Text;
            detail.Place = At(detail.Value.Line, detail.Value.Column);
        }
    }

    // Sorts the listing into folders_ and files_, with names in Windows-1252 and '\' between
    // folders, the form Install.log uses. An item that cannot be packed is reported and left out
    // of both. Folder names are checked at the end, when the folders known only from a file's path
    // have been added.
    void ReadProduct(const std::vector<ProductItem>& product) {
        for (const ProductItem& item : product) {
            bool isFolder = item.Type == ProductItem::Kind::Folder;
            std::string where = std::string(isFolder ? "folder " : "file ") + "\"" + item.Path + "\"";
            // First of all, so that a link, a device or an odd name inside a litter folder brings
            // no problem.
            if (SkipAsLitter(item)) continue;
            if (item.Type == ProductItem::Kind::FolderLink) {
                Report("\"" + item.Path + "\"", "a symbolic link to the folder \"" + item.LinkTarget +
                                                 "\": the tool follows links to files only (a folder link would "
                                                 "pack its files a second time, or without end): copy the folder "
                                                 "in its place, or remove the link");
                continue;
            }
            if (item.Type == ProductItem::Kind::BrokenLink) {
                Report("\"" + item.Path + "\"", "a symbolic link to \"" + item.LinkTarget +
                                                 "\", which is no file (missing, a loop of links, or a device): "
                                                 "remove the link, or make it lead to a file");
                continue;
            }
            // The folder links and broken links are gone by now, so a target left here belongs to
            // a link that can be followed to a file; the user is told, as the copy loses the link.
            if (!item.LinkTarget.empty()) {
                plan_.Notes.push_back({where, "a symbolic link: packed as a copy of the file it leads to, \"" +
                                                  item.LinkTarget + "\""});
            }
            if (item.Type == ProductItem::Kind::Other) {
                Report("\"" + item.Path + "\"", "neither a file nor a folder (a pipe, a socket or a device): "
                                                "remove it from the product folder");
                continue;
            }
            std::string name;
            ConversionFailure failure;
            if (!Utf8ToWindows1252(item.Path, name, &failure)) {
                Report(where, "its name holds " + DescribeUnconvertible(failure) + ": rename it");
                continue;
            }
            // Checked before '/' becomes '\': a Linux name may hold a backslash.
            std::string last = name.substr(name.rfind('/') + 1);
            std::replace(name.begin(), name.end(), '/', '\\');
            if (isFolder) {
                // Not checked here, because the loop at the end covers the folders from both
                // sources once.
                folders_[name] = item.Path;
            } else if (CheckName(where, last, "file")) {
                files_.push_back({name, item.Path});
            }
        }
        // Folders that the listing gave only as part of a file's path.
        for (const ListedFile& file : files_) {
            // Shortens the path in the listing in step with the name: "bin/x/a.dll" gives "bin\x"
            // with "bin/x", then "bin" with "bin". A folder that the listing gave itself keeps its
            // entry, as emplace does not replace one.
            std::string source = file.Source;
            for (std::string folder = Parent(file.Name); !folder.empty(); folder = Parent(folder)) {
                source = source.substr(0, source.rfind('/'));
                folders_.emplace(folder, source);
            }
        }
        for (const auto& folder : folders_) {
            // For a folder at the top rfind finds nothing, and adding 1 to npos gives 0, so the
            // whole name is taken.
            std::string last = folder.first.substr(folder.first.rfind('\\') + 1);
            CheckName("folder \"" + folder.second + "\"", last, "folder");
        }
    }

    // Litter is skipped with a note, unless the description names the file
    // (then the packager means it). Below a skipped folder nothing more is said.
    bool SkipAsLitter(const ProductItem& item) {
        bool isFolder = item.Type == ProductItem::Kind::Folder || item.Type == ProductItem::Kind::FolderLink;
        const LitterName* litter = FindLitter(item.Path, isFolder);
        if (litter == nullptr) return false;
        std::string name;
        // A name that Windows-1252 cannot hold is simply taken as not named in the description, so
        // it is skipped with the rest of the litter and its letters are not reported.
        if (!isFolder && Utf8ToWindows1252(item.Path, name, nullptr)) {
            std::replace(name.begin(), name.end(), '/', '\\');
            for (const DescribedFile& file : description_.Files) {
                // Naming a file also rescues it from within a litter folder: with ".git\config" in
                // the description that file is packed, and ReadProduct adds its folder again from
                // the file's path.
                if (FoldCase1252(file.Name) == FoldCase1252(name)) return false;
            }
        }
        std::size_t slash = item.Path.rfind('/');
        std::string parent = slash == std::string::npos ? std::string() : item.Path.substr(0, slash);
        // Still skipped, but without a note, since the folder above has had one: ".git" is
        // mentioned, ".git/config" is not.
        if (!parent.empty() && FindLitter(parent, true) != nullptr) return true;
        plan_.Notes.push_back({std::string(isFolder ? "folder" : "file") + " \"" + item.Path + "\"",
                               std::string("skipped: made by ") + litter->Maker + (isFolder ? ", with all it holds" : "") +
                                   ", not part of the product (name the file in the description to pack it)"});
        return true;
    }

    // A file's or folder's own name, by Windows' rules and the loader's; each
    // folder on a path is checked as a folder of its own.
    bool CheckName(const std::string& where, const std::string& last, const char* kind) {
        // Windows' own rules come first because their message is plainer; the loader's rule is
        // asked only when they find nothing.
        std::string rule = NameRuleProblem(last);
        if (rule.empty()) rule = PathRuleProblem(CheckRelativePathAt(last.c_str()));
        if (rule.empty()) return true;
        Report(where, std::string("Windows cannot create this ") + kind + ": " + rule + "; rename it");
        return false;
    }

    // Finds a file whatever the case of its letters, null when there is none. The pointer leads
    // into files_ and holds as long as nothing is added there; ReadProduct, which fills it, has
    // ended before this is called.
    ListedFile* FindFile(const std::string& name) {
        std::string folded = FoldCase1252(name);
        for (ListedFile& file : files_) {
            if (FoldCase1252(file.Name) == folded) return &file;
        }
        return nullptr;
    }

    bool IsFolder(const std::string& name) const {
        std::string folded = FoldCase1252(name);
        for (const auto& folder : folders_) {
            if (FoldCase1252(folder.first) == folded) return true;
        }
        return false;
    }

    // Goes from the label as such to the shortcut it would make, and stops at the first problem.
    // The checks for a tag in the wrong case or a mistyped one come before the caption checks,
    // since such a label would otherwise pass as a caption.
    bool CheckLabel(const DescribedFile& file) {
        std::string where = At(file.Line, file.LabelColumn);
        if (file.Label.empty()) {
            Report(where, "no label after =: write a shortcut caption or a tag, or remove the line (the file is then "
                          "listed with NEIN!)");
            return false;
        }
        // The quotes exist in the description only: Install.log holds the bare label, so a quoted
        // "EXEC!" would still be read as the tag there.
        if (file.CaptionMarked && ClassifyLabel(file.Label.c_str()) != LabelKind::Caption) {
            Report(where, "the programs read " + Quoted(file.Label) + " as a tag, so it cannot be a caption: write it "
                          "without the double quotes, or choose another caption");
            return false;
        }
        if (const char* tag = file.CaptionMarked ? nullptr : TagInOtherCase(file.Label)) {
            Report(where, "tags are written in capitals: " + std::string(tag) + " (as written, " + Quoted(file.Label) +
                              " would be the caption of a shortcut)");
            return false;
        }
        if (!file.CaptionMarked && LooksLikeMistypedTag(file.Label.c_str())) {
            Report(where, Quoted(file.Label) + " looks like a mistyped tag, and the programs would make it the caption "
                          "of a shortcut: write the tag as it is (DEINST!, EXEC!, AUTOSTART!, NEIN!, NEINIFNOTEXIST!), "
                          "or put the caption in double quotes if it is meant (" + file.Written + " = \"" +
                          Windows1252ToUtf8(file.Label) + "\")");
            return false;
        }
        if (file.Label.size() > MaxEntryText) {
            Report(where, "the label is " + Number(file.Label.size()) + " characters long; Install.log keeps at most " +
                              Number(MaxEntryText) + ": shorten it");
            return false;
        }
        // Tags are done here; what follows concerns the shortcut file that a caption names.
        if (ClassifyLabel(file.Label.c_str()) != LabelKind::Caption) return true;
        std::string rule = NameRuleProblem(file.Label, true);
        if (rule.empty()) rule = PathRuleProblem(CheckCaptionAt(file.Label.c_str()));
        if (!rule.empty()) {
            Report(where, "the caption " + Quoted(file.Label) + " names the shortcut file, and " + rule +
                              ": change the caption");
            return false;
        }
        LimitCheck limit = CheckShortcutLimits(plan_.GroupName.c_str(), file.Name.c_str(), file.Label.c_str());
        // An empty group means that CheckSettings refused it, and a path without its group would
        // say nothing about the real length.
        if (!plan_.GroupName.empty() && limit.Problem != LimitProblem::None) {
            Report(where, std::string(limit.Problem == LimitProblem::DesktopShortcut ? "the desktop shortcut's path"
                                                                                     : "the shortcut's path, group and caption,") +
                              " " + LimitNeeds(limit) + ": shorten the caption or the group");
            return false;
        }
        return true;
    }

    // Gives each line of the description to the entry it speaks of: the uninstaller, Install.log
    // or a file of the product. Needs files_ and folders_ filled. A line that fits none of them is
    // reported, so a misspelt name does not pass unnoticed.
    void ApplyDescribedFiles() {
        std::map<std::string, unsigned> seen;
        for (const DescribedFile& file : description_.Files) {
            std::string where = At(file.Line, file.NameColumn);
            // Entered before the label is checked, so a line with a bad label still counts as the
            // first one for its file. emplace keeps the earlier line number, which the message
            // then names.
            auto first = seen.emplace(FoldCase1252(file.Name), file.Line);
            if (!first.second) {
                Report(where, "the file is labelled twice (first on line " + Number(first.first->second) +
                                  "): keep one line");
                continue;
            }
            if (!CheckLabel(file)) continue;
            ListedFile* listed = FindFile(file.Name);
            // Here the usual test is turned round: a file of this name in the product folder is
            // the error, because the uninstaller is added by the tool.
            if (file.Label == texts::TagDeinst) {
                if (listed != nullptr) {
                    Report(where, "DEINST! marks the kit's uninstaller, which the tool adds under the name it is given; "
                                  "the product folder holds a file of that name: give the uninstaller another name");
                } else if (uninstallerLine_ != 0) {
                    Report(where, "a second DEINST! line (the first is on line " + Number(uninstallerLine_) +
                                      "): a product has one uninstaller");
                } else {
                    uninstaller_ = file.Name;
                    uninstallerLine_ = file.Line;
                    uninstallerColumn_ = file.NameColumn;
                }
            } else if (FoldCase1252(file.Name) == FoldCase1252(texts::LogFileName)) {
                // Install.log is not in the product folder either, so its label and line are kept
                // apart until Order adds its entry.
                logLabel_ = file.Label;
                logLine_ = file.Line;
            } else if (listed != nullptr) {
                listed->Label = file.Label;
                listed->DescribedLine = file.Line;
            } else if (IsFolder(file.Name)) {
                Report(where, "\"" + file.Written + "\" is a folder; labels belong to files");
            } else {
                Report(where, "the product folder holds no file \"" + file.Written +
                                  "\": correct the name, or remove the line");
            }
        }
    }

    // The name comes from a DEINST! line, from the uninstaller setting or, with neither, from the
    // folder's name. When both are given they must agree but for the case of their letters, and
    // the DEINST! line then also decides the entry's place in the list.
    void ChooseUninstaller() {
        const DescribedValue& setting = description_.Uninstaller;
        if (setting.Line != 0 && uninstallerLine_ != 0) {
            if (FoldCase1252(setting.Text) != FoldCase1252(uninstaller_)) {
                Report(At(uninstallerLine_, uninstallerColumn_),
                       "this DEINST! line and the uninstaller setting on line " + Number(setting.Line) +
                           " name two uninstallers: keep one");
            }
            return;
        }
        if (setting.Line != 0 && !setting.Readable) return;
        if (setting.Line != 0) {
            uninstaller_ = setting.Text;
            // Order compares this with the setting's line to tell the setting from a DEINST! line.
            uninstallerLine_ = setting.Line;
            uninstallerColumn_ = setting.Column;
        }
        if (uninstallerLine_ == 0) {
            // Without a usable folder name there is nothing to derive a name from. uninstaller_
            // stays empty, and the later checks pass over it.
            if (plan_.FolderName.empty()) return;
            uninstaller_ = DefaultUninstallerName(plan_.FolderName);
            // Needs none of the checks below: the name is built from plain characters, ends with
            // .exe and has at most 7 + 40 + 4 = 51 of them.
            return;
        }
        std::string where = At(uninstallerLine_, uninstallerColumn_);
        UninstallerNameProblem name = CheckUninstallerFileName(uninstaller_.c_str());
        std::string rule = name == UninstallerNameProblem::HasFolder
                               ? "it must lie at the top of the product folder: a machine-wide install copies it "
                                 "into the Windows folder by the same name"
                           : name == UninstallerNameProblem::NotProgram ? "it must end with .exe"
                                                                        : NameRuleProblem(uninstaller_);
        if (rule.empty()) rule = PathRuleProblem(CheckRelativePathAt(uninstaller_.c_str()));
        if (rule.empty() && uninstaller_.size() > MaxEntryText) {
            rule = "it is longer than " + Number(MaxEntryText) + " characters";
        }
        if (!rule.empty()) {
            Report(where, "the uninstaller's name " + Quoted(uninstaller_) + " cannot be used: " + rule);
            // Emptied so that the checks after this one do not complain about the same name again.
            uninstaller_.clear();
        }
    }

    // Names that Windows does not tell apart, and the names of the
    // distribution's own files.
    void CheckNamesAgainstEachOther() {
        std::map<std::string, std::string> taken;
        // Remembers who took a name first, by its folded form, so "Readme.txt" and "README.TXT"
        // clash. The later one gets the message, which names the earlier.
        auto take = [&](const std::string& name, const std::string& where) {
            auto first = taken.emplace(FoldCase1252(name), where);
            if (!first.second) {
                Report(where, "Windows takes it for the same name as " + first.first->second + ": rename one of them");
            }
        };
        // Folders go first, so when a file and a folder share a name the message is at the file.
        for (const auto& folder : folders_) take(folder.first, "folder \"" + folder.second + "\"");
        for (const ListedFile& file : files_) {
            std::string where = "file \"" + file.Source + "\"";
            // The whole name is compared, folders included, so these reserved names matter only at
            // the top: "tools\setup.exe" is allowed. A file caught here is not entered in `taken`,
            // which keeps it to one message.
            std::string folded = FoldCase1252(file.Name);
            if (folded == FoldCase1252(texts::LogFileName)) {
                Report(where, "the tool writes Install.log itself: remove this file from the product folder");
            } else if (folded == "SETUP.EXE") {
                Report(where, "setup.exe in the distribution is the kit's installer: rename this file");
            } else if (!uninstaller_.empty() && folded == FoldCase1252(uninstaller_)) {
                Report(where, "the uninstaller is listed under this name: rename the file, or name the uninstaller "
                              "otherwise (uninstaller: ... in the description)");
            } else {
                take(file.Name, where);
            }
        }
    }

    // The installer creates every missing folder level of a listed file's
    // name, so a folder that holds only folders is made on the way to the
    // files below it. A folder with no file anywhere below it would not be
    // made at all; only the topmost of such a tree is reported.
    void CheckFolders() {
        std::set<std::string> empty;
        for (const auto& folder : folders_) {
            bool holdsAnything = false;
            for (const ListedFile& file : files_) {
                // The '\' belongs to the comparison: without it the folder "bin" would seem to
                // hold "bin2\a.dll".
                if (file.Name.compare(0, folder.first.size() + 1, folder.first + "\\") == 0) holdsAnything = true;
            }
            if (!holdsAnything) empty.insert(folder.first);
        }
        for (const std::string& folder : empty) {
            // Skips a folder whose parent is empty as well. With "a" and "a\b" both without files
            // only "a" is reported, and the loop below finds "a\b" in it, which selects the
            // wording.
            if (empty.count(Parent(folder)) != 0) continue;
            bool holdsFolders = false;
            for (const std::string& other : empty) holdsFolders |= Parent(other) == folder;
            Report("folder \"" + folders_[folder] + "\"",
                   std::string(holdsFolders ? "it holds no file, not even in its folders"
                                            : "it is empty") +
                       ", and the installer creates no empty folder: remove it, or put a file in it");
        }
    }

    // The count, and the length of every name and installed path.
    void CheckEntries() {
        // The two are the uninstaller and Install.log, which are listed but are not in files_.
        std::size_t count = files_.size() + 2;
        if (count > MaxEntries) {
            Report("product folder", Number(count) + " entries to list (" + Number(files_.size()) +
                                         " files, the uninstaller and Install.log), and Install.log lists at most " +
                                         Number(MaxEntries) + ": remove " + Number(count - MaxEntries) +
                                         " files, or put files into an archive that the product unpacks");
        }
        // Puts the files and the two added entries through the same length checks, each with the
        // words that name it in a message.
        std::vector<std::pair<std::string, std::string>> names;  // where, name
        for (const ListedFile& file : files_) names.emplace_back("file \"" + file.Source + "\"", file.Name);
        if (!uninstaller_.empty()) names.emplace_back("the uninstaller " + Quoted(uninstaller_), uninstaller_);
        names.emplace_back("Install.log", texts::LogFileName);
        for (const auto& [where, name] : names) {
            if (name.size() > MaxEntryText) {
                Report(where, "its name in Install.log, folders included, is " + Number(name.size()) +
                                  " characters long; the log keeps at most " + Number(MaxEntryText) +
                                  ": shorten the file's name or its folders' names");
                // One message is enough: a name the log cannot keep needs shortening before its
                // installed path is worth measuring.
                continue;
            }
            LimitCheck limit = CheckInstalledFileLimits(plan_.FolderName.c_str(), name.c_str());
            if (!plan_.FolderName.empty() && limit.Problem != LimitProblem::None) {
                Report(where, std::string(limit.Problem == LimitProblem::InstalledFolder ? "installed, its folder's path "
                                                                                         : "installed, its path ") +
                                  LimitNeeds(limit) + ": shorten its name or the product folder's name");
            }
        }
        // A per-user install links the uninstaller as "Uninstall.lnk" in the group.
        LimitCheck link = CheckShortcutLimits(plan_.GroupName.c_str(), uninstaller_.c_str(), texts::TagDeinst);
        if (!plan_.GroupName.empty() && !uninstaller_.empty() && link.Problem != LimitProblem::None) {
            Report(At(description_.Group.Line, description_.Group.Column),
                   "the uninstaller's shortcut \"Uninstall.lnk\" in the group " + LimitNeeds(link) + ": shorten the group");
        }
    }

    // Files higher up first, so that a folder exists before a file in it
    // needs it; at each depth the files the description names, in its order,
    // then the others by name. The uninstaller and Install.log close the list
    // unless the description places them.
    void Order() {
        // The sort key of an entry, compared from Depth down to Folded. Rank is 0 for an entry the
        // description names, 1 for another file of the product, 2 for an uninstaller and 3 for an
        // Install.log that it does not place.
        struct Keyed {
            PlannedEntry Entry;
            std::size_t Depth;
            unsigned Rank;
            unsigned Line;
            std::string Folded;
        };
        std::vector<Keyed> keyed;
        auto add = [&](PlannedEntry entry, unsigned line) {
            bool added = entry.Role != EntryRole::ProductFile && line == 0;
            std::size_t depth = added ? SIZE_MAX : Depth(entry.FileName);
            unsigned rank = added ? (entry.Role == EntryRole::Uninstaller ? 2 : 3) : line != 0 ? 0 : 1;
            std::string folded = FoldCase1252(entry.FileName);
            // Depth and folded name are worked out before this line because the entry is moved
            // away in it.
            keyed.push_back({std::move(entry), depth, rank, line, folded});
        };
        for (const ListedFile& file : files_) {
            add({file.Name, file.Label, EntryRole::ProductFile, file.Source}, file.DescribedLine);
        }
        // A name from the setting or the default counts as not placed and goes to the end. With
        // neither given both lines are 0, which comes to the same; a DEINST! line differs from the
        // setting's line and keeps its place.
        add({uninstaller_, texts::TagDeinst, EntryRole::Uninstaller, ""},
            description_.Uninstaller.Line == uninstallerLine_ ? 0 : uninstallerLine_);
        add({texts::LogFileName, logLabel_, EntryRole::Log, ""}, logLine_);
        std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            if (a.Depth != b.Depth) return a.Depth < b.Depth;
            if (a.Rank != b.Rank) return a.Rank < b.Rank;
            if (a.Line != b.Line) return a.Line < b.Line;
            if (a.Folded != b.Folded) return a.Folded < b.Folded;
            // Settles what is left, so the order depends on the entries alone and not on how the
            // listing happened to come.
            return a.Entry.FileName < b.Entry.FileName;
        });
        for (Keyed& k : keyed) plan_.Entries.push_back(std::move(k.Entry));
    }

    // The programs' own loader has the last word on every name.
    void CheckWithLoader() {
        // Writes the log in memory and reads it back, which proves two things: the loader accepts
        // it, and it understands each name and label as the plan means them.
        std::string bytes = ComposeInstallLog(plan_);
        auto log = std::make_unique<InstallLog>();
        LoadFailure failure{};
        MemorySource source(bytes.data(), bytes.size());
        std::string difference;
        if (!ReadInstallLog(source, nullptr, *log, &failure)) {
            std::string where = failure.Line == 4   ? At(description_.Folder.Line, description_.Folder.Column)
                                : failure.Line == 5 ? At(description_.Group.Line, description_.Group.Column)
                                                    : descriptionName_;
            // The loader counts entries from 1, the plan from 0; outside this range the failure
            // belongs to no entry and the place found above stands.
            if (failure.Entry >= 1 && failure.Entry <= plan_.Entries.size()) {
                const PlannedEntry& entry = plan_.Entries[failure.Entry - 1];
                where = entry.Role == EntryRole::ProductFile ? "file \"" + entry.Source + "\""
                                                             : Quoted(entry.FileName);
            }
            std::string reason = DescribeLoadFailure(failure, bytes);
            if (!reason.empty() && reason.back() == '\n') reason.pop_back();  // Report ends the line itself
            Report(where, "the programs' loader would refuse Install.log: " + reason);
        } else if (!LogMatchesPlan(*log, plan_, &difference)) {
            Report(descriptionName_, "the programs' loader would read Install.log otherwise: " + difference);
        } else {
            // Reached with a log that matches the plan, so there is nothing left but advice.
            WarnAboutUpgradeRoom(*log);
        }
    }

    // The installer refuses, before it changes anything, an install whose
    // paths pass Windows' limits (common/path_limits.h); over an earlier
    // version it also needs room for the names files are set aside under.
    void WarnAboutUpgradeRoom(InstallLog& log) {
        // Rewrites the log's texts in place, so it must come after LogMatchesPlan, which compares
        // them with the plan's Windows-1252 names.
        ConvertLogToUtf8(log);
        std::size_t proposed = LongestDefaultProductFolder(log);
        std::size_t room = LongestProductFolder(log, true);
        // Silent when the longest default folder fits. With 120 characters proposed and room for
        // 110 the warning is given; the plan is good all the same, as a shorter destination still
        // works.
        if (log.FolderName[0] == '\0' || proposed <= room) return;
        plan_.Warnings.push_back(
            {At(description_.Folder.Line, description_.Folder.Column),
             "an install over an earlier version in the longest default folder (" +
                 Number(LongestDefaultFolder(DefaultFolder::Base)) + " characters and the product folder, " +
                 Number(proposed) + ") would need more than the " + Number(MaxFilePath) +
                 " characters of a Windows path for the names files are set aside under, and the installer would "
                 "refuse it there; the destination leaves room for " + Number(room) +
                 ": shorten the longest file name or the product folder's name"});
    }

    const std::string& descriptionName_;
    std::vector<Problem>& problems_;
    Description description_;
    Plan plan_;
    std::map<std::string, std::string> folders_;  // Windows-1252 name -> product path
    // The product's files that will be listed; the uninstaller and Install.log never join them and
    // are added by Order.
    std::vector<ListedFile> files_;
    // Empty until chosen, and again after a refusal; the checks that use it test for that.
    std::string uninstaller_;
    unsigned uninstallerLine_ = 0;
    std::size_t uninstallerColumn_ = 0;
    std::string logLabel_ = texts::TagNein;
    // 0 when the description has no line for Install.log, which then closes the list.
    unsigned logLine_ = 0;
};

}  // namespace

Plan PlanDistribution(const std::string& description, const std::string& descriptionName,
                      const std::vector<ProductItem>& product, std::vector<Problem>& problems) {
    // A list of its own, so that the sort below leaves alone what the caller's list already holds.
    std::vector<Problem> found;
    Plan plan = Planner(descriptionName, found).Run(description, product);
    // The description's lines in their order, then what concerns it as a
    // whole, then the product's files and folders.
    auto key = [&](const Problem& problem) {
        std::string prefix = descriptionName + ":";
        if (problem.Where.compare(0, prefix.size(), prefix) != 0) {
            return std::make_tuple(problem.Where == descriptionName ? 1 : 2, 0ul, 0ul);
        }
        std::size_t column = problem.Where.find(':', prefix.size());
        return std::make_tuple(0, std::stoul(problem.Where.substr(prefix.size())),
                               std::stoul(problem.Where.substr(column + 1)));
    };
    // Stable, so problems with the same key, such as all those of the product's files, stay in the
    // order in which the checks found them.
    std::stable_sort(found.begin(), found.end(),
                     [&](const Problem& a, const Problem& b) { return key(a) < key(b); });
    problems.insert(problems.end(), found.begin(), found.end());
    return plan;
}

// Writes the log by position: two header lines, product, folder, group, an empty line, the number
// of entries, then two lines for each entry and an empty line to close. A plan with 3 entries
// gives 7 + 6 + 1 = 14 lines. The texts go in as they are, so they must already be Windows-1252
// and free of line breaks.
std::string ComposeInstallLog(const Plan& plan) {
    std::string log;
    auto line = [&](const std::string& text) { log += text + "\r\n"; };
    line(texts::LogHeaderLine1);
    line(texts::LogHeaderLine2);
    line(plan.ProductName);
    line(texts::ProgrammePrefix + plan.FolderName);
    line(plan.GroupName);
    line("");
    line(Number(plan.Entries.size()));
    for (const PlannedEntry& entry : plan.Entries) {
        line(entry.FileName);
        line(entry.Label);
    }
    line("");
    return log;
}

// Stops at the first difference and names it in `difference`, which may be null when the caller
// wants only the answer.
bool LogMatchesPlan(const InstallLog& log, const Plan& plan, std::string* difference) {
    auto differs = [&](const std::string& what) {
        if (difference != nullptr) *difference = what;
        return false;
    };
    if (plan.ProductName != log.ProductName) return differs("the product name");
    if (plan.FolderName != log.FolderName) return differs("the folder");
    if (plan.GroupName != log.GroupName) return differs("the group");
    if (plan.Entries.size() != log.EntryCount) return differs("the number of entries");
    for (std::size_t i = 0; i < plan.Entries.size(); ++i) {
        // The log's entries begin at 1, so entry i of the plan is compared with i + 1.
        const LogEntry& entry = log.Entries[i + 1];
        if (plan.Entries[i].FileName != std::string(entry.FileName.Text, entry.FileName.Length)) {
            return differs("the file name of entry " + Number(i + 1));
        }
        if (plan.Entries[i].Label != std::string(entry.Label.Text, entry.Label.Length)) {
            return differs("the label of entry " + Number(i + 1));
        }
    }
    return true;
}

// Makes a plain ASCII file name from a Windows-1252 folder name. "Größe (2.0)" first becomes
// "Grosse--2.0-", then "Grosse-2.0" once the hyphens are thinned out, and the result is
// "uninst-Grosse-2.0.exe". Dots inside are kept, so a version number stays readable.
std::string DefaultUninstallerName(const std::string& folderName) {
    std::string plain;
    for (char c : folderName) {
        unsigned char byte = static_cast<unsigned char>(c);
        bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                    byte == '_' || byte == '.' || byte == '+';
        if (kept) plain += c;
        else if (byte >= 0xC0) plain += Latin1Letters[byte - 0xC0];
        else if (byte == 0x8A || byte == 0x8E) plain += byte == 0x8A ? "S" : "Z";
        else if (byte == 0x9A || byte == 0x9E) plain += byte == 0x9A ? "s" : "z";
        else if (byte == 0x8C || byte == 0x9C) plain += byte == 0x8C ? "OE" : "oe";
        else if (byte == 0x9F) plain += "Y";
        else plain += '-';
    }
    std::string name;
    for (char c : plain) {
        // Drops a hyphen at the start or after another one, so a run of replaced characters leaves
        // one hyphen at most.
        if (c == '-' && (name.empty() || name.back() == '-')) continue;
        name += c;
    }
    // Cut before the end is trimmed, as the cut itself may leave a hyphen or a dot there.
    if (name.size() > 40) name.resize(40);
    while (!name.empty() && (name.back() == '-' || name.back() == '.')) name.pop_back();
    // A name of nothing but replaced characters, such as "(!)", is empty by now and gives
    // "uninst-product.exe".
    return "uninst-" + (name.empty() ? std::string("product") : name) + ".exe";
}

// For messages, which are UTF-8, while the names and labels the planner holds are Windows-1252;
// pasted in unconverted, an umlaut would come out as a broken character.
std::string Quoted(const std::string& windows1252) {
    return "\"" + Windows1252ToUtf8(windows1252) + "\"";
}
