#include "common/name_rules.h"

#include <cstring>

namespace {

// The folders that Windows, from 95 to 11, keeps or makes in the Start menu's
// "Programs" folder, and the Startup folder in the languages whose users the
// kit's texts address or whose names the log's own header uses.
const char* const SystemFolders[] = {
    "Startup",
    "Autostart",               // German
    "Inicializar",             // Portuguese (Brazil)
    "Arranque",                // Portuguese (Portugal)
    "Inicio",                  // Spanish
    "D\xE9marrage",            // French
    "Administrative Tools",
    "Accessories",
    "System Tools",
    "Accessibility",
    "Maintenance",
    "Games",
    "Ease of Access",
    "Windows PowerShell",
    "Windows Administrative Tools",
    "Windows Accessories",
    "Windows Ease of Access",
    "Windows System",
    "Windows Tools",
};

// Windows-1252 upper case: a to z and the accented letters 0xE0 to 0xFE
// (but the division sign 0xF7).
unsigned char Fold(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) return static_cast<unsigned char>(u - 0x20);
    return u;
}

bool EqualsFolded(const char* text, std::size_t length, const char* name) {
    if (std::strlen(name) != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (Fold(text[i]) != Fold(name[i])) return false;
    }
    return true;
}

}  // namespace

std::size_t SystemStartMenuFolderLength(const char* groupName) {
    std::size_t component = 0;
    while (groupName[component] != '\0' && groupName[component] != '\\') ++component;
    std::size_t name = component;
    while (name > 0 && (groupName[name - 1] == '.' || groupName[name - 1] == ' ')) --name;
    for (const char* folder : SystemFolders) {
        if (EqualsFolded(groupName, name, folder)) return component;
    }
    return 0;
}

const char* const* SystemStartMenuFolders(std::size_t* count) {
    *count = sizeof SystemFolders / sizeof SystemFolders[0];
    return SystemFolders;
}

UninstallerNameProblem CheckUninstallerFileName(const char* fileName) {
    if (std::strpbrk(fileName, "\\/:") != nullptr) return UninstallerNameProblem::HasFolder;
    std::size_t length = std::strlen(fileName);
    if (length <= 4 || fileName[length - 4] != '.' || Fold(fileName[length - 3]) != 'E' ||
        Fold(fileName[length - 2]) != 'X' || Fold(fileName[length - 1]) != 'E') {
        return UninstallerNameProblem::NotProgram;
    }
    return UninstallerNameProblem::None;
}
