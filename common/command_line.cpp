#include "common/command_line.h"

#include "common/paths.h"

namespace {

bool IsSeparator(char c) {
    return c != '\0' && static_cast<unsigned char>(c) <= 0x20;
}

// Reads the argument that begins at or after `p` into `argument` and returns
// where the next one may begin.
const char* ReadArgument(const char* p, char (&argument)[MaxArgumentLength + 1]) {
    for (;;) {
        while (IsSeparator(*p)) ++p;
        if (p[0] == '"' && p[1] == '"') p += 2;
        else break;
    }
    std::size_t n = 0;
    auto keep = [&](char c) {
        if (n < MaxArgumentLength) argument[n++] = c;
    };
    while (*p != '\0' && !IsSeparator(*p)) {
        if (*p == '"') {
            ++p;
            while (*p != '\0' && *p != '"') keep(*p++);
            if (*p == '"') ++p;
        } else {
            keep(*p++);
        }
    }
    argument[n] = '\0';
    return p;
}

}  // namespace

void GetArgument(const char* commandLine, unsigned index, char (&argument)[MaxArgumentLength + 1]) {
    const char* p = commandLine;
    for (unsigned i = 0; i <= index; ++i) p = ReadArgument(p, argument);
}

unsigned CountArguments(const char* commandLine) {
    char argument[MaxArgumentLength + 1];
    const char* p = ReadArgument(commandLine, argument);
    unsigned count = 0;
    for (;;) {
        p = ReadArgument(p, argument);
        if (argument[0] == '\0') return count;
        ++count;
    }
}

bool ArgumentIs(const char* commandLine, unsigned index, const char* text) {
    static char argument[MaxArgumentLength + 1];
    GetArgument(commandLine, index, argument);
    const char* a = argument;
    while (*a != '\0' && *a == *text) {
        ++a;
        ++text;
    }
    return *a == *text;
}

bool FirstArgumentIs(const char* commandLine, const char* text) {
    return ArgumentIs(commandLine, 1, text);
}

RunOptions ParseRunOptions(const char* commandLine, unsigned firstOption) {
    RunOptions options;
    unsigned count = CountArguments(commandLine);
    for (unsigned i = firstOption; i <= count; ++i) {
        if (ArgumentIs(commandLine, i, "-noboxes")) {
            options.NoBoxes = true;
        } else if (ArgumentIs(commandLine, i, "-nodesktop")) {
            options.NoDesktop = true;
        } else if (ArgumentIs(commandLine, i, "-noexec")) {
            options.NoExec = true;
        } else if (ArgumentIs(commandLine, i, "-log") && i < count) {
            static char file[MaxArgumentLength + 1];
            GetArgument(commandLine, ++i, file);
            if (!CopyText(options.LogFile, file)) options.LogFile[0] = '\0';
        }
    }
    return options;
}
