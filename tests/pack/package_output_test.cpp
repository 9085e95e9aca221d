// The pieces of the package-manager output: SHA-256, the zip archive and the
// winget manifests. tests/pack/package_output_test.sh reads the real output
// with independent readers (Python's zipfile and a YAML parser).
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "tools/pack/pack.h"
#include "tools/pack/sha256.h"
#include "tools/pack/winget.h"
#include "tools/pack/zip.h"

namespace {

// FIPS 180-4's examples, and messages around the padding's block edges.
TEST(Sha256, MatchesKnownDigests) {
    // SHA-256's padding adds one byte and an 8-byte length: 55 + 1 + 8 = 64 bytes still fit one
    // block, while 56 spill into a second. A 64-byte message fills its block, so the padding takes
    // a whole block of its own.
    struct Case {
        std::string Data;
        const char* Digest;
    } cases[] = {
        {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {std::string(55, 'a'), "9F4390F8D30C2DD92EC9F095B65E2B9AE9B0A925A5258E241C9F1E910F734318"},
        {std::string(56, 'a'), "B35439A4AC6F0948B6D6F9E3C6AF0F5F590CE20F1BDE7090EF7970686EC6738A"},
        {std::string(63, 'a'), "7D3E74A05D7DB15BCE4AD9EC0658EA98E3F06EEECF16B4C6FFF2DA457DDC2F34"},
        {std::string(64, 'a'), "FFE054FE7AE0CB6DC65C3AF9B61D5209F439851DB43D0BA5997337DF154668EB"},
        {std::string(1000000, 'a'), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Sha256Hex(c.Data), c.Digest) << c.Data.size() << " bytes";
}

TEST(Zip, Crc32MatchesTheCheckValue) {
    // 0xCBF43926 is the published check value of the zip format's CRC-32 for these nine digits.
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926ul);
    EXPECT_EQ(Crc32(""), 0ul);
    // Carried on block by block, as the streamed archive computes it.
    std::uint32_t crc = 0;
    // Each result is passed back in as the starting value, with 0 for the first block. The empty
    // block in the middle must leave the running value as it is.
    for (const char* block : {"1", "2345", "", "6789"}) crc = Crc32Update(crc, block, std::char_traits<char>::length(block));
    EXPECT_EQ(crc, 0xCBF43926u);
}

// Composes the archive for the tests below. A refusal is recorded on the test together with its
// message, but does not stop it, so the caller still gets whatever the archive holds.
std::string Zip(const std::vector<ZipFile>& files) {
    std::string archive;
    std::string error;
    EXPECT_TRUE(ComposeZip(files, archive, error)) << error;
    return archive;
}

// Zip fields are little-endian. The casts keep a byte of 0x80 or more from being sign-extended:
// the bytes 00 08 give 0x800. The caller must keep at + 1 inside the string, as the indexing is
// unchecked.
unsigned Read16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// The names of the central directory, in its order, and each entry's
// modification time and date, general flags and external attributes.
struct Listed {
    std::string Name;
    // Attributes holds the low 16 bits of a 32-bit field, which is where the DOS attributes lie.
    unsigned Time, Date, Flags, Attributes;
};
// Walks the directory the way a zip reader does, starting from the end record and going by the
// lengths stored in each header. The archive must hold an end record, since all the offsets are
// taken from its position.
std::vector<Listed> CentralDirectory(const std::string& zip) {
    std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    // The directory's offset has 32 bits, so it is put together from two halves, the low one
    // first.
    std::size_t at = Read16(zip, end + 16) | Read16(zip, end + 18) << 16;
    std::vector<Listed> listed;
    // The end record's own count ends the walk, not a signature.
    for (unsigned n = Read16(zip, end + 10); n > 0; --n) {
        unsigned nameLength = Read16(zip, at + 28);
        listed.push_back({zip.substr(at + 46, nameLength), Read16(zip, at + 12), Read16(zip, at + 14),
                          Read16(zip, at + 8), Read16(zip, at + 38)});
        // The header is 46 fixed bytes, then the name, the extra field and the comment. All three
        // lengths count, or the next header would be read from the wrong place.
        at += 46 + nameLength + Read16(zip, at + 30) + Read16(zip, at + 32);
    }
    return listed;
}

TEST(Zip, TheSameFilesGiveTheSameBytesInAFixedForm) {
    // Out of order on purpose, with an empty file, a name outside ASCII and paths whose folders
    // are not listed themselves.
    std::vector<ZipFile> files = {{"setup.exe", "MZ setup"}, {"data/maps/x.map", "map"},
                                  {"Install.log", "log"}, {"d\xC3\xA9j\xC3\xA0.txt", ""}, {"data/a.txt", "a"}};
    std::string first = Zip(files);
    // The order in which the caller lists the files must not reach the archive.
    std::vector<ZipFile> reversed(files.rbegin(), files.rend());
    EXPECT_EQ(Zip(reversed), first);

    std::vector<Listed> listed = CentralDirectory(first);
    std::vector<std::string> names;
    for (const Listed& entry : listed) {
        names.push_back(entry.Name);
        EXPECT_EQ(entry.Time, 0u) << entry.Name;
        // A DOS date is the years since 1980 times 512, plus the month times 32, plus the day: 0 +
        // 32 + 1 = 0x21.
        EXPECT_EQ(entry.Date, 0x21u) << entry.Name;  // 1980-01-01
        bool folder = entry.Name.back() == '/';
        // 0x10 is the DOS attribute for a directory.
        EXPECT_EQ(entry.Attributes, folder ? 0x10u : 0u) << entry.Name;
        // Both accented letters are two-byte UTF-8 sequences that begin with C3, so looking for
        // that one byte finds the only name here that is not ASCII.
        bool ascii = entry.Name.find_first_of("\xC3") == std::string::npos;
        // Bit 11, 0x800, tells a reader that the name is UTF-8.
        EXPECT_EQ(entry.Flags, ascii ? 0u : 0x800u) << entry.Name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Install.log", "data/", "data/a.txt", "data/maps/", "data/maps/x.map",
                                               "d\xC3\xA9j\xC3\xA0.txt", "setup.exe"}));
    std::vector<ZipFile> changed = files;
    // The new text has the same length, so the archives can differ only through the contents and
    // what is computed from them.
    changed[0].Data = "MZ setuq";
    EXPECT_NE(Zip(changed), first);
}

