/*
 * Builds small products in a temporary folder and checks the distributions packed from them: the
 * files and bytes they hold, the stamp at the end of setup.exe, the choice of output folder, links
 * and the zip. The usual path runs from ListProduct, which lists the product, through
 * PlanDistribution, which joins that list with the description, to WriteDistribution, which writes
 * the output folder from the plan and the kit's programs. The results are then read back from disk
 * and compared with literal bytes, with digests or with another run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/stamp.h"
#include "tools/pack/distribution.h"
#include "tools/pack/sha256.h"
#include "tools/pack/zip.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF as it stands, which the byte-for-byte comparisons need. A file that
// can't be opened gives an empty string and no error, so it shows up only as a difference in the
// comparison.
std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Creates the folders above the file first, as ofstream doesn't, and replaces the contents of a
// file already there. The stream is a temporary, so the file is closed by the end of the
// statement.
void WriteFile(const fs::path& path, const std::string& data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// Every file below `folder` with its bytes, by relative path.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = entry.path().lexically_relative(folder).generic_u8string();
        // Folders get a marker in place of bytes, so that they count in a comparison too. The zip
        // test goes by the same marker to leave them out.
        tree[name] = entry.is_regular_file() ? ReadFile(entry.path()) : "<folder>";
    }
    return tree;
}

const char Description[] =
    "product: Caf\xC3\xA9 Editor\nfolder: Caf\xC3\xA9 Editor\ngroup: Caf\xC3\xA9\n"
    "editor.exe = Caf\xC3\xA9 Editor\ndocs/leia-me.txt = Leia-me\n";

// A product folder, the kit's two programs and a description in a
// temporary folder of their own.
class Distribution : public testing::Test {
protected:
    // The folder is named after the running test, so the tests here don't share files. What an
    // interrupted run left behind is removed first, since its TearDown never ran.
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("pack-test-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        kit_ = {root_ / "kit" / "setup.exe", root_ / "kit" / "uninst.exe"};
        WriteFile(kit_.Setup, "MZ setup");
        WriteFile(kit_.Uninstaller, "MZ uninst");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Makes the product; `reversed` creates its files in the other order.
    fs::path MakeProduct(const std::string& name, bool reversed = false) {
        // The set has files with and without a label, a nested folder, letters outside ASCII and
        // one capital first letter. In byte order Alpha.dat comes before docs, as A is 0x41 and d
        // is 0x64.
        std::vector<std::pair<std::string, std::string>> files = {
            {"editor.exe", "MZ editor"},
            {"docs/leia-me.txt", "Leia-me\r\n"},
            {"docs/img/d\xC3\xA9j\xC3\xA0.png", "PNG"},
            {"zeta.dat", "z"},
            {"Alpha.dat", "a"},
        };
        if (reversed) std::reverse(files.begin(), files.end());
        fs::path product = root_ / name;
        // The names are UTF-8 bytes, and u8path reads them as such; a plain path would take them
        // in the platform's own narrow encoding.
        for (const auto& [path, data] : files) WriteFile(product / fs::u8path(path), data);
        return product;
    }

    // Lists the folder anew, so files added before the call are in the plan. The empty path stands
    // for no description file to leave out. The checks are EXPECT because ASSERT can't be used in
    // a function that returns a value.
    Plan PlanFor(const fs::path& product) {
        std::vector<ProductItem> items;
        std::string error;
        EXPECT_TRUE(ListProduct(product, fs::path(), items, error)) << error;
        std::vector<Problem> problems;
        Plan plan = PlanDistribution(Description, "product.txt", items, problems);
        EXPECT_TRUE(problems.empty());
        return plan;
    }

    bool Write(const fs::path& product, const fs::path& output, std::string& error) {
        return WriteDistribution(PlanFor(product), product, kit_, nullptr, output, error);
    }

    fs::path root_;
    KitPrograms kit_;
};

// Gives the 32 raw bytes, not hex digits, which is the form the stamp holds. The length is passed
// along because a digest may contain zero bytes.
std::string Digest(const std::string& data) {
    Sha256 hash;
    hash.Update(data.data(), data.size());
    unsigned char digest[Sha256Size];
    hash.Finish(digest);
    return std::string(reinterpret_cast<const char*>(digest), Sha256Size);
}

// setup.exe's stamp holds the digests of the files as they lie in the
// distribution, in the log's order, and the description's details.
TEST_F(Distribution, StampsSetupWithTheDigestsOfWhatItShips) {
    fs::path product = MakeProduct("product");
    std::vector<ProductItem> items;
    std::string error;
    ASSERT_TRUE(ListProduct(product, fs::path(), items, error)) << error;
    std::vector<Problem> problems;
    // The added settings name no url, and the stamp must then hold an empty string for it.
    Plan plan = PlanDistribution(std::string(Description) + "version: 3.1\npublisher: Caf\xC3\xA9 Lda.\n",
                                 "product.txt", items, problems);
    ASSERT_TRUE(problems.empty());
    ASSERT_TRUE(WriteDistribution(plan, product, kit_, nullptr, root_ / "dist", error)) << error;

    std::string setup = ReadFile(root_ / "dist" / "setup.exe");
    // 8 is the length of "MZ setup". The check must come before the trailer is copied: with a
    // shorter file the unsigned subtraction there would wrap round.
    ASSERT_GT(setup.size(), 8u + StampTrailerSize);
    EXPECT_EQ(setup.size() % 8, 0u);
    unsigned char trailer[StampTrailerSize];
    std::memcpy(trailer, setup.data() + setup.size() - StampTrailerSize, StampTrailerSize);
    std::size_t blockSize = 0;
    ASSERT_EQ(ReadStampTrailer(trailer, setup.size(), blockSize), StampTrailer::Present);
    // blockSize covers the whole stamp with its trailer, so cutting that many bytes off the end
    // must give back the kit's program unchanged.
    EXPECT_EQ(setup.substr(0, setup.size() - blockSize), "MZ setup");
    auto stamp = std::make_unique<Stamp>();
    ASSERT_TRUE(ParseStamp(reinterpret_cast<const unsigned char*>(setup.data()) + setup.size() - blockSize,
                           blockSize, *stamp));
    EXPECT_STREQ(stamp->Version, "3.1");
    EXPECT_STREQ(stamp->Publisher, "Caf\xE9 Lda.");
    EXPECT_STREQ(stamp->Url, "");
    auto digestAt = [](const unsigned char* bytes) { return std::string(reinterpret_cast<const char*>(bytes), Sha256Size); };
    EXPECT_EQ(digestAt(stamp->LogDigest), Digest(ReadFile(root_ / "dist" / "Install.log")));
    ASSERT_EQ(stamp->DigestCount, plan.Entries.size());
    for (std::size_t i = 0; i < plan.Entries.size(); ++i) {
        // The plan names files with backslashes and in Windows-1252, while on disk they are looked
        // up by UTF-8 names with slashes. So E9 becomes C3 A9 and E0 becomes C3 A0. Only the first
        // é and the first à of a name are replaced, which is enough for the one accented file made
        // here.
        std::string name = plan.Entries[i].FileName;
        std::replace(name.begin(), name.end(), '\\', '/');
        if (name.find('\xE9') != std::string::npos) name.replace(name.find('\xE9'), 1, "\xC3\xA9");
        if (name.find('\xE0') != std::string::npos) name.replace(name.find('\xE0'), 1, "\xC3\xA0");
        EXPECT_EQ(digestAt(stamp->FileDigests[i]), Digest(ReadFile(root_ / "dist" / fs::u8path(name)))) << name;
    }
}

TEST_F(Distribution, HoldsTheProductTheKitAndTheLog) {
    fs::path product = MakeProduct("product");
    std::string error;
    ASSERT_TRUE(Write(product, root_ / "dist", error)) << error;
    std::map<std::string, std::string> tree = Tree(root_ / "dist");
    std::vector<std::string> names;
    for (const auto& [name, data] : tree) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha.dat", "Install.log", "docs", "docs/img",
                                               "docs/img/d\xC3\xA9j\xC3\xA0.png", "docs/leia-me.txt", "editor.exe",
                                               "setup.exe", "uninst-Cafe-Editor.exe", "zeta.dat"}));
    // setup.exe carries its stamp after the kit's bytes (StampsSetupWith...).
    EXPECT_EQ(tree["setup.exe"].substr(0, 8), "MZ setup");
    EXPECT_EQ(tree["uninst-Cafe-Editor.exe"], "MZ uninst");
    EXPECT_EQ(tree["docs/leia-me.txt"], "Leia-me\r\n");
    // The 7 counts the five product files, the uninstaller and the log itself; a pair of lines
    // follows for each, name and then label. Product files without a label in the description get
    // NEIN!. The text is Windows-1252 with CR LF line ends. The description sets no uninstaller
    // name, so one is made up, with e for é and a hyphen for the blank: uninst-Cafe-Editor.exe.
    EXPECT_EQ(tree["Install.log"],
              "QUORVEL Kestrow 2.0 - Install.log\r\nNicht ver\xE4ndern, nicht l\xF6schen!\r\n"
              "Caf\xE9 Editor\r\nC:\\PROGRAMME\\Caf\xE9 Editor\r\nCaf\xE9\r\n\r\n7\r\n"
              "editor.exe\r\nCaf\xE9 Editor\r\nAlpha.dat\r\nNEIN!\r\nzeta.dat\r\nNEIN!\r\n"
              "docs\\leia-me.txt\r\nLeia-me\r\ndocs\\img\\d\xE9j\xE0.png\r\nNEIN!\r\n"
              "uninst-Cafe-Editor.exe\r\nDEINST!\r\nInstall.log\r\nNEIN!\r\n\r\n");
    EXPECT_FALSE(fs::exists(root_ / "dist.partial"));
}

// The same inputs give the same distribution, byte for byte, whatever order
// the product's files were made or listed in.
TEST_F(Distribution, SameInputsGiveABitIdenticalDistribution) {
    std::string error;
    ASSERT_TRUE(Write(MakeProduct("one"), root_ / "first", error)) << error;
    ASSERT_TRUE(Write(MakeProduct("two", true), root_ / "second", error)) << error;
    // Making "one" again writes the same contents over the same files, so a dependence on the
    // files' times could show here.
    ASSERT_TRUE(Write(MakeProduct("one"), root_ / "third", error)) << error;
    std::map<std::string, std::string> first = Tree(root_ / "first");
    // Ten entries: five product files, setup.exe, the uninstaller, the log and the folders docs
    // and docs/img. Without this check, empty trees would compare equal as well.
    EXPECT_EQ(first.size(), 10u);
    EXPECT_EQ(Tree(root_ / "second"), first);
    EXPECT_EQ(Tree(root_ / "third"), first);
}

TEST_F(Distribution, ReplacesAnEarlierDistributionAsAWhole) {
    fs::path product = MakeProduct("product");
    std::string error;
    ASSERT_TRUE(Write(product, root_ / "dist", error)) << error;
    WriteFile(root_ / "dist" / "stale.txt", "from an earlier product");
    // One stray file doesn't make the folder a foreign one: it still counts as an earlier
    // distribution and may be replaced.
    EXPECT_EQ(CheckOutputFolder(product, root_ / "dist"), "");
    ASSERT_TRUE(Write(product, root_ / "dist", error)) << error;
    EXPECT_FALSE(fs::exists(root_ / "dist" / "stale.txt"));
    EXPECT_TRUE(fs::exists(root_ / "dist" / "Install.log"));
}

TEST_F(Distribution, AFailureLeavesTheOutputAsItWas) {
    fs::path product = MakeProduct("product");
    std::string error;
    ASSERT_TRUE(Write(product, root_ / "dist", error)) << error;
    std::map<std::string, std::string> before = Tree(root_ / "dist");
    // Removed only after the first write and the snapshot, so that the second write fails with a
    // complete distribution in place.
    fs::remove(kit_.Uninstaller);
    EXPECT_FALSE(Write(product, root_ / "dist", error));
    EXPECT_NE(error.find("uninst.exe"), std::string::npos) << error;
    EXPECT_EQ(Tree(root_ / "dist"), before);
    EXPECT_FALSE(fs::exists(root_ / "dist.partial"));
}

TEST_F(Distribution, OutputMustNotBeAnotherFolderOrTouchTheProduct) {
    fs::path product = MakeProduct("product");
    WriteFile(root_ / "photos" / "cat.jpg", "JPEG");
    fs::create_directories(root_ / "empty");
    struct Case {
        fs::path Output;
        const char* Says;  // empty: usable
    } cases[] = {
        {root_ / "new", ""},
        {root_ / "empty", ""},
        {root_ / "photos", "no earlier distribution"},
        {root_ / "photos" / "cat.jpg", "not a folder"},
        {product / "dist", "inside the product folder"},
        {product, "inside the product folder"},
        {root_, "holds the product folder"},
    };
    // The folder dist inside the product doesn't exist yet and must be refused all the same: the
    // check goes by where the output lies, not just by what it holds.
    for (const Case& c : cases) {
        std::string problem = CheckOutputFolder(product, c.Output);
        if (*c.Says == '\0') {
            EXPECT_EQ(problem, "") << c.Output;
        } else {
            EXPECT_NE(problem.find(c.Says), std::string::npos) << c.Output << ": " << problem;
        }
    }
}

const char* KindName(ProductItem::Kind kind) {
    switch (kind) {
    case ProductItem::Kind::File: return "file";
    case ProductItem::Kind::Folder: return "folder";
    case ProductItem::Kind::FolderLink: return "folder link";
    case ProductItem::Kind::BrokenLink: return "broken link";
    case ProductItem::Kind::Other: break;
    }
    return "other";
}

TEST_F(Distribution, ListingLeavesOutTheDescriptionAndTellsFilesFromTheRest) {
    fs::path product = MakeProduct("product");
    WriteFile(product / "product.txt", Description);
    fs::create_directories(product / "empty");
    fs::create_symlink(root_ / "nowhere", product / "dangling");
    std::vector<ProductItem> items;
    std::string error;
    ASSERT_TRUE(ListProduct(product, product / "product.txt", items, error)) << error;
    std::vector<std::string> listed;
    for (const ProductItem& item : items) {
        listed.push_back(item.Path + " " + KindName(item.Type));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Alpha.dat file", "dangling broken link", "docs folder", "docs/img folder",
                                                "docs/img/d\xC3\xA9j\xC3\xA0.png file", "docs/leia-me.txt file",
                                                "editor.exe file", "empty folder", "zeta.dat file"}));
    EXPECT_FALSE(ListProduct(root_ / "missing", fs::path(), items, error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

// Links as the listing gives them: a link to a file as that file, with its
// target; a link to a folder as a folder link, never entered (a link to the
// product folder itself would otherwise list it again and again); a link
// to nothing and a loop of links as broken links.
TEST_F(Distribution, ListingFollowsLinksToFilesOnly) {
    fs::path product = MakeProduct("product");
    WriteFile(root_ / "outside" / "shared.dll", "MZ shared");
    fs::create_symlink(root_ / "outside" / "shared.dll", product / "shared.dll");
    // A relative target counts from the folder the link lies in, so leia-me.txt means
    // docs/leia-me.txt and .. means the product folder. The listing gives the target as the link
    // stores it, not resolved.
    fs::create_symlink("leia-me.txt", product / "docs" / "readme.txt");
    fs::create_symlink("..", product / "docs" / "up");
    fs::create_symlink(root_ / "outside", product / "outside");
    fs::create_symlink("loop-b", product / "loop-a");
    fs::create_symlink("loop-a", product / "loop-b");
    std::vector<ProductItem> items;
    std::string error;
    ASSERT_TRUE(ListProduct(product, fs::path(), items, error)) << error;
    std::vector<std::string> listed;
    for (const ProductItem& item : items) {
        listed.push_back(item.Path + " " + KindName(item.Type) + (item.LinkTarget.empty() ? "" : " -> " + item.LinkTarget));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "Alpha.dat file", "docs folder", "docs/img folder", "docs/img/d\xC3\xA9j\xC3\xA0.png file",
                          "docs/leia-me.txt file", "docs/readme.txt file -> leia-me.txt", "docs/up folder link -> ..",
                          "editor.exe file", "loop-a broken link -> loop-b", "loop-b broken link -> loop-a",
                          "outside folder link -> " + (root_ / "outside").string(),
                          "shared.dll file -> " + (root_ / "outside" / "shared.dll").string(), "zeta.dat file"}));

    // Packed, the link to a file is a copy of what it leads to.
    std::vector<Problem> problems;
    std::vector<ProductItem> files;
    // Folder links and broken links are kept out of the plan; a link to a file stays in, as its
    // Type is File.
    for (const ProductItem& item : items) {
        if (item.Type == ProductItem::Kind::File || item.Type == ProductItem::Kind::Folder) files.push_back(item);
    }
    Plan plan = PlanDistribution(Description, "product.txt", files, problems);
    ASSERT_TRUE(problems.empty()) << problems[0].What;
    ASSERT_TRUE(WriteDistribution(plan, product, kit_, nullptr, root_ / "dist", error)) << error;
    EXPECT_FALSE(fs::is_symlink(root_ / "dist" / "shared.dll"));
    EXPECT_EQ(ReadFile(root_ / "dist" / "shared.dll"), "MZ shared");
    EXPECT_EQ(ReadFile(root_ / "dist" / "docs" / "readme.txt"), "Leia-me\r\n");
}

// The zip written as a stream from the distribution folder is, byte for
// byte, the archive composed in memory from the same files, and its SHA-256
// is that of those bytes.
TEST_F(Distribution, TheStreamedZipIsTheComposedArchive) {
    fs::path product = MakeProduct("product");
    WriteFile(product / "big.bin", std::string(200000, 'x') + "end");  // more than one block of the copy
    std::string error;
    ASSERT_TRUE(Write(product, root_ / "dist", error)) << error;
    std::string sha256;
    ASSERT_TRUE(WriteZipOf(root_ / "dist", root_ / "dist.zip", sha256, error)) << error;
    std::vector<ZipFile> files;
    for (const auto& [name, data] : Tree(root_ / "dist")) {
        if (data != "<folder>") files.push_back({name, data});
    }
    std::string composed;
    ASSERT_TRUE(ComposeZip(files, composed, error)) << error;
    EXPECT_EQ(ReadFile(root_ / "dist.zip"), composed);
    EXPECT_EQ(sha256, Sha256Hex(composed));
    EXPECT_FALSE(fs::exists(root_ / "dist.zip.partial"));
}

// Too big for one zip archive is known before anything is written, from the
// sizes of the product's files (a sparse file: no bytes written) and the
// kit's programs with room for the stamp and the signatures.
TEST_F(Distribution, ZipLimitIsKnownBeforeAnythingIsWritten) {
    fs::path product = MakeProduct("product");
    std::string error;
    EXPECT_EQ(ZipLimitProblem(PlanFor(product), product, kit_, true), "");
    {
        std::ofstream(product / "huge.bin", std::ios::binary);
    }
    // The size is 4294667295, which leaves 300000 bytes below the 32-bit limit for the other
    // files, the stamp and the zip's own records. That is enough without signatures and too little
    // once room for them is added.
    fs::resize_file(product / "huge.bin", 0xFFFFFFFFull - 300000);
    Plan plan = PlanFor(product);
    EXPECT_EQ(ZipLimitProblem(plan, product, kit_, false), "");  // the stamp and the rest still fit
    std::string signedProblem = ZipLimitProblem(plan, product, kit_, true);
    // Room for two signatures pushes the last entries past 4 GiB.
    EXPECT_NE(signedProblem.find("already fill 4 GiB"), std::string::npos) << signedProblem;
    // 0x100000000 is 4294967296, one more than a 32-bit size field can hold, so this file is too
    // big by itself, even without signing.
    fs::resize_file(product / "huge.bin", 0x100000000ull);
    std::string tooBig = ZipLimitProblem(PlanFor(product), product, kit_, false);
    EXPECT_NE(tooBig.find("huge.bin has 4294967296 bytes"), std::string::npos) << tooBig;
}

}  // namespace
