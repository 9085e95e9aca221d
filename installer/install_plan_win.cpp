#include "installer/install_plan_win.h"

#include <windows.h>

#include <cstring>

#include "common/paths.h"
#include "common/uninstall_entry.h"
#include "common/win/file_identity.h"
#include "common/win/file_ops.h"
#include "common/win/journal_win.h"

namespace {

PathKind KindOfAttributes(DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

}  // namespace

PathKind FileSystemListing::KindOf(const char* path) {
    lastPath_[0] = '\0';
    std::size_t length = TextLength(path);
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    // A folder named with its trailing backslash, or a drive's root, is no
    // name a search finds.
    if (length == 0 || path[length - 1] == '\\' || path[length - 1] == ':') {
        attributes = AttributesOf(path);
    } else {
        FoundFile found;
        HANDLE search = FindFirstByName(path, found);
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
            attributes = found.Attributes;
            if (CopyText(lastPath_, path) && CopyText(lastName_, found.Name)) return KindOfAttributes(attributes);
            lastPath_[0] = '\0';
        }
    }
    return KindOfAttributes(attributes);
}

bool FileSystemListing::NameOnDisk(const char* path, char* name, std::size_t capacity) {
    if (lastPath_[0] != '\0' && std::strcmp(lastPath_, path) == 0) return CopyText(name, capacity, lastName_);
    FoundFile found;
    HANDLE search = FindFirstByName(path, found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return CopyText(name, capacity, found.Name);
}

bool FileSystemListing::IsSameFile(const char* path, const char* otherPath) {
    return ::IsSameFile(path, otherPath);
}

void JournalPlanned(const InstallPlan& plan, std::size_t first) {
    for (std::size_t k = first; k < plan.RecordCount; ++k) {
        const PlannedRecord& record = plan.Records[k];
        char path[InstallPathCapacity];
        char aside[InstallPathCapacity];
        if (record.Kind == JournalKind::Entry) {
            char key[UninstallKeyCapacity];
            if (ComposeUninstallKey(key, plan.Log->FolderName)) {
                JournalEntry(plan.Folders.PerUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, key);
            }
        } else if (!ComposeRecordPath(plan, record, path)) {
            continue;
        } else if (record.Kind == JournalKind::Folder) {
            JournalFolder(path);
        } else if (record.Kind == JournalKind::New) {
            JournalNew(path);
        } else if (ComposeAsideName(aside, path, plan.AsideSuffix)) {
            JournalAside(path, aside);
        }
    }
}