// Where LayOutZip says each entry starts is where the composed archive has
// its local header, and the archive has the size the layout gives.
TEST(Zip, LayoutGivesWhereEachEntryLies) {
    std::vector<ZipFile> files = {{"setup.exe", "MZ setup"}, {"data/maps/x.map", "map"}, {"Install.log", "log"}};
    std::vector<ZipEntry> entries;
    // The layout needs only names and sizes; the last field stays 0 and the offsets must still
    // agree with the real archive.
    for (const ZipFile& file : files) entries.push_back({file.Name, file.Data.size(), 0});
    ZipLayout layout = LayOutZip(entries);
    EXPECT_EQ(layout.Problem, "");
    std::string archive = Zip(files);
    // Stops the test here if the count is wrong. The five are the three files and the two folders.
    ASSERT_EQ(layout.Entries.size(), 5u);  // data/ and data/maps/ added
    EXPECT_EQ(layout.ArchiveSize, archive.size());
    for (std::size_t i = 0; i < layout.Entries.size(); ++i) {
        const std::string& name = layout.Entries[i].Name;
        EXPECT_EQ(archive.substr(layout.Offsets[i], 4), std::string("PK\x03\x04", 4)) << name;
        // A local header has 30 fixed bytes, and the name follows them directly.
        EXPECT_EQ(archive.substr(layout.Offsets[i] + 30, name.size()), name);
    }
    EXPECT_EQ(archive.substr(layout.DirectoryOffset, 4), std::string("PK\x01\x02", 4));
}

