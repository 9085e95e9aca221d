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

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// Every file below `folder` with its bytes, by relative path.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = entry.path().lexically_relative(folder).generic_u8string();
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
        std::vector<std::pair<std::string, std::string>> files = {
            {"editor.exe", "MZ editor"},
            {"docs/leia-me.txt", "Leia-me\r\n"},
            {"docs/img/d\xC3\xA9j\xC3\xA0.png", "PNG"},
            {"zeta.dat", "z"},
            {"Alpha.dat", "a"},
        };
        if (reversed) std::reverse(files.begin(), files.end());
        fs::path product = root_ / name;
        for (const auto& [path, data] : files) WriteFile(product / fs::u8path(path), data);
        return product;
    }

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
    Plan plan = PlanDistribution(std::string(Description) + "version: 3.1\npublisher: Caf\xC3\xA9 Lda.\n",
                                 "product.txt", items, problems);
    ASSERT_TRUE(problems.empty());
    ASSERT_TRUE(WriteDistribution(plan, product, kit_, nullptr, root_ / "dist", error)) << error;

    std::string setup = ReadFile(root_ / "dist" / "setup.exe");
    ASSERT_GT(setup.size(), 8u + StampTrailerSize);
    EXPECT_EQ(setup.size() % 8, 0u);
    unsigned char trailer[StampTrailerSize];
    std::memcpy(trailer, setup.data() + setup.size() - StampTrailerSize, StampTrailerSize);
    std::size_t blockSize = 0;
    ASSERT_EQ(ReadStampTrailer(trailer, setup.size(), blockSize), StampTrailer::Present);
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
    ASSERT_TRUE(Write(MakeProduct("one"), root_ / "third", error)) << error;
    std::map<std::string, std::string> first = Tree(root_ / "first");
    EXPECT_EQ(first.size(), 10u);
    EXPECT_EQ(Tree(root_ / "second"), first);
    EXPECT_EQ(Tree(root_ / "third"), first);
}

TEST_F(Distribution, ReplacesAnEarlierDistributionAsAWhole) {
    fs::path product = MakeProduct("product");
    std::string error;
    ASSERT_TRUE(Write(product, root_ / "dist", error)) << error;
    WriteFile(root_ / "dist" / "stale.txt", "from an earlier product");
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
    for (const Case& c : cases) {
        std::string problem = CheckOutputFolder(product, c.Output);
        if (*c.Says == '\0') {
            EXPECT_EQ(problem, "") << c.Output;
        } else {
            EXPECT_NE(problem.find(c.Says), std::string::npos) << c.Output << ": " << problem;
        }
    }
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
        const char* kind = item.Type == ProductItem::Kind::File ? "file" : item.Type == ProductItem::Kind::Folder ? "folder" : "other";
        listed.push_back(item.Path + " " + kind);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Alpha.dat file", "dangling other", "docs folder", "docs/img folder",
                                                "docs/img/d\xC3\xA9j\xC3\xA0.png file", "docs/leia-me.txt file",
                                                "editor.exe file", "empty folder", "zeta.dat file"}));
    EXPECT_FALSE(ListProduct(root_ / "missing", fs::path(), items, error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

}  // namespace
