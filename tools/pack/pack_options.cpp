/*
 * Turns the words of the command line into a PackOptions, or into a single usage error.
 * ParsePackOptions reads the words from left to right and fills the fields as it goes; which
 * options go together is checked after the last word, so their order does not matter there. A word
 * asking for help or the version returns at once, before those checks. With --single-file the last
 * checks are left to SingleFileChecked, which has its own rules for zip and winget. An option with
 * a value counts as given when its field is not empty.
 */
#include "tools/pack/pack_options.h"

#include "tools/pack/winget.h"

namespace {

PackOptionsResult Refused(std::string error) {
    PackOptionsResult result;
    result.Error = std::move(error);
    return result;
}

PackOptionsResult Asked(PackOptions::Action run) {
    PackOptionsResult result;
    result.Options.Run = run;
    return result;
}

// The option that takes the next word as its value, and what that word is
// called when it is missing; null for any other word.
std::string* ValueOf(const std::string& word, PackOptions& options, const char** what) {
    struct Valued {
        const char* Name;
        std::string PackOptions::*Field;
        const char* What;
    };
    // A new option that takes a value needs a field in PackOptions and a row here; the parser's
    // loop then handles it without a branch of its own.
    static const Valued valued[] = {
        {"--setup", &PackOptions::Setup, "a file"},
        {"--uninstaller", &PackOptions::Uninstaller, "a file"},
        {"--sign", &PackOptions::Pkcs12, "a file"},
        {"--password-file", &PackOptions::PasswordFile, "a file"},
        {"--timestamp", &PackOptions::Timestamp, "a web address"},
        {"--winget", &PackOptions::Winget, "a folder"},
        {"--zip-url", &PackOptions::ZipUrl, "a web address"},
        {"--installer-url", &PackOptions::InstallerUrl, "a web address"},
    };
    for (const Valued& v : valued) {
        if (word == v.Name) {
            *what = v.What;
            // Leads into the caller's options, so the parser writes the value straight into the
            // field. An option given twice keeps the later value.
            return &(options.*v.Field);
        }
    }
    return nullptr;
}

// The checks of a line with --single-file: the one setup.exe is the
// download, so there is no zip, and winget downloads setup.exe itself.
PackOptionsResult SingleFileChecked(PackOptions options) {
    if (options.Zip) return Refused("--zip goes without --single-file: the single setup.exe is the download");
    if (!options.ZipUrl.empty()) {
        return Refused("--zip-url goes without --single-file: give --installer-url, where winget downloads setup.exe from");
    }
    if (!options.Winget.empty()) {
        if (options.InstallerUrl.empty()) {
            return Refused("--winget with --single-file needs --installer-url URL: where winget downloads setup.exe from");
        }
        std::string problem = InstallerUrlProblem(options.InstallerUrl);
        if (!problem.empty()) return Refused("--installer-url " + options.InstallerUrl + ": " + problem);
    } else if (!options.InstallerUrl.empty()) {
        return Refused("--installer-url goes with --winget");
    }
    PackOptionsResult result;
    result.Options = std::move(options);
    return result;
}

}  // namespace

PackOptionsResult ParsePackOptions(const std::vector<std::string>& arguments) {
    PackOptions options;
    std::vector<std::string> positional;
    // Compress starts as Fast, so the field alone cannot tell "--compress fast" from no --compress
    // at all.
    bool compressGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--help" || word == "-h") return Asked(PackOptions::Action::Help);
        if (word == "--version") return Asked(PackOptions::Action::Version);
        if (word == "--zip") {
            options.Zip = true;
            continue;
        }
        if (word == "--single-file") {
            options.SingleFile = true;
            continue;
        }
        if (word == "--compress") {
            // Tested before ++i, so that the next word is read only when there is one.
            if (i + 1 == arguments.size()) return Refused("--compress needs fast, max or store");
            const std::string& setting = arguments[++i];
            if (setting == "fast") {
                options.Compress = Compression::Fast;
            } else if (setting == "max") {
                options.Compress = Compression::Max;
            } else if (setting == "store") {
                options.Compress = Compression::Store;
            } else {
                return Refused("--compress " + setting + ": give fast, max or store");
            }
            compressGiven = true;
            continue;
        }
        const char* what = nullptr;
        if (std::string* value = ValueOf(word, options, &what)) {
            if (i + 1 == arguments.size()) return Refused(word + " needs " + what);
            *value = arguments[++i];
        } else if (word.size() > 1 && word[0] == '-') {
            return Refused("unknown option " + word);
        } else {
            positional.push_back(word);
        }
    }
    if (positional.size() != 3) return Refused("expected DESCRIPTION PRODUCT-FOLDER DISTRIBUTION-FOLDER");
    options.Description = positional[0];
    options.Product = positional[1];
    options.Output = positional[2];
    // The two differ exactly when one of them is given without the other.
    if (options.Pkcs12.empty() != options.PasswordFile.empty()) {
        return Refused("--sign and --password-file go together");
    }
    if (!options.Timestamp.empty()) {
        if (options.Pkcs12.empty()) return Refused("--timestamp goes with --sign: it stamps the signatures");
        std::string scheme = options.Timestamp.substr(0, options.Timestamp.find("://"));
        if ((scheme != "http" && scheme != "https") || options.Timestamp.size() <= scheme.size() + 3) {
            return Refused("--timestamp " + options.Timestamp +
                           ": give the time-stamp authority's address, starting with http:// or https://");
        }
    }
    // Must come before the winget branch below, which turns Zip on: with a single file, Zip is a
    // usage error.
    if (options.SingleFile) return SingleFileChecked(std::move(options));
    if (compressGiven) return Refused("--compress goes with --single-file: the distribution folder holds the files as they are");
    if (!options.InstallerUrl.empty()) return Refused("--installer-url goes with --single-file and --winget");
    if (!options.Winget.empty()) {
        // The manifest leads winget to the zip, so the zip is made even when --zip was not given.
        options.Zip = true;
        if (options.ZipUrl.empty()) return Refused("--winget needs --zip-url URL: where winget downloads the zip from");
        std::string problem = InstallerUrlProblem(options.ZipUrl);
        if (!problem.empty()) return Refused("--zip-url " + options.ZipUrl + ": " + problem);
    } else if (!options.ZipUrl.empty()) {
        return Refused("--zip-url goes with --winget");
    }
    PackOptionsResult result;
    result.Options = std::move(options);
    return result;
}