// What the plain zip format cannot hold is found from sizes alone, before
// anything is written: a file of 4 GiB - 1 bytes or more, an entry that
// starts past that, an archive that ends past it, 65,535 entries.
TEST(Zip, LayoutRefusesWhatThePlainFormatCannotHold) {
    const std::uint64_t limit = 0xFFFFFFFFull;
    std::vector<ZipEntry> many;
    // These names have no slash, so no folder entries are added and the entry count is exactly the
    // number of files: 65,535 here is refused, and the 65,534 of the shorter list fit.
    for (int i = 0; i < 65535; ++i) many.push_back({"f" + std::to_string(i), 0, 0});
    std::vector<ZipEntry> fewer(many.begin(), many.end() - 1);
    // For big.bin the overhead is 30 + 7 for the local header, 46 + 7 for the directory entry and
    // 22 for the end record, 112 bytes in all. A file of limit - 113 therefore makes an archive of
    // 4,294,967,294 bytes, which fits, and one byte more reaches the limit. In
    // EntryStartsPastTheLimit, a.bin's 35-byte header and its data end at limit + 15, where b.bin
    // would start.
    struct Case {
        const char* Name;
        std::vector<ZipEntry> Files;
        const char* Says;  // empty: it fits
    } cases[] = {
        {"Small", {{"a.txt", 10, 0}}, ""},
        {"LargestThatFits", {{"big.bin", limit - 113, 0}}, ""},
        {"ArchiveOneByteTooLong", {{"big.bin", limit - 112, 0}}, "the zip archive would have 4294967295 bytes"},
        {"FileAtTheLimit", {{"big.bin", limit, 0}}, "big.bin has 4294967295 bytes"},
        {"FileOverTheLimit", {{"dir/big.bin", limit + 1000, 0}}, "dir/big.bin has 4294968295 bytes"},
        {"EntryStartsPastTheLimit", {{"a.bin", limit - 20, 0}, {"b.bin", 1, 0}},
         "the files before b.bin already fill 4 GiB"},
        {"TwoFilesTogether", {{"a.bin", 3ull << 30, 0}, {"b.bin", 2ull << 30, 0}}, "the zip archive would have"},
        {"MostEntries", fewer, ""},
        {"TooManyEntries", many, "65535 files and folders"},
    };
    for (const Case& c : cases) {
        std::string problem = LayOutZip(c.Files).Problem;
        if (*c.Says == '\0') {
            EXPECT_EQ(problem, "") << c.Name;
        } else {
            // Only a part of the message is compared, so the rest of its wording may change.
            EXPECT_NE(problem.find(c.Says), std::string::npos) << c.Name << ": " << problem;
        }
    }
}

// A plan that has every detail winget needs, for tests to change one at a time. It sets no Url,
// which the first case below shows to be optional.
Plan SamplePlan() {
    Plan plan;
    plan.ProductName = "Kestrow Sample 1.0";
    plan.FolderName = "Kestrow Sample";
    plan.GroupName = "Kestrow Sample";
    plan.ProductVersion = "1.0";
    plan.Publisher = "Quorvel Software";
    plan.License = "Proprietary";
    return plan;
}

