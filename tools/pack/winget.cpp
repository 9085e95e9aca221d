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

// One part of a package identifier: at most 32 characters, none of them a
// blank, a dot, a control character or \ / : * ? " < > |.
std::string IdentifierPart(const std::string& windows1252, const char* fallback) {
    std::string utf8 = Windows1252ToUtf8(windows1252);
    std::string part;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c <= 0x20 || c == 0x7F || std::strchr(".\\/:*?\"<>|", c) != nullptr) continue;
        if ((c & 0xC0) != 0x80 && CodePoints(part) == 32) break;
        part += utf8[i];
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

bool IsWebAddress(const std::string& url) {
    std::string scheme = url.substr(0, url.find("://"));
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return (scheme == "http" || scheme == "https") && url.size() > scheme.size() + 3;
}

}  // namespace

std::vector<Problem> WingetProblems(const Plan& plan, const std::string& descriptionName) {
    std::vector<Problem> problems;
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
    std::string version = Windows1252ToUtf8(plan.ProductVersion);
    if (!version.empty() && (CodePoints(version) > 128 || version.find_first_of("\\/:*?\"<>|") != std::string::npos)) {
        problems.push_back({descriptionName, "the version " + Quoted(plan.ProductVersion) +
                                                 " is not one winget takes: at most 128 characters, none of "
                                                 "\\ / : * ? \" < > |"});
    }
    if (!plan.Publisher.empty() && plan.Publisher.size() < 2) {
        problems.push_back({descriptionName, "a winget manifest needs a publisher of 2 characters or more"});
    }
    if (!plan.License.empty() && plan.License.size() < 3) {
        problems.push_back({descriptionName, "a winget manifest needs a license of 3 characters or more"});
    }
    if (!plan.Url.empty() && !IsWebAddress(Windows1252ToUtf8(plan.Url))) {
        problems.push_back({descriptionName, "the url " + Quoted(plan.Url) +
                                                 " is not a web address that winget takes: start it with https://"});
    }
    return problems;
}

std::string InstallerUrlProblem(const std::string& url) {
    if (!IsWebAddress(url)) return "it must start with https:// or http://";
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
                                                 const std::string& installerSha256) {
    std::string id = WingetIdentifier(plan);
    std::string head = "PackageIdentifier: " + Yaml(id) + "\nPackageVersion: " + Text(plan.ProductVersion) + "\n";

    std::string version = Header("version") + head + "DefaultLocale: " + WingetLocale + "\n" + Footer("version");

    std::string installer = Header("installer") + head +
                            "InstallerLocale: " + InstallerLocale + "\n"
                            "InstallerType: zip\n"
                            "NestedInstallerType: exe\n"
                            "NestedInstallerFiles:\n"
                            "- RelativeFilePath: setup.exe\n"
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
