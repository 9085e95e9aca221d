// Which path of an install passes Windows' limits, by how much, and what the
// installer then tells.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/path_limits.h"
#include "log_of.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A folder path of exactly `units` UTF-16 units: "C:\" and then `fill`, a
// character of `fillUnits` units, as often as it takes.
std::string FolderOf(std::size_t units, const std::string& fill = "d", std::size_t fillUnits = 1) {
    std::string path = "C:\\";
    // The length is exact only when units - 3 is a multiple of fillUnits: 249 units with a
    // character of 2 take 123 of them. Otherwise the path comes out longer than asked. It gets no
    // final backslash; callers add one where they need it.
    for (std::size_t n = 3; n < units; n += fillUnits) path += fill;
    return path;
}

std::string Name(std::size_t length, char c = 'n') {
    return std::string(length, c);
}

// Stands in for the disk: CheckInstallPaths asks it what is already in place, and a test fills
// There with paths and their kinds. Folders are entered without a final backslash.
class ThereListing : public InstallListing {
public:
    std::map<std::string, PathKind> There;
    PathKind KindOf(const char* path) override {
        // Paths are found byte for byte, so one must be entered just as the check builds it; a
        // difference in letter case makes it Missing.
        auto found = There.find(path);
        return found == There.end() ? PathKind::Missing : found->second;
    }
    // These three answers are fixed, so what is in place can vary only through There.
    bool IsSameFile(const char*, const char*) override { return false; }
    bool NameOnDisk(const char*, char*, std::size_t) override { return false; }
    bool HoldsSameContent(const char*, const char*, std::size_t) override { return false; }
    // The longest of the paths listed below the folder, in UTF-16 units.
    bool LongestBelow(const char* folder, char* relative, std::size_t capacity) override {
        // With the backslash, a sibling such as "docs2" is not taken for something below "docs",
        // nor is the folder itself.
        std::string prefix = std::string(folder) + "\\";
        std::string longest;
        for (const auto& [path, kind] : There) {
            if (path.compare(0, prefix.size(), prefix) != 0) continue;
            std::string below = path.substr(prefix.size());
            // Compared in units, as the limits are, not in bytes. Of two equally long paths the
            // first in the map's order stays.
            if (Utf16Length(below.c_str()) > Utf16Length(longest.c_str())) longest = below;
        }
        // The capacity is in bytes and must hold the closing null too, so a path of just that size
        // is turned down. With nothing below the folder the answer is false as well.
        if (longest.empty() || longest.size() >= capacity) return false;
        std::strcpy(relative, longest.c_str());
        return true;
    }
};

// Rows are filled in by position, so the order of the fields matters. A row that stops early keeps
// the defaults, which expect no limit to be passed. An empty Programs or Desktop means that no
// shortcut is checked there.
struct LimitCase {
    const char* Name;
    std::string Product;
    Entries Listed;
    std::string Programs = "";
    std::string Group = "Group";
    std::string Desktop = "";
    bool PerUser = false;
    std::vector<std::string> There = {};  // files already in place
    std::string Source = "C:\\CD\\";
    PathLimit Limit = PathLimit::None;
    std::size_t Length = 0;
    std::string Path = "";  // the path reported
};

