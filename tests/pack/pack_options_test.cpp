/*
 * Runs ParsePackOptions over two tables of command lines, each given as its words without a
 * program name. Rows of the first table must be read without error and give the listed values;
 * rows of the second must be refused with the listed message. A row's name is printed when it
 * fails, so a new case needs only a new row. The order of the words matters, because a bad word is
 * reported, and a help or version request answered, as soon as the parser meets it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pack/pack_options.h"

namespace {

using Action = PackOptions::Action;

// What a command line read without error gives; fields not named stay empty.
struct Read {
    // The rows below fill this struct by position, so the order of the fields is part of the
    // tables. A row that sets Zip must first write Setup, Uninstaller, Pkcs12 and PasswordFile,
    // empty or not. Swapping two string fields would still compile and then compare the wrong
    // values. A new field belongs at the end, where the rows that don't give it take its default.
    Action Run = Action::Pack;
    std::string Description{}, Product{}, Output{};
    std::string Setup{}, Uninstaller{}, Pkcs12{}, PasswordFile{};
    // Can be true without --zip in the words: --winget turns it on too, except together with
    // --single-file.
    bool Zip = false;
    std::string Winget{}, ZipUrl{};
    std::string Timestamp{};
    bool SingleFile = false;
    // Compared for each accepted row, so Fast is also what a line without --single-file must give.
    Compression Compress = Compression::Fast;
    // With --single-file the address for winget stands here, without it in ZipUrl. The parser
    // refuses the one that doesn't fit, so no accepted row sets both.
    std::string InstallerUrl{};
};

// One command line that must be accepted. Fields left off the end of Expected keep their defaults
// and are compared as well, so an option that sets something it shouldn't is noticed.
struct AcceptedCase {
    const char* Name;
    std::vector<std::string> Words;
    Read Expected;
};

// HelpAfterPositionals expects an empty Description although d.txt came first: a help request
// gives none of the names read before it. In Version four names follow, one too many, and still
// there is no error, as reading stops at the request. In LastCompressCounts the later fast
// replaces max.
TEST(PackOptions, ReadsEveryOptionInAnyOrder) {
    // The literal for the last word of NonAsciiNames is split before "da" because a hex escape
    // takes in every hex digit that follows it, and d and a are such digits.
    const AcceptedCase cases[] = {
        {"PositionalOnly", {"d.txt", "product", "out"}, {Action::Pack, "d.txt", "product", "out"}},
        {"OptionsBetweenPositionals",
         {"--setup", "s.exe", "d.txt", "--uninstaller", "u.exe", "product", "--zip", "out"},
         {Action::Pack, "d.txt", "product", "out", "s.exe", "u.exe", "", "", true}},
        {"SignWithPassword",
         {"d.txt", "product", "out", "--sign", "cert.p12", "--password-file", "pw.txt"},
         {Action::Pack, "d.txt", "product", "out", "", "", "cert.p12", "pw.txt"}},
        {"WingetImpliesZip",
         {"--winget", "manifests", "--zip-url", "https://example.com/p.zip", "d.txt", "product", "out"},
         {Action::Pack, "d.txt", "product", "out", "", "", "", "", true, "manifests", "https://example.com/p.zip"}},
        {"SignWithTimestamp",
         {"--timestamp", "http://127.0.0.1:8080/tsa", "--sign", "cert.p12", "d.txt", "product", "out",
          "--password-file", "pw.txt"},
         {Action::Pack, "d.txt", "product", "out", "", "", "cert.p12", "pw.txt", false, "", "",
          "http://127.0.0.1:8080/tsa"}},
        // An option's value is the next word, even one that looks like an option.
        {"ValueLikeAnOption", {"--setup", "--help", "d.txt", "product", "out"},
         {Action::Pack, "d.txt", "product", "out", "--help"}},
        // A lone dash is a name (standard input by custom), not an option.
        {"LoneDash", {"-", "product", "out"}, {Action::Pack, "-", "product", "out"}},
        {"NonAsciiNames", {"descri\xC3\xA7\xC3\xA3o.txt", "produto", "sa\xC3\xAD" "da"},
         {Action::Pack, "descri\xC3\xA7\xC3\xA3o.txt", "produto", "sa\xC3\xAD" "da"}},
        // --help and --version answer at once, whatever follows them.
        {"Help", {"--help"}, {Action::Help}},
        {"ShortHelp", {"-h", "--no-such-option"}, {Action::Help}},
        {"HelpAfterPositionals", {"d.txt", "--help"}, {Action::Help}},
        {"Version", {"--version", "a", "b", "c", "d"}, {Action::Version}},
        // One setup.exe: fast unless told, no zip implied by --winget.
        {"SingleFileFastByDefault", {"--single-file", "d.txt", "product", "out"},
         {Action::Pack, "d.txt", "product", "out", "", "", "", "", false, "", "", "", true, Compression::Fast}},
        {"SingleFileMax", {"d.txt", "--compress", "max", "product", "--single-file", "out"},
         {Action::Pack, "d.txt", "product", "out", "", "", "", "", false, "", "", "", true, Compression::Max}},
        {"SingleFileStore", {"--single-file", "--compress", "store", "d.txt", "product", "out"},
         {Action::Pack, "d.txt", "product", "out", "", "", "", "", false, "", "", "", true, Compression::Store}},
        {"LastCompressCounts", {"--single-file", "--compress", "max", "--compress", "fast", "d.txt", "product", "out"},
         {Action::Pack, "d.txt", "product", "out", "", "", "", "", false, "", "", "", true, Compression::Fast}},
        {"SingleFileWinget",
         {"--single-file", "--winget", "m", "--installer-url", "https://example.com/setup.exe", "d.txt", "product",
          "out"},
         {Action::Pack, "d.txt", "product", "out", "", "", "", "", false, "m", "", "", true, Compression::Fast,
          "https://example.com/setup.exe"}},
        {"SingleFileSigned",
         {"--single-file", "--sign", "cert.p12", "--password-file", "pw.txt", "d.txt", "product", "out"},
         {Action::Pack, "d.txt", "product", "out", "", "", "cert.p12", "pw.txt", false, "", "", "", true}},
    };
    for (const AcceptedCase& c : cases) {
        PackOptionsResult result = ParsePackOptions(c.Words);
        // ASSERT ends the test at the first line refused, whose options would mean nothing; the
        // EXPECT checks below let the later rows run on.
        ASSERT_EQ(result.Error, "") << c.Name;
        const PackOptions& o = result.Options;
        const Read& e = c.Expected;
        EXPECT_EQ(o.Run, e.Run) << c.Name;
        EXPECT_EQ(o.Description, e.Description) << c.Name;
        EXPECT_EQ(o.Product, e.Product) << c.Name;
        EXPECT_EQ(o.Output, e.Output) << c.Name;
        EXPECT_EQ(o.Setup, e.Setup) << c.Name;
        EXPECT_EQ(o.Uninstaller, e.Uninstaller) << c.Name;
        EXPECT_EQ(o.Pkcs12, e.Pkcs12) << c.Name;
        EXPECT_EQ(o.PasswordFile, e.PasswordFile) << c.Name;
        EXPECT_EQ(o.Zip, e.Zip) << c.Name;
        EXPECT_EQ(o.Winget, e.Winget) << c.Name;
        EXPECT_EQ(o.ZipUrl, e.ZipUrl) << c.Name;
        EXPECT_EQ(o.Timestamp, e.Timestamp) << c.Name;
        EXPECT_EQ(o.SingleFile, e.SingleFile) << c.Name;
        EXPECT_EQ(o.Compress, e.Compress) << c.Name;
        EXPECT_EQ(o.InstallerUrl, e.InstallerUrl) << c.Name;
    }
}

// One command line that must be refused. Error is the whole message and is compared for equality,
// so a change of wording in the parser has to be made here too.
struct RefusedCase {
    const char* Name;
    // May be empty: no words at all is an error of count, not a request for help. Too few and too
    // many positionals share one message.
    std::vector<std::string> Words;
    std::string Error;
};

// Each usage error with its whole message: the first one met, in the order
// the words come, then the checks of the line as a whole.
TEST(PackOptions, RefusesWithTheMessage) {
    const RefusedCase cases[] = {
        {"Nothing", {}, "expected DESCRIPTION PRODUCT-FOLDER DISTRIBUTION-FOLDER"},
        {"TwoPositionals", {"d.txt", "product"}, "expected DESCRIPTION PRODUCT-FOLDER DISTRIBUTION-FOLDER"},
        {"FourPositionals", {"d.txt", "product", "out", "more"},
         "expected DESCRIPTION PRODUCT-FOLDER DISTRIBUTION-FOLDER"},
        {"UnknownOption", {"--quiet", "a", "b", "c"}, "unknown option --quiet"},
        {"UnknownBeforeHelp", {"-q", "--help"}, "unknown option -q"},
        {"SetupWithoutValue", {"a", "b", "c", "--setup"}, "--setup needs a file"},
        {"UninstallerWithoutValue", {"a", "b", "c", "--uninstaller"}, "--uninstaller needs a file"},
        {"SignWithoutValue", {"a", "b", "c", "--sign"}, "--sign needs a file"},
        {"PasswordWithoutValue", {"a", "b", "c", "--password-file"}, "--password-file needs a file"},
        {"WingetWithoutValue", {"a", "b", "c", "--winget"}, "--winget needs a folder"},
        {"ZipUrlWithoutValue", {"a", "b", "c", "--zip-url"}, "--zip-url needs a web address"},
        {"MissingValueBeforeCount", {"a", "--sign"}, "--sign needs a file"},
        {"TimestampWithoutValue", {"a", "b", "c", "--timestamp"}, "--timestamp needs a web address"},
        {"TimestampWithoutSigning", {"--timestamp", "http://tsa.example/", "a", "b", "c"},
         "--timestamp goes with --sign: it stamps the signatures"},
        {"TimestampNotAWebAddress",
         {"--sign", "x.p12", "--password-file", "pw", "--timestamp", "tsa.example", "a", "b", "c"},
         "--timestamp tsa.example: give the time-stamp authority's address, starting with http:// or https://"},
        {"TimestampSchemeAlone", {"--sign", "x.p12", "--password-file", "pw", "--timestamp", "https://", "a", "b", "c"},
         "--timestamp https://: give the time-stamp authority's address, starting with http:// or https://"},
        {"SignAlone", {"--sign", "x.p12", "a", "b", "c"}, "--sign and --password-file go together"},
        {"PasswordAlone", {"--password-file", "pw", "a", "b", "c"}, "--sign and --password-file go together"},
        {"WingetWithoutUrl", {"--winget", "m", "a", "b", "c"},
         "--winget needs --zip-url URL: where winget downloads the zip from"},
        {"UrlWithoutWinget", {"--zip-url", "https://example.com/p.zip", "a", "b", "c"},
         "--zip-url goes with --winget"},
        {"UrlWingetCannotUse", {"--winget", "m", "--zip-url", "ftp://example.com/p.zip", "a", "b", "c"},
         "--zip-url ftp://example.com/p.zip: it must start with https:// or http://"},
        {"CompressWithoutValue", {"a", "b", "c", "--single-file", "--compress"}, "--compress needs fast, max or store"},
        {"CompressUnknownSetting", {"--single-file", "--compress", "best", "a", "b", "c"},
         "--compress best: give fast, max or store"},
        {"CompressSettingInCapitals", {"--single-file", "--compress", "MAX", "a", "b", "c"},
         "--compress MAX: give fast, max or store"},
        {"CompressWithoutSingleFile", {"--compress", "max", "a", "b", "c"},
         "--compress goes with --single-file: the distribution folder holds the files as they are"},
        {"InstallerUrlWithoutSingleFile",
         {"--winget", "m", "--zip-url", "https://example.com/p.zip", "--installer-url", "https://example.com/s.exe",
          "a", "b", "c"},
         "--installer-url goes with --single-file and --winget"},
        {"InstallerUrlWithoutValue", {"a", "b", "c", "--installer-url"}, "--installer-url needs a web address"},
        {"SingleFileWithZip", {"--single-file", "--zip", "a", "b", "c"},
         "--zip goes without --single-file: the single setup.exe is the download"},
        {"SingleFileWithZipUrl",
         {"--single-file", "--winget", "m", "--zip-url", "https://example.com/p.zip", "a", "b", "c"},
         "--zip-url goes without --single-file: give --installer-url, where winget downloads setup.exe from"},
        {"SingleFileWingetWithoutUrl", {"--single-file", "--winget", "m", "a", "b", "c"},
         "--winget with --single-file needs --installer-url URL: where winget downloads setup.exe from"},
        {"SingleFileUrlWithoutWinget", {"--single-file", "--installer-url", "https://example.com/s.exe", "a", "b", "c"},
         "--installer-url goes with --winget"},
        {"SingleFileUrlWingetCannotUse",
         {"--single-file", "--winget", "m", "--installer-url", "ftp://example.com/s.exe", "a", "b", "c"},
         "--installer-url ftp://example.com/s.exe: it must start with https:// or http://"},
        // The checks of the line as a whole come first, as without --single-file.
        {"SingleFileSignAlone", {"--single-file", "--sign", "x.p12", "a", "b", "c"},
         "--sign and --password-file go together"},
    };
    for (const RefusedCase& c : cases) {
        // Only Error is compared, so these rows don't fix what Options holds after a refusal.
        EXPECT_EQ(ParsePackOptions(c.Words).Error, c.Error) << c.Name;
    }
}

}  // namespace
