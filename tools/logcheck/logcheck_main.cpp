// logcheck [Install.log | folder]
// Exit code 0: the log loads (warnings may be printed); 1: it is refused;
// 2: a usage error, or it cannot be read.
#include <cstdio>
#include <string>

#include "tools/logcheck/logcheck.h"
#include "tools/pack/version.h"

namespace {

#ifdef _WIN32
constexpr char Separator = '\\';
#else
constexpr char Separator = '/';
#endif

// Returns false when the file cannot be opened or a read fails part way; an empty file counts as
// read, with `data` left as it was.
bool ReadFile(const std::string& path, std::string& data) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, n);
    // fread returns 0 both at the end of the file and on an error, so ferror tells a whole read
    // from a broken one; it has to be asked before fclose.
    bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

// Tests by opening an Install.log inside `path`, not by asking the system what `path` is. For a
// folder without one this gives false, so main leaves the path as given and tries to read it as
// the log itself.
bool IsFolder(const std::string& path) {
    std::FILE* file = std::fopen((path + Separator + "Install.log").c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

void Usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: logcheck [Install.log | FOLDER]\n"
                 "\n"
                 "Loads Install.log (by default the one in the current folder; given a folder, the one in\n"
                 "it) with the programs' own loader. Prints what it read, or the line and the reason it\n"
                 "is refused; warns about listed files that are missing beside it, a log that does not\n"
                 "list itself, a missing or repeated DEINST! entry, and a label that looks like a\n"
                 "mistyped tag (the programs make it a shortcut caption).\n"
                 "\n"
                 "options:\n"
                 "  --help     show this text\n"
                 "  --version  show the version\n"
                 "\n"
                 "exit codes: 0 the log loads (warnings may be printed); 1 it is refused;\n"
                 "2 usage error, or the file cannot be read\n");
}

int UsageError(const std::string& text) {
    std::fprintf(stderr, "logcheck: %s\nTry logcheck --help.\n", text.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string given;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("logcheck %s, for %s Install.log\n", ToolsVersion, LogFormatName);
            return 0;
        }
        // A lone "-" passes as a file name, since its size is 1.
        if (arg.size() > 1 && arg[0] == '-') return UsageError("unknown option " + arg);
        if (!given.empty()) return UsageError("expected one Install.log or folder");
        given = arg;
    }
    std::string path = given.empty() ? "Install.log" : given;
    if (IsFolder(path)) path += std::string(1, Separator) + "Install.log";
    std::string data;
    if (!ReadFile(path, data)) {
        std::fprintf(stderr, "logcheck: cannot read %s\n", path.c_str());
        return 2;
    }
    // The folder keeps its final separator, as ListedFileBeside expects: "dist/Install.log" has
    // its last slash at 4 and gives "dist/", while a plain "Install.log" gives an empty string,
    // the current folder. Windows accepts both slashes in a path, so either may be the last.
    std::size_t cut = path.find_last_of(Separator == '\\' ? "\\/" : "/");
    std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);

    LogCheck check = CheckInstallLog(data, [&](const std::string& name) { return ListedFileBeside(folder, name); });
    std::printf("%s: %s", path.c_str(), ForTerminal(check.Report).c_str());
    return check.Loadable ? 0 : 1;
}
