/*
 * Checks how a product description and a folder listing become an install plan, and how that plan
 * becomes the bytes of Install.log. Tests turn path strings into product items, run the planner
 * through a shared helper and compare the entries, problems, notes and warnings that come back.
 * Input is UTF-8 with forward slashes, while planned names and labels are Windows-1252 with
 * backslashes, so the two sides of a comparison often differ in their bytes. Expected values pin
 * entry order, line and column numbers and parts of the wording, so changing these in the planner
 * means changing them here. Two sample files are read from the source tree at run time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/install_log.h"
#include "tools/pack/pack.h"

namespace {

// A product folder's listing; a path ending in '/' is a folder.
std::vector<ProductItem> Listing(const std::vector<std::string>& paths) {
    std::vector<ProductItem> items;
    for (const std::string& path : paths) {
        // The emptiness test has to come first, because back() on an empty string is undefined.
        // "docs/" becomes a Folder named "docs" and "docs/a.txt" a File. Parent folders are not
        // added, so a case that wants them in the listing must name them itself.
        bool folder = !path.empty() && path.back() == '/';
        items.push_back({folder ? path.substr(0, path.size() - 1) : path,
                         folder ? ProductItem::Kind::Folder : ProductItem::Kind::File});
    }
    return items;
}

// Both outputs of one planning run. Only Problems means refusal: notes and warnings travel inside
// Result and leave the plan usable.
struct Packed {
    Plan Result;
    std::vector<Problem> Problems;
};

Packed Pack(const std::string& description, const std::vector<ProductItem>& items) {
    Packed packed;
    packed.Result = PlanDistribution(description, "product.txt", items, packed.Problems);
    return packed;
}

// One "place: message" line per problem, streamed into failed assertions so that an unexpected
// refusal shows its reason.
std::string Joined(const std::vector<Problem>& problems) {
    std::string text;
    for (const Problem& p : problems) text += p.Where + ": " + p.What + "\n";
    return text;
}

// Puts name and label into one string, so that a single vector comparison checks order, names and
// labels together. FileName is the planned form, with backslashes, and not the listing's path.
std::vector<std::string> Names(const Plan& plan) {
    std::vector<std::string> names;
    for (const PlannedEntry& entry : plan.Entries) names.push_back(entry.FileName + " | " + entry.Label);
    return names;
}

// Binary mode keeps the "\r\n" line ends as they are on disk, which a byte comparison needs.
// KESTROW_SOURCE_DIR has to be defined when this is compiled. A file that cannot be opened gives
// an empty string and no error, so callers must check for that or compare with something that is
// not empty.
std::string ReadSource(const std::string& relative) {
    std::ifstream file(std::string(KESTROW_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

const std::string Head = "product: P\nfolder: F\ngroup: G\n";

TEST(Plan, WritesInstallLogByteForByte) {
    // The UTF-8 pair C3 A9 goes in and the single Windows-1252 byte E9 comes out. The 6 in the
    // expected log counts four product files, the uninstaller and Install.log itself; the listed
    // folders get no entries. Among the files one level down, bin\editor.exe comes before the data
    // file because the description names it.
    Packed p = Pack("product: Caf\xC3\xA9 Editor 2\nfolder: Caf\xC3\xA9 Editor\ngroup: Caf\xC3\xA9\n"
                    "bin/editor.exe = Editor\n",
                    Listing({"bin/", "bin/editor.exe", "bin/lib/", "bin/lib/x.dll", "readme.txt", "data/",
                             "data/d\xC3\xA9j\xC3\xA0.txt"}));
    ASSERT_TRUE(p.Problems.empty()) << Joined(p.Problems);
    EXPECT_EQ(ComposeInstallLog(p.Result),
              "QUORVEL Kestrow 2.0 - Install.log\r\n"
              "Nicht ver\xE4ndern, nicht l\xF6schen!\r\n"
              "Caf\xE9 Editor 2\r\n"
              "C:\\PROGRAMME\\Caf\xE9 Editor\r\n"
              "Caf\xE9\r\n"
              "\r\n"
              "6\r\n"
              "readme.txt\r\nNEIN!\r\n"
              "bin\\editor.exe\r\nEditor\r\n"
              "data\\d\xE9j\xE0.txt\r\nNEIN!\r\n"
              "bin\\lib\\x.dll\r\nNEIN!\r\n"
              "uninst-Cafe-Editor.exe\r\nDEINST!\r\n"
              "Install.log\r\nNEIN!\r\n"
              "\r\n");
    // Source keeps the listing's own path, forward slashes and UTF-8 included, since that is the
    // name the file has on the packing side. Only FileName is converted for the log.
    EXPECT_EQ(p.Result.Entries[1].Source, "bin/editor.exe");
    EXPECT_EQ(p.Result.Entries[2].Source, "data/d\xC3\xA9j\xC3\xA0.txt");
}

// The hand-written sample/Install.log, which the Windows-side tests install,
// is what the tool makes of the sample's description when the uninstaller
// keeps its old name.
TEST(Plan, RegeneratesTheSampleProductsHandWrittenLog) {
    std::string description = ReadSource("sample/product.txt");
    // Catches a sample that could not be read, which ReadSource reports only as an empty string.
    ASSERT_FALSE(description.empty());
    // The setting is glued to the end of the sample text, so that text must end with a line break,
    // or the setting would run into its last line.
    Packed p = Pack(description + "uninstaller: uninst.exe\n", Listing({"hello.exe", "leia-me.txt"}));
    ASSERT_TRUE(p.Problems.empty()) << Joined(p.Problems);
    EXPECT_EQ(ComposeInstallLog(p.Result), ReadSource("sample/Install.log"));

    // The same description without the extra setting: the uninstaller now takes its name from the
    // folder. The listing is turned round as well, yet hello.exe stays first, because the order of
    // the two labelled files does not come from the listing.
    Packed asShipped = Pack(description, Listing({"leia-me.txt", "hello.exe"}));
    ASSERT_TRUE(asShipped.Problems.empty()) << Joined(asShipped.Problems);
    EXPECT_EQ(Names(asShipped.Result),
              (std::vector<std::string>{"hello.exe | Kestrow Sample", "leia-me.txt | Leia-me",
                                        "uninst-Kestrow-Sample.exe | DEINST!", "Install.log | NEIN!"}));
}

// The installer creates one folder level per entry, so files higher up come
// first; at each depth the described files in the description's order, then
// the others by name, whatever order the folder was listed in.
TEST(Plan, OrdersEntriesSoThatEveryFolderExistsBeforeItIsNeeded) {
    // Install.log is named here, so it takes that place and is not added again at the end, where
    // the uninstaller then stands alone. At the top level the two described files lead, then a.txt
    // and C.txt by name without regard to case; plain byte order would put C.txt first. One level
    // down, z\last.exe precedes z\first.exe as described, and m\n.txt follows because nothing
    // describes it.
    std::string description = Head + "z/last.exe = Last\nb.txt = EXEC!\nInstall.log = NEIN!\nz/first.exe = First\n";
    std::vector<std::string> paths = {"a.txt", "b.txt", "C.txt", "z/", "z/first.exe", "z/last.exe", "z/y/",
                                      "z/y/deep.txt", "z/y/x/", "z/y/x/deeper.txt", "m/", "m/n.txt"};
    std::vector<std::string> expected = {
        "b.txt | EXEC!",    "Install.log | NEIN!", "a.txt | NEIN!",          "C.txt | NEIN!",
        "z\\last.exe | Last", "z\\first.exe | First", "m\\n.txt | NEIN!",    "z\\y\\deep.txt | NEIN!",
        "z\\y\\x\\deeper.txt | NEIN!", "uninst-F.exe | DEINST!"};
    // Three listing orders must give one plan. Round 0 uses the order as written and round 1 its
    // reverse. After round 1 the list is reversed back and rotated by five, so round 2 starts with
    // z/last.exe and meets the folder z/ only after both of its files.
    for (int round = 0; round < 3; ++round) {
        Packed p = Pack(description, Listing(paths));
        ASSERT_TRUE(p.Problems.empty()) << Joined(p.Problems);
        EXPECT_EQ(Names(p.Result), expected);
        std::reverse(paths.begin(), paths.end());
        if (round == 1) std::rotate(paths.begin(), paths.begin() + 5, paths.end());
    }
}

// A tree whose folders hold only folders down to its files: the installer
// makes every missing level of a listed name, so nothing needs a placeholder.
// The listing may name the folders or leave them to the files' paths.
TEST(Plan, AcceptsDeepTreesWithoutPlaceholderFiles) {
    // In the first two cases the files are the same and only the listing differs: intermediate
    // folders are named in one and left out in the other, and the expected entries are identical.
    struct Case {
        const char* Name;
        std::string Description;
        std::vector<std::string> Paths;
        std::vector<std::string> Entries;
    } cases[] = {
        {"FoldersListed", Head + "main.exe = P\n",
         {"data/", "data/maps/", "data/maps/x/", "data/maps/x/y/", "data/maps/x/y/z.map", "main.exe"},
         {"main.exe | P", "data\\maps\\x\\y\\z.map | NEIN!", "uninst-F.exe | DEINST!", "Install.log | NEIN!"}},
        {"FoldersOnlyInPaths", Head + "main.exe = P\n",
         {"data/maps/x/y/z.map", "main.exe"},
         {"main.exe | P", "data\\maps\\x\\y\\z.map | NEIN!", "uninst-F.exe | DEINST!", "Install.log | NEIN!"}},
        {"TwoBranches", Head + "main.exe = P\n",
         {"a/", "a/b/", "a/b/c/", "a/b/c/one.txt", "a/d/", "a/d/e/", "a/d/e/two.txt", "main.exe"},
         {"main.exe | P", "a\\b\\c\\one.txt | NEIN!", "a\\d\\e\\two.txt | NEIN!", "uninst-F.exe | DEINST!",
          "Install.log | NEIN!"}},
        {"OnlyADeepFile", Head,
         {"a/", "a/b/", "a/b/c/", "a/b/c/d/", "a/b/c/d/e/", "a/b/c/d/e/f.dat"},
         {"a\\b\\c\\d\\e\\f.dat | NEIN!", "uninst-F.exe | DEINST!", "Install.log | NEIN!"}},
    };
    for (const Case& c : cases) {
        Packed p = Pack(c.Description, Listing(c.Paths));
        ASSERT_TRUE(p.Problems.empty()) << c.Name << "\n" << Joined(p.Problems);
        EXPECT_EQ(Names(p.Result), c.Entries) << c.Name;
    }
}

TEST(Plan, ADeinstLinePlacesAndNamesTheUninstaller) {
    // remove-p.exe is not in the listing and must not be: the line names the file the tool itself
    // supplies. It takes its place in the description's order, ahead of main.exe, and no default
    // uninstaller is added at the end.
    Packed p = Pack(Head + "remove-p.exe = DEINST!\nmain.exe = P\n", Listing({"main.exe", "z.txt"}));
    ASSERT_TRUE(p.Problems.empty()) << Joined(p.Problems);
    EXPECT_EQ(Names(p.Result), (std::vector<std::string>{"remove-p.exe | DEINST!", "main.exe | P", "z.txt | NEIN!",
                                                         "Install.log | NEIN!"}));
    // The role is checked apart from the label, since other code can tell the uninstaller by Role
    // without comparing tag text.
    EXPECT_EQ(p.Result.Entries[0].Role, EntryRole::Uninstaller);
}

TEST(Plan, DefaultUninstallerNameIsPlainAndDerivedFromTheFolder) {
    // Folder is in Windows-1252, not UTF-8, so E9 is one accented letter that becomes a plain "e",
    // while C6 gives "AE" and DF gives "ss". A run of blanks and dropped characters becomes one
    // hyphen: " & " yields "-". Hyphens and dots at the end go, and if nothing is left the name is
    // "product". The middle part holds at most 40 characters: the long name is cut right after
    // "Some-", and the trailing hyphen is dropped, leaving 39.
    struct Case {
        const char* Folder;
        const char* Name;
    } cases[] = {
        {"Kestrow Sample", "uninst-Kestrow-Sample.exe"},
        {"Caf\xE9 & Cr\xE8me", "uninst-Cafe-Creme.exe"},
        {"\xC6r\xF8 \xDF\x9A\x8C", "uninst-AEro-sssOE.exe"},
        {"Tools (x86) v2.1.", "uninst-Tools-x86-v2.1.exe"},
        {"  ++  ", "uninst-++.exe"},
        {"!!!", "uninst-product.exe"},
        {"A Very Long Product Folder Name Of Some Company", "uninst-A-Very-Long-Product-Folder-Name-Of-Some.exe"},
    };
    for (const Case& c : cases) EXPECT_EQ(DefaultUninstallerName(c.Folder), c.Name) << c.Folder;
}

std::vector<std::string> DataFiles(std::size_t count) {
    std::vector<std::string> paths;
    // Room for the longest result: "data", up to 20 digits of a 64-bit count, ".bin" and the
    // terminator make 29 bytes. The padding to three digits gives data000.bin up to data197.bin
    // for a count of 198.
    char name[32];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "data%03zu.bin", i);
        paths.push_back(name);
    }
    return paths;
}

// Each limit, just within and just past it.
TEST(Plan, LimitsHoldUpToTheirLastCharacter) {
    // The path sums behind the cases count 84 for the base folder with its separator. Path259 is
    // 84 + 75 + 1 + 99, and SubFolder247 is 84 + 100 + 1 + 62. The default uninstaller name takes
    // up to 51 characters, so UninstallerPath reaches 84 + 150 + 1 + 51 = 286. Folder163 and
    // Folder164 set a short uninstaller name, because the default one would break the path limit
    // before the folder limit is tested.
    struct Case {
        const char* Name;
        std::string Description;
        // Accepted cases must list files only, without folder entries, because the check below
        // expects one planned entry per path.
        std::vector<std::string> Paths;
        std::string Where;  // empty: accepted
        // A part of the message, mostly the measured length or the limit. Shortcut lengths count
        // 100 for the Programs folder, the group, a separator and the caption with ".lnk": 100 +
        // 55 + 1 + 99 + 4 = 259 just fits, and a group one character longer gives 260.
        std::string Says;
    } cases[] = {
        {"200Entries", Head, DataFiles(198), "", ""},
        {"201Entries", Head, DataFiles(199), "product folder", "201 entries"},
        {"Name99", Head, {Repeat('n', 99)}, "", ""},
        {"Name100", Head, {Repeat('n', 100)}, "file \"" + Repeat('n', 100) + "\"", "100 characters long"},
        {"NameWithFolders100", Head, {Repeat('d', 50) + "/", Repeat('d', 50) + "/" + Repeat('n', 49)},
         "file \"" + Repeat('d', 50) + "/" + Repeat('n', 49) + "\"", "folders included, is 100"},
        // The loader's limits (common/log_limits.h): the longest default base
        // folder is 84 characters, the longest "Programs" folder 100.
        {"Path259", "product: P\nfolder: " + Repeat('f', 75) + "\ngroup: G\n", {Repeat('n', 99)}, "", ""},
        {"Path260", "product: P\nfolder: " + Repeat('f', 76) + "\ngroup: G\n", {Repeat('n', 99)},
         "file \"" + Repeat('n', 99) + "\"", "260 of the 259"},
        {"SubFolder247", "product: P\nfolder: " + Repeat('f', 100) + "\ngroup: G\n",
         {Repeat('d', 62) + "/x"}, "", ""},
        {"SubFolder248", "product: P\nfolder: " + Repeat('f', 100) + "\ngroup: G\n",
         {Repeat('d', 63) + "/x"}, "file \"" + Repeat('d', 63) + "/x\"",
         "folder's path would need 248 of the 247"},
        {"Folder163", "product: P\nfolder: " + Repeat('f', 163) + "\ngroup: G\nuninstaller: u.exe\n", {"a"}, "", ""},
        {"Folder164", "product: P\nfolder: " + Repeat('f', 164) + "\ngroup: G\nuninstaller: u.exe\n", {"a"},
         "product.txt:2:9", "248 of the 247"},
        {"UninstallerPath", "product: P\nfolder: " + Repeat('f', 150) + "\ngroup: G\n", {"a"},
         "the uninstaller \"uninst-" + Repeat('f', 40) + ".exe\"", "286 of the 259"},
        {"Group145", "product: P\nfolder: F\ngroup: " + Repeat('g', 145) + "\n", {"a"}, "", ""},
        {"Group148", "product: P\nfolder: F\ngroup: " + Repeat('g', 148) + "\n", {"a"}, "product.txt:3:8",
         "248 of the 247"},
        // A per-user install links the uninstaller as "Uninstall.lnk": 100 + 146 + 1 + 13.
        {"UninstallLink260", "product: P\nfolder: F\ngroup: " + Repeat('g', 146) + "\n", {"a"}, "product.txt:3:8",
         "\"Uninstall.lnk\" in the group would need 260 of the 259"},
        {"Product212", "product: " + Repeat('p', 212) + "\nfolder: F\ngroup: G\n", {}, "", ""},
        {"Product213", "product: " + Repeat('p', 213) + "\nfolder: F\ngroup: G\n", {}, "product.txt:1:10",
         "213 characters"},
        {"Label99", Head + "a = " + Repeat('c', 99) + "\n", {"a"}, "", ""},
        {"Label100", Head + "a = " + Repeat('c', 100) + "\n", {"a"}, "product.txt:4:5", "100 characters long"},
        {"Shortcut259", "product: P\nfolder: F\ngroup: " + Repeat('g', 55) + "\na = " + Repeat('c', 99) + "\n",
         {"a"}, "", ""},
        {"Shortcut260", "product: P\nfolder: F\ngroup: " + Repeat('g', 56) + "\na = " + Repeat('c', 99) + "\n",
         {"a"}, "product.txt:4:5", "260 of the 259"},
        {"Version255", Head + "version: " + Repeat('v', 255) + "\n", {"a"}, "", ""},
        {"Version256", Head + "version: " + Repeat('v', 256) + "\n", {"a"}, "product.txt:4:10", "256 characters long"},
        {"Publisher256", Head + "publisher: " + Repeat('p', 256) + "\n", {"a"}, "product.txt:4:12", "at most 255"},
        {"Url256", Head + "url: " + Repeat('u', 256) + "\n", {"a"}, "product.txt:4:6", "at most 255"},
    };
    for (const Case& c : cases) {
        Packed p = Pack(c.Description, Listing(c.Paths));
        if (c.Where.empty()) {
            EXPECT_TRUE(p.Problems.empty()) << c.Name << "\n" << Joined(p.Problems);
            // The two extra entries are the uninstaller and Install.log, which count towards the
            // limit of 200: 198 files fit and 199 make 201. Product212 lists no file at all and is
            // still accepted with just these two.
            EXPECT_EQ(p.Result.Entries.size(), c.Paths.size() + 2) << c.Name;
            continue;
        }
        // Exactly one problem is expected, so a limit that is broken must not bring up a second
        // complaint. Group148, for one, is over the folder limit, and its uninstall link would be
        // too long as well, but only the folder is reported. The check has to be an ASSERT because
        // the next lines index Problems[0]; when it fails, the remaining cases of the table do not
        // run.
        ASSERT_EQ(p.Problems.size(), 1u) << c.Name << "\n" << Joined(p.Problems);
        EXPECT_EQ(p.Problems[0].Where, c.Where) << c.Name;
        EXPECT_NE(p.Problems[0].What.find(c.Says), std::string::npos) << c.Name << ": " << p.Problems[0].What;
        EXPECT_TRUE(p.Result.Entries.empty()) << c.Name;
    }
}

// The details for the list of installed programs: optional, each setting's
// word in any case, blanks around the value left out, the text as written.
TEST(Plan, CarriesTheProductDetailsForTheStamp) {
    // The value runs to the end of the line, so the ":" and "=" inside the URL belong to it and do
    // not turn the line into a label line.
    Packed given = Pack(Head + "Version:  2.0 beta \npublisher: Quorvel Lda.\nURL: https://quorvel.example/a?b=c\n",
                        Listing({"a"}));
    ASSERT_TRUE(given.Problems.empty()) << Joined(given.Problems);
    EXPECT_EQ(given.Result.ProductVersion, "2.0 beta");
    EXPECT_EQ(given.Result.Publisher, "Quorvel Lda.");
    EXPECT_EQ(given.Result.Url, "https://quorvel.example/a?b=c");

    // Settings that are left out give empty strings, not a problem.
    Packed none = Pack(Head, Listing({"a"}));
    ASSERT_TRUE(none.Problems.empty()) << Joined(none.Problems);
    EXPECT_EQ(none.Result.ProductVersion, "");
    EXPECT_EQ(none.Result.Publisher, "");
    EXPECT_EQ(none.Result.Url, "");

    // The details are converted to Windows-1252 like names and labels: C3 A3 becomes E3.
    Packed accented = Pack(Head + "publisher: Jo\xC3\xA3o & Filhos\n", Listing({"a"}));
    EXPECT_EQ(accented.Result.Publisher, "Jo\xE3o & Filhos");

    // The repeated setting is refused at its second line, the fifth of the description, and at
    // column 1 because the line as a whole is at fault, not its value.
    Packed twice = Pack(Head + "version: 1\nversion: 2\n", Listing({"a"}));
    ASSERT_EQ(twice.Problems.size(), 1u) << Joined(twice.Problems);
    EXPECT_EQ(twice.Problems[0].Where, "product.txt:5:1");
}

// What the installer could not install as described: each refused with the
// file, folder or line it concerns and what to change.
TEST(Plan, RefusesWhatTheInstallerCouldNotInstall) {
    // Each case breaks one rule and must give one problem, so a fault must not be reported again
    // for what depends on it. In EmptyFolderBelowFolders only the topmost folder "a" is named, not
    // a/b or a/b/c; in EmptyFolderBesideAFile "a" holds a file, so the report starts at "a/b".
    // Some literals are split, as in "\xB3""d", because a following "d" would otherwise be read as
    // another digit of the hex escape.
    struct Case {
        const char* Name;
        std::string Description;
        std::vector<std::string> Paths;
        // Takes three forms: the listed file or folder in quotes, the bare description name when a
        // required line is absent, or name:line:column. Columns count from 1 and point at the
        // value if that is at fault: "folder: " is 8 characters, so its value starts at 9. With
        // nothing after "folder:" the place is column 8, just behind the colon.
        std::string Where;
        std::string Says;
    } cases[] = {
        // The product folder.
        {"CharacterOutside1252", Head, {"\xC5\x81\xC3\xB3""d\xC5\xBA.txt"}, "file \"\xC5\x81\xC3\xB3""d\xC5\xBA.txt\"",
         "U+0141"},
        {"NotUtf8", Head, {"caf\xE9.txt"}, "file \"caf\xE9.txt\"", "not UTF-8"},
        {"EmptyFolder", Head, {"x.txt", "empty/"}, "folder \"empty\"", "is empty"},
        {"EmptyFolderBelowFolders", Head, {"x.txt", "a/", "a/b/", "a/b/c/"}, "folder \"a\"",
         "holds no file, not even in its folders"},
        {"EmptyFolderBesideAFile", Head, {"a/", "a/x.txt", "a/b/", "a/b/c/"}, "folder \"a/b\"",
         "holds no file, not even in its folders"},
        {"DeviceName", Head, {"con.txt"}, "file \"con.txt\"",
         "a part of it (at column 1) is a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9"},
        {"DeviceFolder", Head, {"lpt1/", "lpt1/a.txt"}, "folder \"lpt1\"",
         "a part of it (at column 1) is a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9"},
        {"SameNameOnWindows", Head, {"README.TXT", "Readme.txt"}, "file \"Readme.txt\"",
         "same name as file \"README.TXT\""},
        {"FileAndFolderAlike", Head, {"Data", "data/", "data/x.txt"}, "file \"Data\"", "same name as folder \"data\""},
        {"TrailingDot", Head, {"notes."}, "file \"notes.\"", "dot or a blank at the end"},
        {"ForbiddenCharacter", Head, {"what?.txt"}, "file \"what?.txt\"", "no ?"},
        {"BackslashInLinuxName", Head, {"a\\b.txt"}, "file \"a\\b.txt\"", "no \\"},
        {"ColonInLinuxName", Head, {"a:b.txt"}, "file \"a:b.txt\"", "no :"},
        {"OwnInstallLog", Head, {"install.log"}, "file \"install.log\"", "writes Install.log itself"},
        {"OwnSetup", Head, {"Setup.exe"}, "file \"Setup.exe\"", "kit's installer"},
        {"UninstallerNameTaken", Head, {"uninst-F.exe"}, "file \"uninst-F.exe\"", "uninstaller is listed under"},
        // The settings.
        {"NoProduct", "folder: F\ngroup: G\n", {}, "product.txt", "no product line"},
        {"NoGroup", "product: P\nfolder: F\n", {}, "product.txt", "no group line"},
        {"EmptyFolderSetting", "product: P\nfolder:\ngroup: G\n", {}, "product.txt:2:8", "folder is empty"},
        {"FolderWithPrefix", "product: P\nfolder: C:\\PROGRAMME\\F\ngroup: G\n", {}, "product.txt:2:9",
         "adds C:\\PROGRAMME\\ itself"},
        {"GroupTwoLevels", "product: P\nfolder: F\ngroup: Company/Tools\n", {}, "product.txt:3:8",
         "one folder level"},
        {"DeviceGroup", "product: P\nfolder: F\ngroup: Aux\n", {}, "product.txt:3:8",
         "a part of it (at column 1) is a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9"},
        {"DotsFolder", "product: P\nfolder: ...\ngroup: G\n", {}, "product.txt:2:9", "at the end of a name"},
        // The labels.
        {"NoSuchFile", Head + "redme.txt = Read me\n", {"readme.txt"}, "product.txt:4:1", "no file \"redme.txt\""},
        {"LabelOnFolder", Head + "docs = Docs\n", {"docs/", "docs/a.txt"}, "product.txt:4:1", "is a folder"},
        {"LabelledTwice", Head + "a.exe = A\nA.EXE = B\n", {"a.exe"}, "product.txt:5:1", "labelled twice"},
        {"EmptyLabel", Head + "a.exe =\n", {"a.exe"}, "product.txt:4:8", "no label"},
        {"TagInLowerCase", Head + "a.exe = exec!\n", {"a.exe"}, "product.txt:4:9", "EXEC!"},
        {"CaptionWithBackslash", Head + "a.exe = Tools\\A\n", {"a.exe"}, "product.txt:4:9", "no \\"},
        {"CaptionDevice", Head + "a.exe = NUL\n", {"a.exe"}, "product.txt:4:9",
         "a part of it (at column 1) is a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9"},
        {"CaptionOutside1252", Head + "a.exe = \xE2\x86\x92 A\n", {"a.exe"}, "product.txt:4:9", "U+2192"},
        // The uninstaller.
        {"DeinstOnProductFile", Head + "tool.exe = DEINST!\n", {"tool.exe"}, "product.txt:4:1", "another name"},
        {"TwoUninstallers", Head + "u1.exe = DEINST!\nu2.exe = DEINST!\n", {}, "product.txt:5:1", "one uninstaller"},
        {"UninstallerAndSettingDiffer", Head + "uninstaller: u1.exe\nu2.exe = DEINST!\n", {}, "product.txt:5:1",
         "two uninstallers"},
        {"UninstallerNotExe", Head + "uninstaller: remove\n", {}, "product.txt:4:14", "end with .exe"},
        {"UninstallerInFolder", Head + "bin/u.exe = DEINST!\n", {"bin/", "bin/a.txt"}, "product.txt:4:1",
         "top of the product folder"},
        // Aliases of other names.
        {"ShortNameFile", Head, {"PROGRA~1.TXT"}, "file \"PROGRA~1.TXT\"",
         "a part of it has the form of an 8.3 short name (at column 7)"},
        {"ShortNameFolder", Head, {"COMM~CP1/", "COMM~CP1/a.txt"}, "folder \"COMM~CP1\"",
         "a part of it has the form of an 8.3 short name (at column 5)"},
        {"ShortNameSetting", "product: P\nfolder: KESTRO~1\ngroup: G\n", {}, "product.txt:2:9",
         "a part of it has the form of an 8.3 short name (at column 7)"},
        {"ShortNameCaption", Head + "a.exe = EDITOR~1\n", {"a.exe"}, "product.txt:4:9",
         "a part of it has the form of an 8.3 short name (at column 7)"},
        {"TrailingBlankFolderInPath", Head, {"data /", "data /a.txt"}, "folder \"data \"", "at the end of a name"},
        // The system's own Start-menu folders.
        {"StartupGroup", "product: P\nfolder: F\ngroup: StartUp\n", {}, "product.txt:3:8", "system keeps"},
        {"AdminToolsGroup", "product: P\nfolder: F\ngroup: administrative tools\n", {}, "product.txt:3:8",
         "system keeps"},
        // Tags written wrongly, which the programs would make captions.
        {"TagTypo", Head + "a.exe = AUTOSTRAT!\n", {"a.exe"}, "product.txt:4:9", "looks like a mistyped tag"},
        {"TagWithoutBang", Head + "a.exe = DEINST\n", {"a.exe"}, "product.txt:4:9", "a.exe = \"DEINST\""},
        {"TagWithBlank", Head + "a.exe = EXEC !\n", {"a.exe"}, "product.txt:4:9", "double quotes"},
        {"QuotedTag", Head + "a.exe = \"EXEC!\"\n", {"a.exe"}, "product.txt:4:9", "as a tag"},
        {"UnclosedCaption", Head + "a.exe = \"Editor\n", {"a.exe"}, "product.txt:4:9", "closing double quote"},
    };
    for (const Case& c : cases) {
        Packed p = Pack(c.Description, Listing(c.Paths));
        ASSERT_EQ(p.Problems.size(), 1u) << c.Name << "\n" << Joined(p.Problems);
        EXPECT_EQ(p.Problems[0].Where, c.Where) << c.Name << ": " << p.Problems[0].What;
        // Only a phrase is searched for, so the rest of a message can be reworded without touching
        // the table.
        EXPECT_NE(p.Problems[0].What.find(c.Says), std::string::npos) << c.Name << ": " << p.Problems[0].What;
        EXPECT_TRUE(p.Result.Entries.empty()) << c.Name;
    }
}

TEST(Plan, AcceptsWhatWindowsAllows) {
    // Names close to refused ones must pass: setup.exe.txt beside Setup.exe, console.txt beside
    // the device name CON, and a blank at the start of a name rather than at its end. The quotes
    // around "x=y.txt" keep its "=" from being taken as the separator between file and label. The
    // letter d is written as \x64 after another escape, where a plain "d" would be taken as a
    // further hex digit.
    Packed p = Pack("product: \xC3\x89\x64iteur \xE2\x82\xAC 1.0\nfolder: \xC3\x89\x64iteur\ngroup: \xC3\x89\x64iteur\n"
                    "\"x=y.txt\" = R\xC3\xA9sum\xC3\xA9 x=y\nnotes = EXEC!\nuninstaller: \xC3\x89\x64iteur Uninstall.exe\n",
                    Listing({"x=y.txt", "notes", " leading blank.txt", "d\xC3\xA9j\xC3\xA0 vu/",
                             "d\xC3\xA9j\xC3\xA0 vu/\xC3\x86sop.txt", "setup.exe.txt", "console.txt", "a.b.c"}));
    EXPECT_TRUE(p.Problems.empty()) << Joined(p.Problems);
    // The euro sign, three bytes in UTF-8, is the single byte 80 in Windows-1252. The literal is
    // split after \xC9 for the same reason as above: "d" is a hex digit.
    EXPECT_EQ(p.Result.ProductName, "\xC9" "diteur \x80 1.0");
    // Seven files, the uninstaller and Install.log; the one listed folder is not an entry. The
    // uninstaller comes after the seven files, hence index 7 below.
    EXPECT_EQ(p.Result.Entries.size(), 9u);
    EXPECT_EQ(p.Result.Entries[7].FileName, "\xC9" "diteur Uninstall.exe");
}

// A caption names its shortcut's file with ".lnk" after it, so dots may end it.
TEST(Plan, ACaptionMayEndWithDots) {
    // The same ending is refused for a file or folder name, as the TrailingDot and DotsFolder
    // cases show, so the two checks must stay apart.
    Packed p = Pack(Head + "a.exe = App 2.0 ...\nleia-me.txt = Leia-me...\n", Listing({"a.exe", "leia-me.txt"}));
    ASSERT_TRUE(p.Problems.empty()) << Joined(p.Problems);
    EXPECT_EQ(Names(p.Result), (std::vector<std::string>{"a.exe | App 2.0 ...", "leia-me.txt | Leia-me...",
                                                         "uninst-F.exe | DEINST!", "Install.log | NEIN!"}));
}

// A caption in double quotes is meant as written, even where it looks like
// a tag; it is written to the log without the quotes.
TEST(Plan, AQuotedCaptionIsMeant) {
    // Quotes also keep blanks: " EXEC !" retains its leading one, which is why the expected text
    // has two blanks after the bar, one of them from Names. "Exec!" passes because its case
    // differs from the real tag; a quoted "EXEC!" in exact capitals is still refused, as the
    // QuotedTag case shows.
    Packed p = Pack(Head + "a.exe = \"GO!\"\nb.exe = \"DEINST\"\nc.exe = \" EXEC !\"\n\"d=e.exe\" = \"Exec!\"\n",
                    Listing({"a.exe", "b.exe", "c.exe", "d=e.exe"}));
    ASSERT_TRUE(p.Problems.empty()) << Joined(p.Problems);
    EXPECT_EQ(Names(p.Result), (std::vector<std::string>{"a.exe | GO!", "b.exe | DEINST", "c.exe |  EXEC !",
                                                         "d=e.exe | Exec!", "uninst-F.exe | DEINST!",
                                                         "Install.log | NEIN!"}));
}

TEST(Plan, ReportsEveryProblemAtOnce) {
    // Mixes faults of the settings, the labels and the folder. An unknown setting or a missing
    // group must not stop the later checks, or the packager would have to run the tool once per
    // mistake. The parts are looked up one by one, so the order of the problems is left open.
    Packed p = Pack("product: P\nfolder: F\nfoo: bar\nmissing.txt = X\n",
                    Listing({"a/", "a/b/", "a/b/c.txt", "e/", "README", "readme"}));
    std::string all = Joined(p.Problems);
    for (const char* part : {"no group line", "unknown setting \"foo\"", "no file \"missing.txt\"",
                             "folder \"e\": it is empty", "same name as file \"README\""}) {
        EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;
    }
    EXPECT_TRUE(p.Result.Entries.empty());
}

TEST(Plan, TheLoadedLogMustMatchThePlan) {
    Packed p = Pack(Head + "a.exe = A\n", Listing({"a.exe"}));
    ASSERT_TRUE(p.Problems.empty()) << Joined(p.Problems);
    // Goes the whole way round: the plan is composed into bytes, the bytes are read back by the
    // log reader, and the result is compared with the plan. The string must outlive the source,
    // which is given only a pointer and a length.
    std::string bytes = ComposeInstallLog(p.Result);
    // Kept on the heap, so the size of InstallLog does not weigh on the test's stack.
    auto log = std::make_unique<InstallLog>();
    MemorySource source(bytes.data(), bytes.size());
    ASSERT_TRUE(ReadInstallLog(source, nullptr, *log, nullptr));
    std::string difference;
    EXPECT_TRUE(LogMatchesPlan(*log, p.Result, &difference)) << difference;

    // Works on a copy, with the loaded log unchanged, so the label is the only difference. The
    // message counts entries from 1: Entries[0] is "entry 1".
    Plan other = p.Result;
    other.Entries[0].Label = "B";
    EXPECT_FALSE(LogMatchesPlan(*log, other, &difference));
    EXPECT_EQ(difference, "the label of entry 1");
}

// Like Joined, but for the notes inside a plan, which accompany a successful result.
std::string Notes(const Plan& plan) {
    std::string text;
    for (const Problem& note : plan.Notes) text += note.Where + ": " + note.What + "\n";
    return text;
}

// What operating systems and tools leave in a folder is skipped with one
// note for the file or the topmost folder, in any letter case; a file the
// description names is the packager's choice and packed; a name that only
// looks alike is a product file.
TEST(Plan, SkipsOperatingSystemLitterWithANote) {
    // Whether a name is litter can depend on what it names: a file desktop.ini is skipped, but a
    // folder of that name is a product folder and its file y is packed. A skipped folder gives one
    // note for all it holds, so __MACOSX/a/._x gets none of its own. In NamedInTheDescription the
    // label line brings desktop.ini back, and to the front, while Thumbs.db is still skipped.
    struct Case {
        const char* Name;
        std::string Description;
        std::vector<std::string> Paths;
        std::vector<std::string> Entries;      // the product files packed
        // The order is that of the listing, so rearranging Paths means rearranging this list too.
        std::vector<std::string> NotesAbout;   // each note's place, in order
    } cases[] = {
        {"MacOs", Head, {"a.exe", ".DS_Store", "docs/", "docs/._a.txt", "docs/a.txt", "__MACOSX/", "__MACOSX/a/",
                         "__MACOSX/a/._x", "Icon\r"},
         {"a.exe | NEIN!", "docs\\a.txt | NEIN!"},
         {"file \".DS_Store\"", "file \"docs/._a.txt\"", "folder \"__MACOSX\"", "file \"Icon\r\""}},
        {"WindowsInAnyCase", Head, {"a.exe", "THUMBS.DB", "sub/", "sub/Desktop.ini", "sub/b.txt", "~$report.docx",
                                    "$RECYCLE.BIN/", "$RECYCLE.BIN/x"},
         {"a.exe | NEIN!", "sub\\b.txt | NEIN!"},
         {"file \"THUMBS.DB\"", "file \"sub/Desktop.ini\"", "file \"~$report.docx\"", "folder \"$RECYCLE.BIN\""}},
        {"VersionControl", Head, {"a.exe", ".git", ".gitignore", "lib/", "lib/.svn/", "lib/.svn/entries", "lib/x.dll",
                                  "CVS/", "CVS/Root", ".~lock.notes.odt#"},
         {"a.exe | NEIN!", "lib\\x.dll | NEIN!"},
         {"file \".git\"", "file \".gitignore\"", "folder \"lib/.svn\"", "folder \"CVS\"",
          "file \".~lock.notes.odt#\""}},
        {"NamedInTheDescription", Head + "desktop.ini = NEIN!\n", {"a.exe", "desktop.ini", "Thumbs.db"},
         {"desktop.ini | NEIN!", "a.exe | NEIN!"}, {"file \"Thumbs.db\""}},
        {"OnlyLookAlike", Head, {"a.exe", "DS_Store", "Thumbs.db.txt", "cvs.txt", "my.git/", "my.git/x", "ini/",
                                 "ini/desktop.ini.bak", "desktop.ini/", "desktop.ini/y"},
         {"a.exe | NEIN!", "cvs.txt | NEIN!", "DS_Store | NEIN!", "Thumbs.db.txt | NEIN!",
          "desktop.ini\\y | NEIN!", "ini\\desktop.ini.bak | NEIN!", "my.git\\x | NEIN!"},
         {}},
    };
    for (const Case& c : cases) {
        Packed p = Pack(c.Description, Listing(c.Paths));
        ASSERT_TRUE(p.Problems.empty()) << c.Name << "\n" << Joined(p.Problems);
        std::vector<std::string> products;
        for (const std::string& name : Names(p.Result)) {
            // Leaves out the two entries the tool adds itself: the uninstaller by its tag,
            // Install.log by the start of the entry, since rfind with position 0 matches only
            // there. A product file whose label contained "DEINST!" would be dropped too, so the
            // cases use none.
            if (name.find("DEINST!") == std::string::npos && name.rfind("Install.log", 0) != 0) products.push_back(name);
        }
        EXPECT_EQ(products, c.Entries) << c.Name;
        std::vector<std::string> places;
        for (const Problem& note : p.Result.Notes) {
            places.push_back(note.Where);
            EXPECT_NE(note.What.find("skipped: made by "), std::string::npos) << c.Name << ": " << note.What;
        }
        EXPECT_EQ(places, c.NotesAbout) << c.Name << "\n" << Notes(p.Result);
    }
    Packed p = Pack(Head, Listing({"a.exe", "__MACOSX/", "__MACOSX/x"}));
    ASSERT_EQ(p.Result.Notes.size(), 1u);
    // The full text is pinned once here; the table checks only the beginning common to the notes.
    EXPECT_EQ(p.Result.Notes[0].What, "skipped: made by macOS's archive utility (resource forks of the files it "
                                      "packed), with all it holds, not part of the product (name the file in the "
                                      "description to pack it)");
}

// A link to a file is packed as the file it leads to, with a note; a link to
// a folder and a link to nothing are named as links and refused.
TEST(Plan, FollowsLinksToFilesOnlyAndSaysSo) {
    using Kind = ProductItem::Kind;
    // Built by hand because Listing makes only plain files and folders. The third value is where a
    // link leads. Kind tells what was found there, so lib.dll is a File with a target, and "loop",
    // which leads to itself, is a BrokenLink.
    std::vector<ProductItem> items = {{"a.exe", Kind::File},
                                      {"lib.dll", Kind::File, "../build/lib.dll"},
                                      {"again", Kind::FolderLink, "."},
                                      {"data", Kind::FolderLink, "/srv/data"},
                                      {"gone.txt", Kind::BrokenLink, "nowhere.txt"},
                                      {"loop", Kind::BrokenLink, "loop"}};
    std::vector<Problem> problems;
    Plan plan = PlanDistribution(Head, "product.txt", items, problems);
    // Four of the six items are refused: the two folder links and the two broken ones. lib.dll is
    // a link as well but adds no problem. The places of refused links are the quoted name alone,
    // without "file" or "folder" before it.
    ASSERT_EQ(problems.size(), 4u) << Joined(problems);
    EXPECT_EQ(problems[0].Where, "\"again\"");
    EXPECT_EQ(problems[0].What, "a symbolic link to the folder \".\": the tool follows links to files only (a "
                                "folder link would pack its files a second time, or without end): copy the folder "
                                "in its place, or remove the link");
    EXPECT_EQ(problems[1].Where, "\"data\"");
    EXPECT_NE(problems[1].What.find("link to the folder \"/srv/data\""), std::string::npos) << problems[1].What;
    for (std::size_t i : {2u, 3u}) {
        EXPECT_NE(problems[i].What.find("a symbolic link to \""), std::string::npos) << problems[i].What;
        EXPECT_NE(problems[i].What.find("which is no file (missing, a loop of links, or a device)"), std::string::npos)
            << problems[i].What;
    }
    EXPECT_EQ(problems[3].Where, "\"loop\"");

    Packed followed = Pack(Head + "lib.dll = NEIN!\n", {{"a.exe", Kind::File}, {"lib.dll", Kind::File, "../b/lib.dll"}});
    ASSERT_TRUE(followed.Problems.empty()) << Joined(followed.Problems);
    // lib.dll comes first because the description names it; by name alone a.exe would lead.
    // Labelling a link works like labelling a plain file.
    EXPECT_EQ(Names(followed.Result)[0], "lib.dll | NEIN!");
    // Comparing the whole text also shows that a.exe, which has no target, gets no note.
    EXPECT_EQ(Notes(followed.Result),
              "file \"lib.dll\": a symbolic link: packed as a copy of the file it leads to, \"../b/lib.dll\"\n");
}

// A description without a version packs, with a warning that says what is
// lost; one with a version warns of nothing. Where each manifest value is
// set is kept for the winget checks' messages.
TEST(Plan, WarnsWhenTheVersionIsMissing) {
    Packed without = Pack(Head + "a.exe = P\n", Listing({"a.exe"}));
    ASSERT_TRUE(without.Problems.empty()) << Joined(without.Problems);
    // The warning is kept in the plan and not among the problems, so packing goes on. Its place is
    // the bare file name, as a line that is absent has no line number.
    ASSERT_EQ(without.Result.Warnings.size(), 1u);
    EXPECT_EQ(without.Result.Warnings[0].Where, "product.txt");
    for (const char* part : {"no version line", "list of installed programs shows no version", "winget",
                             "\"version: 1.0\""}) {
        EXPECT_NE(without.Result.Warnings[0].What.find(part), std::string::npos) << without.Result.Warnings[0].What;
    }
    Packed with = Pack(Head + "publisher: Acme\n\nversion:  2.0\na.exe = P\n", Listing({"a.exe"}));
    ASSERT_TRUE(with.Problems.empty()) << Joined(with.Problems);
    EXPECT_TRUE(with.Result.Warnings.empty());
    EXPECT_EQ(with.Result.At.Version, "product.txt:6:11");
    EXPECT_EQ(with.Result.At.Publisher, "product.txt:4:12");
    EXPECT_EQ(with.Result.At.Product, "product.txt:1:10");
}

}  // namespace