TEST(Winget, RequiresTheDetailsItsManifestNeeds) {
    struct Case {
        const char* Name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*Change)(Plan&);
        const char* Says;  // empty: no problem
    } cases[] = {
        {"Complete", [](Plan&) {}, ""},
        {"WithUrl", [](Plan& p) { p.Url = "https://example.com/kestrow"; }, ""},
        {"NoVersion", [](Plan& p) { p.ProductVersion.clear(); }, "no version line"},
        {"NoPublisher", [](Plan& p) { p.Publisher.clear(); }, "no publisher line"},
        {"NoLicense", [](Plan& p) { p.License.clear(); }, "no license line"},
        {"VersionWithSlash", [](Plan& p) { p.ProductVersion = "1.0/2"; }, "not one winget takes"},
        {"ShortPublisher", [](Plan& p) { p.Publisher = "Q"; }, "publisher of 2 characters"},
        {"UrlNotWeb", [](Plan& p) { p.Url = "ftp://example.com"; }, "start it with https://"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh plan, so one change must give exactly one problem.
        Plan plan = SamplePlan();
        c.Change(plan);
        std::vector<Problem> problems = WingetProblems(plan, "product.txt");
        if (*c.Says == '\0') {
            // The message is evaluated only when the check fails, so problems[0] is not touched
            // while the list is empty.
            EXPECT_TRUE(problems.empty()) << c.Name << ": " << problems[0].What;
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << c.Name;
        // This plan was not read from a description, so the place is the bare file name, without
        // line and column.
        EXPECT_EQ(problems[0].Where, "product.txt") << c.Name;
        EXPECT_NE(problems[0].What.find(c.Says), std::string::npos) << c.Name << ": " << problems[0].What;
    }
    // An empty string means the address is accepted. The two refused ones lack a scheme and
    // contain a space.
    EXPECT_EQ(InstallerUrlProblem("https://example.com/k.zip"), "");
    EXPECT_NE(InstallerUrlProblem("example.com/k.zip"), "");
    EXPECT_NE(InstallerUrlProblem("https://example.com/k 1.zip"), "");
}

TEST(Winget, IdentifierIsPublisherDotPackageWithoutForbiddenCharacters) {
    // The plan's text is Windows-1252 and the identifier UTF-8: E9 becomes C3 A9, and 95, the
    // bullet, becomes E2 80 A2. A part with nothing left falls back to Publisher or Product, and
    // the long publisher is cut to 32 characters. "Bullet" is a separate literal because its B
    // would otherwise be read as part of the hex escape.
    struct Case {
        const char* Publisher;
        const char* Folder;
        const char* Identifier;
    } cases[] = {
        {"Quorvel Software", "Kestrow Sample", "QuorvelSoftware.KestrowSample"},
        {"Caf\xE9 Ltd.", "Editor: 2", "Caf\xC3\xA9Ltd.Editor2"},
        {"...", "???", "Publisher.Product"},
        {"A Very Long Publisher Name With Many Words", "x", "AVeryLongPublisherNameWithManyWo.x"},
        // The schema's \s is ECMAScript's, which holds the no-break space.
        {"Quorvel\xA0Software", "Kestrow\xA0Sample", "QuorvelSoftware.KestrowSample"},
        {"\xA0\xA0", "\x95" "Bullet", "Publisher.\xE2\x80\xA2" "Bullet"},
    };
    for (const Case& c : cases) {
        Plan plan = SamplePlan();
        plan.Publisher = c.Publisher;
        plan.FolderName = c.Folder;
        EXPECT_EQ(WingetIdentifier(plan), c.Identifier) << c.Publisher;
    }
}

// Every value a manifest takes from the description, against the schema's
// rules, refused with the description's line and what to change.
TEST(Winget, RefusesWhatTheSchemaRefusesWithTheLineAndTheFix) {
    struct Case {
        const char* Name;
        std::string Product, Version, Publisher, License, Url;
        // File, line and column of the value: "product: " takes nine characters, so its value
        // starts at 1:10, and "publisher: " takes eleven, which gives 5:12.
        const char* Where;  // empty: accepted
        std::vector<std::string> Says;
    } cases[] = {
        {"Shortest", "Ed", "1", "AB", "MIT", "HTTPS://e", "", {}},
        {"Longest", std::string(212, 'p'), std::string(128, '9'), std::string(255, 'q'), std::string(255, 'l'),
         "http://" + std::string(248, 'u'), "", {}},
        {"OneLetterProduct", "X", "1.0", "Acme", "MIT", "", "product.txt:1:10",
         {"product name of 2 characters or more", "PackageName", "\"X\" has 1", "give the product a longer name"}},
        {"OneLetterPublisher", "Editor", "1.0", "Q", "MIT", "", "product.txt:5:12",
         {"publisher of 2 characters or more", "write the publisher's name in full"}},
        {"TwoLetterLicense", "Editor", "1.0", "Acme", "GP", "", "product.txt:6:10",
         {"license of 3 characters or more", "\"Proprietary\""}},
        {"VersionWithSlash", "Editor", "1.0/2", "Acme", "MIT", "", "product.txt:4:10",
         {"not one winget takes", "(it holds /)", "such as 1.0.2"}},
        {"VersionWithColon", "Editor", "v:2", "Acme", "MIT", "", "product.txt:4:10", {"(it holds :)"}},
        {"VersionTooLong", "Editor", std::string(129, '1'), "Acme", "MIT", "", "product.txt:4:10", {"at most 128"}},
        {"VersionOnlyDots", "Editor", "..", "Acme", "MIT", "", "product.txt:4:10",
         {"names the manifests' folder", "dots alone"}},
        {"VersionEndsWithDot", "Editor", "1.0.", "Acme", "MIT", "", "product.txt:4:10", {"drops a dot"}},
        {"UrlNotWeb", "Editor", "1.0", "Acme", "MIT", "ftp://example.com", "product.txt:7:6",
         {"PackageUrl", "start it with https://"}},
        {"UrlSchemeAlone", "Editor", "1.0", "Acme", "MIT", "https://", "product.txt:7:6", {"start it with https://"}},
    };
    for (const Case& c : cases) {
        // The order of these lines fixes the line numbers the cases expect. The url line comes
        // last and is left out when empty, so the others do not move.
        std::string description = "product: " + c.Product + "\nfolder: F\ngroup: G\nversion: " + c.Version +
                                  "\npublisher: " + c.Publisher + "\nlicense: " + c.License + "\n" +
                                  (c.Url.empty() ? "" : "url: " + c.Url + "\n");
        std::vector<Problem> problems;
        Plan plan = PlanDistribution(description, "product.txt", {{"a.exe", ProductItem::Kind::File}}, problems);
        // The description itself must read without problems, so that what is refused below comes
        // from the winget rules alone.
        ASSERT_TRUE(problems.empty()) << c.Name << ": " << problems[0].Where << ": " << problems[0].What;
        problems = WingetProblems(plan, "product.txt");
        if (*c.Where == '\0') {
            EXPECT_TRUE(problems.empty()) << c.Name << ": " << problems[0].What;
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << c.Name;
        EXPECT_EQ(problems[0].Where, c.Where) << c.Name;
        for (const std::string& part : c.Says) {
            EXPECT_NE(problems[0].What.find(part), std::string::npos) << c.Name << ": " << problems[0].What;
        }
    }
    std::string site = "https://example.com/";
    // The filler brings the whole address to exactly 2048 characters, the longest accepted; the
    // next check goes one past it.
    EXPECT_EQ(InstallerUrlProblem(site + std::string(2048 - site.size(), 'z')), "");
    EXPECT_NE(InstallerUrlProblem(site + std::string(2049 - site.size(), 'z')).find("at most 2048"), std::string::npos);
}

// The locales the manifests name, against the schema's pattern and length.
TEST(Winget, LocalesAreOnesTheSchemaTakes) {
    // A language of two or three letters, or an i- or x- form, then any number of subtags of up to
    // eight letters: pt-PT is "pt" and one subtag.
    std::regex locale("^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$");
    for (const char* name : {InstallerLocale, WingetLocale}) {
        EXPECT_TRUE(std::regex_match(name, locale)) << name;
        EXPECT_LE(std::string(name).size(), 20u) << name;
    }
}

TEST(Winget, ManifestsNameTheZipTheSwitchesAndTheEntry) {
    Plan plan = SamplePlan();
    // Unquoted, the colon and space would read as a YAML key and the # as a comment, and the
    // apostrophe has to survive single quotes. The folder name is unchanged, so the identifier
    // stays the same.
    plan.ProductName = "It's: #1";
    std::vector<ManifestFile> files = ComposeWingetManifests(plan, "https://example.com/s.zip", "AB12");
    ASSERT_EQ(files.size(), 3u);
    // The community repository's layout.
    const std::string folder = "manifests/q/QuorvelSoftware/KestrowSample/" + plan.ProductVersion + "/";
    EXPECT_EQ(files[0].Name, folder + "QuorvelSoftware.KestrowSample.yaml");
    EXPECT_EQ(files[1].Name, folder + "QuorvelSoftware.KestrowSample.installer.yaml");
    EXPECT_EQ(files[2].Name, folder + "QuorvelSoftware.KestrowSample.locale.en-US.yaml");
    // The line break at the end of each piece pins the end of the value, so return code 3 cannot
    // be satisfied by 3010.
    for (const char* line : {"InstallerType: zip\n", "NestedInstallerType: exe\n", "- RelativeFilePath: setup.exe\n",
                             "Scope: machine\n", "ElevationRequirement: elevatesSelf\n", "InstallerLocale: pt-PT\n",
                             "  Silent: '-silent -noboxes'\n", "  SilentWithProgress: '-silent -noboxes'\n",
                             "  InstallLocation: '-dir \"<INSTALLPATH>\"'\n",
                             "  Log: '-log \"<LOGPATH>\"'\n", "- InstallerReturnCode: 1\n  ReturnResponse: contactSupport\n",
                             "- InstallerReturnCode: 2\n  ReturnResponse: custom\n",
                             "- InstallerReturnCode: 3\n  ReturnResponse: fileInUse\n",
                             "- InstallerReturnCode: 4\n  ReturnResponse: diskFull\n",
                             "- InstallerReturnCode: 3010\n  ReturnResponse: rebootRequiredToFinish\n",
                             "ProductCode: 'Kestrow Sample'\n",
                             "  InstallerUrl: 'https://example.com/s.zip'\n", "  InstallerSha256: AB12\n",
                             "ManifestType: installer\nManifestVersion: 1.6.0\n"}) {
        EXPECT_NE(files[1].Text.find(line), std::string::npos) << line;
    }
    // Inside single quotes YAML writes an apostrophe as two.
    EXPECT_NE(files[2].Text.find("PackageName: 'It''s: #1'\n"), std::string::npos) << files[2].Text;
    // The quotes keep the version as text; bare, 1.0 would read as a number.
    EXPECT_NE(files[0].Text.find("PackageVersion: '1.0'\n"), std::string::npos) << files[0].Text;
}

}  // namespace
