#include "common/log_limits.h"

#include <cstring>

#include "common/labels.h"
#include "common/paths.h"
#include "common/texts.h"
#include "common/window_layout.h"

namespace {

// "*" stands for the user's profile folder name. The lengths are worked out
// when the programs are compiled; the texts themselves are not kept in them.
struct Template {
    DefaultFolder Kind;
    const char* Path;
};

constexpr Template DefaultFolders[] = {
    {DefaultFolder::Base, "C:\\Program Files\\"},
    {DefaultFolder::Base, "C:\\Program Files (x86)\\"},
    {DefaultFolder::Base, "C:\\Programme\\"},
    {DefaultFolder::Base, "C:\\Arquivos de programas\\"},
    {DefaultFolder::Base, "C:\\Programas\\"},
    {DefaultFolder::Base, texts::DefaultBaseFolder},
    {DefaultFolder::Base, "C:\\Users\\*\\AppData\\Roaming\\"},
    {DefaultFolder::Base, "C:\\Documents and Settings\\*\\Application Data\\"},
    {DefaultFolder::Base, "C:\\Documents and Settings\\*\\Dados de aplicativos\\"},
    {DefaultFolder::Base, "C:\\Documents and Settings\\*\\Dados de aplica\xE7\xF5" "es\\"},
    {DefaultFolder::Base, "C:\\Dokumente und Einstellungen\\*\\Anwendungsdaten\\"},
    {DefaultFolder::Programs, "C:\\Users\\*\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\"},
    {DefaultFolder::Programs, "C:\\Documents and Settings\\*\\Start Menu\\Programs\\"},
    {DefaultFolder::Programs, "C:\\Documents and Settings\\*\\Menu Iniciar\\Programas\\"},
    {DefaultFolder::Programs, "C:\\Dokumente und Einstellungen\\*\\Startmen\xFC\\Programme\\"},
    {DefaultFolder::Desktop, "C:\\Users\\*\\Desktop\\"},
    {DefaultFolder::Desktop, "C:\\Documents and Settings\\*\\Desktop\\"},
    {DefaultFolder::Desktop, "C:\\Documents and Settings\\*\\\xC1rea de Trabalho\\"},
    {DefaultFolder::Desktop, "C:\\Documents and Settings\\*\\Ambiente de trabalho\\"},
    {DefaultFolder::Desktop, "C:\\Dokumente und Einstellungen\\*\\Desktop\\"},
};

constexpr std::size_t Longest(DefaultFolder kind) {
    std::size_t longest = 0;
    for (const Template& folder : DefaultFolders) {
        if (folder.Kind != kind) continue;
        std::size_t length = 0;
        for (const char* p = folder.Path; *p != '\0'; ++p) length += *p == '*' ? MaxProfileFolderName : 1;
        if (length > longest) longest = length;
    }
    return longest;
}

constexpr std::size_t LongestBase = Longest(DefaultFolder::Base);
constexpr std::size_t LongestPrograms = Longest(DefaultFolder::Programs);
constexpr std::size_t LongestDesktop = Longest(DefaultFolder::Desktop);

LimitCheck Within(LimitProblem problem, std::size_t length, std::size_t limit) {
    if (length <= limit) return {LimitProblem::None, length, limit};
    return {problem, length, limit};
}

// The product folder with the base folder before it and, unless it is empty,
// the backslash after it: where the listed names begin.
std::size_t TargetDirLength(const char* folderName) {
    std::size_t folder = std::strlen(folderName);
    return LongestBase + folder + (folder == 0 ? 0 : 1);
}

std::size_t GroupDirLength(const char* groupName) {
    return LongestPrograms + std::strlen(groupName) + 1;
}

constexpr std::size_t LinkExtensionLength = sizeof texts::LinkExtension - 1;

}  // namespace

std::size_t LongestDefaultFolder(DefaultFolder kind) {
    switch (kind) {
    case DefaultFolder::Base: return LongestBase;
    case DefaultFolder::Programs: return LongestPrograms;
    case DefaultFolder::Desktop: return LongestDesktop;
    }
    return 0;
}

LimitCheck CheckProductNameLimit(std::size_t length) {
    std::size_t installer = sizeof texts::InstallerHeading - 1;
    std::size_t uninstaller = sizeof texts::UninstallerHeading - 1;
    std::size_t prefix = installer > uninstaller ? installer : uninstaller;
    // The heading holds the prefix, the name and "!" in 255 characters.
    return Within(LimitProblem::ProductName, length, HeadingUnits - prefix - 1);
}

LimitCheck CheckTargetFolderLimit(const char* folderName) {
    std::size_t folder = std::strlen(folderName);
    std::size_t target = LongestBase + folder;
    return Within(LimitProblem::TargetFolder, target, folder == 0 ? MaxTargetDir : MaxFolderPath);
}

LimitCheck CheckUninstallKeyLimit(const char* folderName) {
    return Within(LimitProblem::UninstallKey, sizeof texts::UninstallKeyPrefix - 1 + std::strlen(folderName),
                  MaxKeyPath);
}

LimitCheck CheckGroupFolderLimit(const char* groupName) {
    return Within(LimitProblem::GroupFolder, GroupDirLength(groupName) - 1, MaxFolderPath);
}

LimitCheck CheckStartMenuShortcutLimit(const char* groupName, std::size_t linkNameLength) {
    return Within(LimitProblem::StartMenuShortcut, GroupDirLength(groupName) + linkNameLength, MaxFilePath);
}

LimitCheck CheckDesktopShortcutLimit(std::size_t linkNameLength) {
    return Within(LimitProblem::DesktopShortcut, LongestDesktop + linkNameLength,
                  MaxFilePath);
}

LimitCheck CheckFolderNameLimits(const char* folderName) {
    LimitCheck check = CheckTargetFolderLimit(folderName);
    if (check.Problem != LimitProblem::None || folderName[0] == '\0') return check;
    return CheckUninstallKeyLimit(folderName);
}

LimitCheck CheckInstalledFileLimits(const char* folderName, const char* fileName) {
    std::size_t target = TargetDirLength(folderName);
    std::size_t folderPart = FolderPartLength(fileName);
    if (folderPart > 0) {
        LimitCheck folder = Within(LimitProblem::InstalledFolder, target + folderPart - 1, MaxFolderPath);
        if (folder.Problem != LimitProblem::None) return folder;
    }
    return Within(LimitProblem::InstalledFile, target + std::strlen(fileName), MaxFilePath);
}

LimitCheck CheckShortcutLimits(const char* groupName, const char* fileName, const char* label) {
    LabelKind kind = ClassifyLabel(label);
    std::size_t link = 0;
    if (kind == LabelKind::Caption) {
        link = std::strlen(label) + LinkExtensionLength;
    } else if (kind == LabelKind::Deinst) {
        link = sizeof texts::UninstallLink - 1;  // a per-user install links the uninstaller
    } else {
        return {LimitProblem::None, 0, MaxFilePath};
    }
    LimitCheck startMenu = CheckStartMenuShortcutLimit(groupName, link);
    if (startMenu.Problem != LimitProblem::None || kind != LabelKind::Caption || !IsProgramFile(fileName)) {
        return startMenu;
    }
    return CheckDesktopShortcutLimit(link);
}

LimitCheck CheckEntryLimits(const char* folderName, const char* groupName, const char* fileName,
                            const char* label) {
    LimitCheck file = CheckInstalledFileLimits(folderName, fileName);
    if (file.Problem != LimitProblem::None) return file;
    return CheckShortcutLimits(groupName, fileName, label);
}