std::vector<LimitCase> Cases() {
    const std::string at247 = FolderOf(247);
    const std::string at200 = FolderOf(200);
    const std::string at240 = FolderOf(240);
    const std::string programs = FolderOf(99) + "\\";  // 100 with its backslash
    std::vector<LimitCase> cases;
    // 247 + 1 + 11 = 259, so the folder and the file both stand exactly at their limits.
    cases.push_back({"DestinationAtTheFolderLimitWithANameThatFillsThePath", at247, {{"Install.log", "NEIN!"}}});
    cases.push_back({"DestinationWithItsBackslashCountsTheSame", at247 + "\\", {{"Install.log", "NEIN!"}}});
    // The file would be 248 + 1 + 1 = 250, well within 259, so only the folder passes its limit.
    cases.push_back({"DestinationOnePastTheFolderLimit", FolderOf(248), {{"a", "NEIN!"}}, "", "Group", "", false, {},
                     "C:\\CD\\", PathLimit::Folder, 248, FolderOf(248)});
    // 200 + 1 + 59 = 260; the next case, one letter shorter, fits.
    cases.push_back({"FileOnePastTheFileLimit", at200, {{Name(59), "NEIN!"}}, "", "Group", "", false, {}, "C:\\CD\\",
                     PathLimit::File, 260, at200 + "\\" + Name(59)});
    cases.push_back({"FileAtTheFileLimit", at200, {{Name(58), "NEIN!"}}});
    // 230 + 1 + 17 = 248 for the folder, while the file in it, at 250, still fits.
    cases.push_back({"SubFolderOnePastTheFolderLimit", FolderOf(230), {{Name(17, 's') + "\\x", "NEIN!"}}, "", "Group",
                     "", false, {}, "C:\\CD\\", PathLimit::Folder, 248, FolderOf(230) + "\\" + Name(17, 's')});
    // The new file fits with 240 + 1 + 11 = 252, but the suffix of the set-aside name adds 12,
    // which makes 264.
    cases.push_back({"AFileThereIsSetAsideUnderALongerName", at240, {{"Install.log", "NEIN!"}}, "", "Group", "", false,
                     {at240 + "\\Install.log"}, "C:\\CD\\", PathLimit::File, 264,
                     at240 + "\\Install.log.~kw00000000"});
    cases.push_back({"AFileNotThereHasNoAsideName", at240, {{"Install.log", "NEIN!"}}});
    // A folder where the new version has a file is set aside whole: 200 + 1
    // + 16 ("docs.~kw00000000") + 1 + the deepest name.
    cases.push_back({"AFolderSetAsideWholeHoldsItsDeepestFileAtTheLimit", at200, {{"docs", "NEIN!"}}, "", "Group", "",
                     false, {at200 + "\\docs\\", at200 + "\\docs\\" + Name(41), at200 + "\\docs\\a\\b"}});
    // 200 + 1 + 16 + 1 + 3 + 1 + 38 = 260: what lies below the folder is counted under its
    // set-aside name.
    cases.push_back({"AFolderSetAsideWholeHoldsAFileOnePastTheLimit", at200, {{"docs", "NEIN!"}}, "", "Group", "",
                     false, {at200 + "\\docs\\", at200 + "\\docs\\sub\\", at200 + "\\docs\\sub\\" + Name(38)},
                     "C:\\CD\\", PathLimit::File, 260, at200 + "\\docs.~kw00000000\\sub\\" + Name(38)});
    // A file where the new version has a folder is set aside first: the
    // deepest folder allowed and the aside suffix make the file limit.
    cases.push_back({"AFileAtALevelOfTheDeepestFolderIsSetAsideWithinTheLimit", FolderOf(242), {{"data\\x", "NEIN!"}},
                     "", "Group", "", false, {FolderOf(242) + "\\data"}});
    // The destination is short; the path to read from passes the limit, with 250 + 11 = 261.
    cases.push_back({"DistributionFolderTooDeepToReadFrom", "C:\\Apps\\P", {{"Install.log", "NEIN!"}}, "", "Group", "",
                     false, {}, FolderOf(249) + "\\", PathLimit::File, 261, FolderOf(249) + "\\Install.log"});
    cases.push_back({"MachineWideUninstallerGoesToTheWindowsFolder", at240, {{Name(20) + ".exe", "DEINST!"}}});
    cases.push_back({"PerUserUninstallerGoesToTheProductFolder", at240, {{Name(20) + ".exe", "DEINST!"}}, "",
                     "Group", "", true, {}, "C:\\CD\\", PathLimit::File, 265, at240 + "\\" + Name(20) + ".exe"});
    // 100 + 148 = 248. The entry is tagged NEIN!, so no shortcut adds to the length.
    cases.push_back({"GroupOnePastTheFolderLimit", "C:\\P", {{"a.exe", "NEIN!"}}, programs, Name(148, 'g'), "", false,
                     {}, "C:\\CD\\", PathLimit::Folder, 248, programs + Name(148, 'g')});
    // 100 + 60 + 1 + 94 + 4 = 259.
    cases.push_back({"ShortcutAtTheFileLimit", "C:\\P", {{"a.exe", Name(94, 'c')}}, programs, Name(60, 'g')});
    // 100 + 60 + 1 + 95 + 4 for .lnk = 260.
    cases.push_back({"ShortcutOnePastTheFileLimit", "C:\\P", {{"a.exe", Name(95, 'c')}}, programs, Name(60, 'g'), "",
                     false, {}, "C:\\CD\\", PathLimit::File, 260,
                     programs + Name(60, 'g') + "\\" + Name(95, 'c') + ".lnk"});
    cases.push_back({"ShortcutsUncheckedWithoutTheProgramsFolder", "C:\\P", {{"a.exe", Name(95, 'c')}}, "",
                     Name(60, 'g')});
    // 157 with the backslash + 99 + 4 = 260. Programs is empty, so the desktop shortcut is the
    // only one checked.
    cases.push_back({"DesktopShortcutOfAProgram", "C:\\P", {{"a.exe", Name(99, 'c')}}, "", "Group",
                     FolderOf(156) + "\\", false, {}, "C:\\CD\\", PathLimit::File, 260,
                     FolderOf(156) + "\\" + Name(99, 'c') + ".lnk"});
    // The caption and the desktop are those of the case above, so it passes only because a.txt
    // gets no shortcut there.
    cases.push_back({"NoDesktopShortcutForAFileThatIsNoProgram", "C:\\P", {{"a.txt", Name(99, 'c')}}, "", "Group",
                     FolderOf(156) + "\\"});
    // The shortcut itself fits with 151 + 99 + 4 = 254; the 12 of the set-aside name make it 266.
    cases.push_back({"AShortcutThereIsSetAsideToo", "C:\\P", {{"a.exe", Name(99, 'c')}}, "", "Group",
                     FolderOf(150) + "\\", false, {FolderOf(150) + "\\" + Name(99, 'c') + ".lnk"}, "C:\\CD\\",
                     PathLimit::File, 266, FolderOf(150) + "\\" + Name(99, 'c') + ".lnk.~kw00000000"});
    // UTF-16 units, not UTF-8 bytes: "é" is two bytes and one unit, "张"
    // three bytes and one unit, "𝄞" four bytes and two units.
    cases.push_back({"TwoByteLettersCountOneUnitEach", FolderOf(247, "\xC3\xA9"), {{"Install.log", "NEIN!"}}});
    cases.push_back({"ThreeByteLettersCountOneUnitEach", FolderOf(247, "\xE5\xBC\xA0"), {{"Install.log", "NEIN!"}}});
    // 3 + 123 * 2 = 249, two past the folder limit. Counted by characters the path would be 126
    // long and pass.
    cases.push_back({"ACharacterBeyondTheBasicPlaneCountsTwoUnits", FolderOf(249, "\xF0\x9D\x84\x9E", 2),
                     {{"a", "NEIN!"}}, "", "Group", "", false, {}, "C:\\CD\\", PathLimit::Folder, 249,
                     FolderOf(249, "\xF0\x9D\x84\x9E", 2)});
    // The name has 53 + 3 + 4 = 60 units, so the path has 200 + 1 + 60 = 261; in bytes it would be
    // 264.
    cases.push_back({"AccentedNameCountsOneUnitALetter", at200, {{Name(53) + "\xC3\xA9\xC3\xA9\xC3\xA9.txt", "NEIN!"}},
                     "", "Group", "", false, {}, "C:\\CD\\", PathLimit::File, 261,
                     at200 + "\\" + Name(53) + "\xC3\xA9\xC3\xA9\xC3\xA9.txt"});
    // The folder passes by 1, the file by 14: the file is named.
    cases.push_back({"ThePathPastItsLimitByTheMostIsNamed", FolderOf(248), {{Name(24), "NEIN!"}}, "", "Group", "",
                     false, {}, "C:\\CD\\", PathLimit::File, 273, FolderOf(248) + "\\" + Name(24)});
    return cases;
}

