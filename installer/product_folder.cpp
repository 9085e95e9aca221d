#include "installer/product_folder.h"

#include "common/names.h"
#include "common/paths.h"
#include "common/removal.h"
#include "common/win/file_identity.h"
#include "common/win/file_ops.h"
#include "common/win/folder_security_win.h"
#include "common/win/transcript.h"
#include "installer/installer_state.h"

namespace {

constexpr std::size_t FilePathCapacity = 2 * PathCapacity;

bool ProtectSubFolders;
SECURITY_DESCRIPTOR SubFolderDescriptor;
SECURITY_ATTRIBUTES SubFolderAttributes;

// True when the last level was made just now; `levelsMade` counts the
// levels made just now at the end of the path. `enterLinks`: the levels may
// be reached through a link (the destination is the user's choice, links on
// its way included; the product's own folders below it never are).
bool CreateLevels(const char* path, std::size_t insideFrom, bool enterLinks, unsigned* levelsMade) {
    char folder[FilePathCapacity];
    if (!CopyText(folder, path)) return false;
    bool made = false;
    unsigned madeAtEnd = 0;
    for (std::size_t i = insideFrom; folder[i] != '\0'; ++i) {
        if (folder[i] != '\\' || i == 0 || folder[i - 1] == ':') continue;
        char next = folder[i + 1];
        folder[i + 1] = '\0';
        folder[i] = '\0';
        DWORD attributes = AttributesOf(folder);
        bool there = attributes != INVALID_FILE_ATTRIBUTES;
        bool linked = !enterLinks && there && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        folder[i] = '\\';
        // A level that is there is not made again: making one asks where
        // the system protects folders, which costs more than the look.
        made = !linked && !there && CreateProductFolder(folder, !PerUserInstall);
        if (made) Note("folder made: ", folder);
        madeAtEnd = made ? madeAtEnd + 1 : 0;
        folder[i + 1] = next;
        if (linked) break;
    }
    if (levelsMade != nullptr) *levelsMade = madeAtEnd;
    return made;
}

}  // namespace

bool CreateTargetFolder(unsigned& levelsMade, bool& mayBeSource) {
    bool made = CreateLevels(TargetDir, 0, true, &levelsMade);
    char folder[FilePathCapacity];
    CopyText(folder, TargetDir);
    folder[TextLength(folder) - 1] = '\0';  // without its trailing backslash
    ProtectSubFolders = NeedsProtectedFolder(folder, !PerUserInstall, SubFolderDescriptor, SubFolderAttributes);
    mayBeSource = !made && IsSameFile(SourceDir, TargetDir);
    if (made) return true;  // made by its own name
    char longName[PathCapacity];
    if (!LongPathNameOf(TargetDir, longName)) return true;  // the system cannot tell
    AppendBackslash(longName);
    if (SameName(longName, TargetDir)) return true;
    Note("refused: the product folder is another folder by another name: ", TargetDir, " is ", longName);
    return false;
}

void CreateFoldersBelow(const char* path, std::size_t insideFrom) {
    CreateLevels(path, insideFrom, false, nullptr);
}

SECURITY_ATTRIBUTES* SubFolderSecurity() {
    return ProtectSubFolders ? &SubFolderAttributes : nullptr;
}
