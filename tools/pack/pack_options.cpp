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
    static const Valued valued[] = {
        {"--setup", &PackOptions::Setup, "a file"},
        {"--uninstaller", &PackOptions::Uninstaller, "a file"},
        {"--sign", &PackOptions::Pkcs12, "a file"},
        {"--password-file", &PackOptions::PasswordFile, "a file"},
        {"--timestamp", &PackOptions::Timestamp, "a web address"},
        {"--winget", &PackOptions::Winget, "a folder"},
        {"--zip-url", &PackOptions::ZipUrl, "a web address"},
    };
    for (const Valued& v : valued) {
        if (word == v.Name) {
            *what = v.What;
            return &(options.*v.Field);
        }
    }
    return nullptr;
}

}  // namespace

PackOptionsResult ParsePackOptions(const std::vector<std::string>& arguments) {
    PackOptions options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--help" || word == "-h") return Asked(PackOptions::Action::Help);
        if (word == "--version") return Asked(PackOptions::Action::Version);
        if (word == "--zip") {
            options.Zip = true;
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
    if (!options.Winget.empty()) {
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