class InstallPathsTest : public testing::TestWithParam<LimitCase> {};

TEST_P(InstallPathsTest, NamesThePathPastItsLimit) {
    const LimitCase& c = GetParam();
    InstallLog log = LogOf(c.Listed);
    // LogOf fills in the entries and their count and leaves the group name empty.
    CopyText(log.GroupName, c.Group.c_str());
    ThereListing listing;
    // A path with a final backslash is a folder there.
    for (const std::string& path : c.There) {
        if (path.back() == '\\') {
            listing.There[path.substr(0, path.size() - 1)] = PathKind::Folder;
        } else {
            listing.There[path] = PathKind::File;
        }
    }
    InstallTargets targets;
    targets.Source = c.Source.c_str();
    targets.Product = c.Product.c_str();
    targets.Windows = "C:\\WINDOWS\\";
    targets.Programs = c.Programs.c_str();
    targets.Desktop = c.Desktop.c_str();
    targets.PerUser = c.PerUser;
    PathLimitCheck check = CheckInstallPaths(log, targets, &listing);
    EXPECT_EQ(check.Limit, c.Limit);
    // A case within the limits has no path to compare.
    if (c.Limit == PathLimit::None) return;
    EXPECT_EQ(check.Length, c.Length);
    // The maximum reported has to follow from the kind of limit.
    EXPECT_EQ(check.Max, c.Limit == PathLimit::Folder ? 247u : 259u);
    EXPECT_EQ(std::string(check.Path), c.Path);
}

INSTANTIATE_TEST_SUITE_P(PathLimits, InstallPathsTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LimitCase>& info) { return info.param.Name; });

