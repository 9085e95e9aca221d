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

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr const char* Switches[] = {"-silent", "-noboxes", "-nodesktop", "-noexec", "-allusers", "-log", "-dir"};

bool IsAnySwitch(const char* commandLine, unsigned index) {
    for (const char* name : Switches) {
        if (ArgumentIsSwitch(commandLine, index, name)) return true;
    }
    return false;
}

// Whether the option at `index` takes the next argument as its value.
bool HasValue(const char* commandLine, unsigned index, unsigned count) {
    return index < count && !IsAnySwitch(commandLine, index + 1);
}

}  // namespace

bool ArgumentIsSwitch(const char* commandLine, unsigned index, const char* text) {
    static char argument[MaxArgumentLength + 1];
    GetArgument(commandLine, index, argument);
    const char* a = argument;
    while (*a != '\0' && Lower(*a) == *text) {
        ++a;
        ++text;
    }
    return *a == '\0' && *text == '\0';
}

unsigned LogValueIndex(const char* commandLine, unsigned firstOption) {
    unsigned count = CountArguments(commandLine);
    unsigned found = 0;
    for (unsigned i = firstOption; i <= count; ++i) {
        bool log = ArgumentIsSwitch(commandLine, i, "-log");
        if ((log || ArgumentIsSwitch(commandLine, i, "-dir")) && HasValue(commandLine, i, count)) {
            ++i;
            if (log) found = i;
        }
    }
    return found;
}

RunOptions ParseRunOptions(const char* commandLine, unsigned firstOption) {
    RunOptions options = {};
    unsigned count = CountArguments(commandLine);
    static char value[MaxArgumentLength + 1];
    for (unsigned i = firstOption; i <= count; ++i) {
        if (ArgumentIsSwitch(commandLine, i, "-silent")) {
            options.Silent = true;
        } else if (ArgumentIsSwitch(commandLine, i, "-noboxes")) {
            options.NoBoxes = true;
        } else if (ArgumentIsSwitch(commandLine, i, "-nodesktop")) {
            options.NoDesktop = true;
        } else if (ArgumentIsSwitch(commandLine, i, "-noexec")) {
            options.NoExec = true;
        } else if (ArgumentIsSwitch(commandLine, i, "-allusers")) {
            options.AllUsers = true;
        } else if (ArgumentIsSwitch(commandLine, i, "-log")) {
            if (!HasValue(commandLine, i, count)) continue;
            GetArgument(commandLine, ++i, value);
            if (!CopyText(options.LogFile, value)) options.LogFile[0] = '\0';
        } else if (ArgumentIsSwitch(commandLine, i, "-dir")) {
            options.HasTargetDir = true;
            options.TargetDir[0] = '\0';
            if (!HasValue(commandLine, i, count)) continue;
            GetArgument(commandLine, ++i, options.TargetDir);
        }
    }
    return options;
}
