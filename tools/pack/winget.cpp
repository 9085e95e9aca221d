#include "tools/pack/winget.h"

#include <cstring>

#include "tools/pack/version.h"
#include "common/windows1252.h"

namespace {

// A YAML scalar in single quotes, which keep every character as it is but
// the quote itself (written twice): no text of the description can turn
// into a number, a list or a comment.
std::string Yaml(const std::string& utf8) {
    std::string quoted = "'";
    for (char c : utf8) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
}

std::string Text(const std::string& windows1252) {
    return Yaml(Windows1252ToUtf8(windows1252));
}

std::size_t CodePoints(const std::string& utf8) {
    std::size_t count = 0;
    for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The white space of a JSON schema's \s (ECMAScript's), which a package
// identifier may not hold: the no-break space of Windows-1252 among it.
bool IsWhiteSpace(char32_t c) {
    return c <= 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// One part of a package identifier: at most 32 characters, none of them
// white space, a dot, a control character or \ / : * ? " < > |.
std::string IdentifierPart(const std::string& windows1252, const char* fallback) {
    std::string part;
    std::size_t count = 0;
    for (char c : windows1252) {
        std::string utf8 = Windows1252ToUtf8(std::string(1, c));
        char32_t code = static_cast<unsigned char>(c);
        if (utf8.size() > 1) {  // the code point of a two- or three-byte UTF-8 sequence
            code = utf8.size() == 2 ? ((utf8[0] & 0x1F) << 6) | (utf8[1] & 0x3F)
                                    : ((utf8[0] & 0x0F) << 12) | ((utf8[1] & 0x3F) << 6) | (utf8[2] & 0x3F);
        }
        bool forbidden = code < 0x80 && std::strchr(".\\/:*?\"<>|", static_cast<int>(code)) != nullptr;
        if (IsWhiteSpace(code) || code == 0x7F || forbidden) continue;
        if (count == 32) break;
        part += utf8;
        ++count;
    }
    return part.empty() ? std::string(fallback) : part;
}

std::string Header(const char* type) {
    return std::string("# Made by kestrow-pack ") + ToolsVersion + "\n"
           "# yaml-language-server: $schema=https://aka.ms/winget-manifest." + type + "." + WingetManifestVersion +
           ".schema.json\n\n";
}

std::string Footer(const char* type) {
    return std::string("ManifestType: ") + type + "\nManifestVersion: " + WingetManifestVersion + "\n";
}

// winget's Url type: http:// or https://, in any letter case, and something after it.
bool IsWebAddress(const std::string& url) {
    std::string scheme = url.substr(0, url.find("://"));
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return (scheme == "http" || scheme == "https") && url.size() > scheme.size() + 3;
}

// winget takes addresses of at most this many characters.
constexpr std::size_t MaxUrl = 2048;

}  // namespace

// The rules below are those of winget's manifest schemas, read in
// microsoft/winget-cli, schemas/JSON/manifests/v1.6.0 (the version written)
// and v1.12.0 (the newest there), which agree on every field written here:
//   PackageIdentifier  ^[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^...same...]{1,32}){1,7}$, at most 128
//   PackageVersion     ^[^\\/:*?"<>|\x01-\x1f]+$, at most 128
//   PackageLocale, InstallerLocale  ^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$, at most 20
//   Publisher 2 to 256, PackageName 2 to 256, License 3 to 512, ShortDescription 3 to 256
//   PackageUrl, InstallerUrl  ^([Hh][Tt][Tt][Pp][Ss]?)://.+$, at most 2048
//   ProductCode 1 to 255, AppsAndFeaturesEntries' DisplayName 1 to 256
// Lengths count characters; a Windows-1252 text has one byte per character.
// No Moniker or Tags are written. The folder, which gives ProductCode and
// DisplayName, is at most 163 characters by the log's own limits.
std::vector<Problem> WingetProblems(const Plan& plan, const std::string& descriptionName) {
    std::vector<Problem> problems;
    auto at = [&](const std::string& place) { return place.empty() ? descriptionName : place; };
    struct Needed {
        const std::string& Value;
        const char* Word;
        const char* Example;
    } needed[] = {{plan.ProductVersion, "version", "1.0"},
                  {plan.Publisher, "publisher", "Kestrow Software"},
                  {plan.License, "license", "Proprietary"}};
    for (const Needed& n : needed) {
        if (n.Value.empty()) {
            problems.push_back({descriptionName, std::string("no ") + n.Word +
                                                     " line, which a winget manifest needs: add one, for example \"" +
                                                     n.Word + ": " + n.Example + "\""});
        }
    }
    const std::string& version = plan.ProductVersion;
    if (!version.empty()) {
        std::size_t bad = version.find_first_of("\\/:*?\"<>|");
        bool onlyDots = version.find_first_not_of('.') == std::string::npos;
        if (version.size() > 128 || bad != std::string::npos) {
            problems.push_back({at(plan.At.Version),
                                "the version " + Quoted(version) + " is not one winget takes: at most 128 characters, "
                                "none of \\ / : * ? \" < > |" +
                                    (bad != std::string::npos ? std::string(" (it holds ") + version[bad] + ")" : "") +
                                    ": write it as numbers and dots, such as 1.0.2"});
        } else if (onlyDots || version.back() == '.') {
            problems.push_back({at(plan.At.Version),
                                "the version " + Quoted(version) + " names the manifests' folder (manifests/.../" +
                                    Windows1252ToUtf8(version) + "), and " +
                                    (onlyDots ? "a folder of dots alone is no folder of its own"
                                              : "Windows drops a dot at the end of a folder's name") +
                                    ": write it as numbers and dots, such as 1.0.2"});
        }
    }
    struct Length {
        const std::string& Value;
        const std::string& Place;
        const char* What;     // how the description calls it
        const char* Field;    // the manifest's field
        std::size_t Least, Most;
        const char* Fix;
    } lengths[] = {
        {plan.Publisher, plan.At.Publisher, "publisher", "Publisher", 2, 256, "write the publisher's name in full"},
        {plan.ProductName, plan.At.Product, "product name", "PackageName", 2, 256, "give the product a longer name"},
        {plan.License, plan.At.License, "license", "License", 3, 512,
         "name the licence in full, such as \"Proprietary\" or \"MIT\""},
    };
    for (const Length& l : lengths) {
        if (l.Value.empty() || (l.Value.size() >= l.Least && l.Value.size() <= l.Most)) continue;
        problems.push_back({at(l.Place), std::string("a winget manifest needs a ") + l.What + " of " +
                                             std::to_string(l.Least) + " characters or more, and at most " +
                                             std::to_string(l.Most) + " (its " + l.Field + "); " + Quoted(l.Value) +
                                             " has " + std::to_string(l.Value.size()) + ": " + l.Fix});
    }
    // The description's values are at most 255 characters, below MaxUrl.
    if (!plan.Url.empty() && !IsWebAddress(Windows1252ToUtf8(plan.Url))) {
        problems.push_back({at(plan.At.Url), "the url " + Quoted(plan.Url) +
                                                 " is not a web address that winget takes (its PackageUrl): start it "
                                                 "with https:// or http://, followed by the address"});
    }
    return problems;
}

std::string InstallerUrlProblem(const std::string& url) {
    if (!IsWebAddress(url)) return "it must start with https:// or http://";
    if (CodePoints(url) > MaxUrl) {
        return "it has " + std::to_string(CodePoints(url)) + " characters, and winget takes at most " +
               std::to_string(MaxUrl) + " (InstallerUrl): shorten it";
    }
    if (url.find_first_of(" \t\r\n") != std::string::npos) return "it must not hold blanks (write them as %20)";
    return "";
}

std::string WingetIdentifier(const Plan& plan) {
    return IdentifierPart(plan.Publisher, "Publisher") + "." + IdentifierPart(plan.FolderName, "Product");
}

// The first character of a UTF-8 text, an ASCII letter in lower case.
std::string FirstLetter(const std::string& utf8) {
    std::size_t n = 1;
    while (n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) ++n;
    std::string letter = utf8.substr(0, n);
    if (n == 1 && letter[0] >= 'A' && letter[0] <= 'Z') letter[0] = static_cast<char>(letter[0] - 'A' + 'a');
    return letter;
}

std::string WingetManifestFolder(const Plan& plan) {
    std::string publisher = IdentifierPart(plan.Publisher, "Publisher");
    return "manifests/" + FirstLetter(publisher) + "/" + publisher + "/" + IdentifierPart(plan.FolderName, "Product") +
           "/" + Windows1252ToUtf8(plan.ProductVersion);
}

std::vector<ManifestFile> ComposeWingetManifests(const Plan& plan, const std::string& installerUrl,
                                                 const std::string& installerSha256, WingetInstaller kind) {
    std::string id = WingetIdentifier(plan);
    std::string head = "PackageIdentifier: " + Yaml(id) + "\nPackageVersion: " + Text(plan.ProductVersion) + "\n";

    std::string version = Header("version") + head + "DefaultLocale: " + WingetLocale + "\n" + Footer("version");

    std::string installer = Header("installer") + head +
                            "InstallerLocale: " + InstallerLocale + "\n"
                            + (kind == WingetInstaller::Zip ? "InstallerType: zip\n"
                                                              "NestedInstallerType: exe\n"
                                                              "NestedInstallerFiles:\n"
                                                              "- RelativeFilePath: setup.exe\n"
                                                            : "InstallerType: exe\n") +
                            "Scope: machine\n"
                            "ElevationRequirement: elevatesSelf\n"
                            "InstallModes:\n"
                            "- interactive\n"
                            "- silent\n"
                            "- silentWithProgress\n"
                            "InstallerSwitches:\n"
                            "  Silent: '-silent -noboxes'\n"
                            "  SilentWithProgress: '-silent -noboxes'\n"
                            "  Log: '-log \"<LOGPATH>\"'\n"
                            "  InstallLocation: '-dir \"<INSTALLPATH>\"'\n"
                            "ExpectedReturnCodes:\n";
    for (const ExpectedReturnCode& code : ExpectedReturnCodes) {
        installer += "- InstallerReturnCode: " + std::to_string(code.Code) + "\n  ReturnResponse: " + code.Response +
                     "\n";
    }
    installer += "UpgradeBehavior: install\n"
                 "ProductCode: " + Text(plan.FolderName) + "\n"
                 "AppsAndFeaturesEntries:\n"
                 "- DisplayName: " + Text(plan.FolderName) + "\n"
                 "  ProductCode: " + Text(plan.FolderName) + "\n"
                 "Installers:\n"
                 "- Architecture: x86\n"
                 "  InstallerUrl: " + Yaml(installerUrl) + "\n"
                 "  InstallerSha256: " + installerSha256 + "\n" +
                 Footer("installer");

    std::string shortDescription = plan.ProductName.size() >= 3 ? plan.ProductName : plan.ProductName + " for Windows";
    std::string locale = Header("defaultLocale") + head + "PackageLocale: " + WingetLocale + "\n" +
                         "Publisher: " + Text(plan.Publisher) + "\n" +
                         "PackageName: " + Text(plan.ProductName) + "\n" +
                         (plan.Url.empty() ? "" : "PackageUrl: " + Text(plan.Url) + "\n") +
                         "License: " + Text(plan.License) + "\n" +
                         "ShortDescription: " + Text(shortDescription) + "\n" + Footer("defaultLocale");

    std::string folder = WingetManifestFolder(plan) + "/";
    return {{folder + id + ".yaml", version},
            {folder + id + ".installer.yaml", installer},
            {folder + id + ".locale." + WingetLocale + ".yaml", locale}};
}