// The longest destination each log leaves room for, with and without the
// set-aside names of an install over an earlier one.
TEST(PathLimits, LongestProductFolderLeavesRoomForEveryName) {
    struct Row {
        Entries Listed;
        std::size_t Plain;
        std::size_t WithAsides;
    };
    // In the row with a sub-folder each column has another cause: plain, the folder gives 247 - 1
    // - 90 = 156, where the file alone would allow 166; with set-aside names the file gives 259 -
    // 1 - 92 - 12 = 154. The empty log has only the folder limit, so both its columns are 247.
    const Row rows[] = {
        {{}, 247, 247},
        {{{"Install.log", "NEIN!"}}, 247, 235},                        // 259 - 1 - 11 = 247; 12 less
        {{{Name(99), "NEIN!"}}, 159, 147},                             // 259 - 1 - 99
        {{{Name(90, 's') + "\\x", "NEIN!"}}, 156, 154},                // 247 - 1 - 90 for the folder
        {{{"a", "NEIN!"}, {Name(30), "NEIN!"}, {"b", "NEIN!"}}, 228, 216},
        {{{Name(30, 'x') + "\xC3\xA9", "NEIN!"}}, 227, 215},           // 31 units, 32 bytes
    };
    for (const Row& row : rows) {
        InstallLog log = LogOf(row.Listed);
        EXPECT_EQ(LongestProductFolder(log, false), row.Plain) << row.Listed.size();
        EXPECT_EQ(LongestProductFolder(log, true), row.WithAsides) << row.Listed.size();
        // A destination of that length passes; one more unit does not.
        InstallTargets targets;
        std::string fits = FolderOf(row.Plain);
        targets.Product = fits.c_str();
        // Holds LongestProductFolder to what CheckInstallPaths decides. No listing is given, so
        // nothing counts as already in place and only the plain length is tried, not the one with
        // set-aside names.
        EXPECT_EQ(CheckInstallPaths(log, targets, nullptr).Limit, PathLimit::None);
        std::string past = FolderOf(row.Plain + 1);
        targets.Product = past.c_str();
        // Which limit is passed depends on the row: the empty log passes the folder limit at 248,
        // the name of 99 letters the file limit at 160.
        EXPECT_NE(CheckInstallPaths(log, targets, nullptr).Limit, PathLimit::None);
    }
}

TEST(PathLimits, TheMessageNamesThePathItsLengthAndTheLimit) {
    PathLimitCheck file;
    file.Limit = PathLimit::File;
    // Set by hand and not the length of the path below, so the message has to print this field and
    // not measure the path.
    file.Length = 262;
    file.Max = 259;
    // The literal is split before "es" because e is a hex digit and would be read as part of the
    // escape \xB5.
    CopyText(file.Path, "C:\\Programas\\Edi\xC3\xA7\xC3\xB5" "es\\x.txt");
    char text[1024];
    // With null for the last argument the message starts straight with the path; a name there, as
    // in the next call, puts a paragraph about that base folder before it.
    ComposePathTooLongMessage(text, sizeof text, file, nullptr);
    EXPECT_EQ(std::string(text),
              "O caminho\r\nC:\\Programas\\Edi\xC3\xA7\xC3\xB5" "es\\x.txt\r\n\xC3\xA9 demasiado longo: tem 262 caracteres, e o "
              "Windows aceita no m\xC3\xA1ximo 259 num caminho de ficheiro (MAX_PATH). Escolha uma pasta de destino "
              "mais curta.");

    // The copy keeps the path, so the texts differ by the kind of limit, the two numbers and the
    // base folder's name. The wording for a folder leaves out MAX_PATH.
    PathLimitCheck folder = file;
    folder.Limit = PathLimit::Folder;
    folder.Length = 250;
    folder.Max = 247;
    ComposePathTooLongMessage(text, sizeof text, folder, "ProgramFilesDir");
    EXPECT_EQ(std::string(text),
              "A pasta de programas indicada pelo Windows (ProgramFilesDir) n\xC3\xA3o deixa espa\xC3\xA7o para a pasta "
              "do programa.\r\n\r\nO caminho\r\nC:\\Programas\\Edi\xC3\xA7\xC3\xB5" "es\\x.txt\r\n\xC3\xA9 demasiado longo: "
              "tem 250 caracteres, e o Windows aceita no m\xC3\xA1ximo 247 num caminho de pasta. Escolha uma pasta de "
              "destino mais curta.");

    // This message shows the base folder itself and gives 300 as the length the proposed
    // destination would have.
    ComposeBaseFolderTooLongMessage(text, sizeof text, "APPDATA", "C:\\Users\\x\\", 300, 247);
    EXPECT_EQ(std::string(text),
              "A pasta de programas indicada pelo Windows (APPDATA) n\xC3\xA3o deixa espa\xC3\xA7o para a pasta do "
              "programa.\r\nC:\\Users\\x\\\r\nA pasta de destino proposta teria 300 caracteres, e o Windows aceita no "
              "m\xC3\xA1ximo 247 num caminho de pasta. Escolha uma pasta de destino mais curta.");
}

}  // namespace
