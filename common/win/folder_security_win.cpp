#include "common/win/folder_security_win.h"

#include <windows.h>
#include <shlobj.h>

#include <cstddef>
#include <iterator>

#include "common/folder_security.h"
#include "common/paths.h"
#include "common/win/file_ops.h"
#include "common/win/registry.h"
#include "common/win/shell_folders.h"

namespace {

constexpr BYTE InheritedByAll = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// The protected access list, laid out as Windows keeps one: the ACL header,
// then each ACCESS_ALLOWED_ACE (type, flags, size, rights) with its SID
// (revision, sub-authority count, the NT authority 5, the sub-authorities),
// every number little-endian. Written as data rather than built with
// AddAccessAllowedAceEx and its kind: those are missing from the Windows 95
// family's advapi32, and a static import of one would keep the programs from
// starting there (where CreateDirectoryA ignores the list).
alignas(DWORD) BYTE ProtectedAcl[] = {
    ACL_REVISION, 0, 96, 0, 4, 0, 0, 0,  // 96 bytes, 4 entries
    // SYSTEM (S-1-5-18): full control (FILE_ALL_ACCESS, 0x1F01FF)
    ACCESS_ALLOWED_ACE_TYPE, InheritedByAll, 20, 0, 0xFF, 0x01, 0x1F, 0x00,
    1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0,
    // Administrators (S-1-5-32-544): full control
    ACCESS_ALLOWED_ACE_TYPE, InheritedByAll, 24, 0, 0xFF, 0x01, 0x1F, 0x00,
    1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0,
    // Users (S-1-5-32-545): read and execute (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, 0x1200A9)
    ACCESS_ALLOWED_ACE_TYPE, InheritedByAll, 24, 0, 0xA9, 0x00, 0x12, 0x00,
    1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x21, 0x02, 0, 0,
    // Authenticated Users (S-1-5-11): read and execute
    ACCESS_ALLOWED_ACE_TYPE, InheritedByAll, 20, 0, 0xA9, 0x00, 0x12, 0x00,
    1, 1, 0, 0, 0, 0, 0, 5, 11, 0, 0, 0,
};
static_assert(sizeof ProtectedAcl == 96, "the size in the header");

// A folder value of HKLM\...\CurrentVersion (empty when missing). Read-only
// access: this question must not depend on the right to change the key.
void ReadProgramFilesValue(const char* name, char (&folder)[PathCapacity]) {
    folder[0] = '\0';
    RegistryKey key;
    if (key.OpenToRead(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion")) key.ReadText(name, folder);
}

// Whether the folder lies below a location whose access list the system
// already keeps ordinary users out of: the Windows folder, each Program Files
// folder (of both views on a 64-bit system) and the user's own profile. The
// locations do not move during a run: each is read once, and the profile
// (a shell lookup, which loads shell32) only for a folder below none of the
// others.
bool IsBelowSystemProtection(const char* folder) {
    static char roots[4][PathCapacity];
    static char profile[PathCapacity];
    static bool rootsRead = false;
    static bool profileRead = false;
    if (!rootsRead) {
        static const char* const programFilesValues[] = {"ProgramFilesDir", "ProgramFilesDir (x86)",
                                                         "ProgramW6432Dir"};
        for (int i = 0; i < 3; ++i) ReadProgramFilesValue(programFilesValues[i], roots[i]);
        if (!WindowsFolder(roots[3])) roots[3][0] = '\0';
        rootsRead = true;
    }
    const char* const list[] = {roots[0], roots[1], roots[2], roots[3]};
    if (IsBelowProtectedFolder(folder, list, std::size(list))) return true;
    if (!profileRead) {
        GetSpecialFolder(nullptr, CSIDL_PROFILE, profile);
        profileRead = true;
    }
    const char* const profileList[] = {profile};
    return IsBelowProtectedFolder(folder, profileList, 1);
}

}  // namespace

void GetProtectedFolderDescriptor(SECURITY_DESCRIPTOR& descriptor) {
    descriptor = SECURITY_DESCRIPTOR{};
    descriptor.Revision = SECURITY_DESCRIPTOR_REVISION;
    descriptor.Control = SE_DACL_PRESENT | SE_DACL_PROTECTED;
    descriptor.Dacl = reinterpret_cast<ACL*>(ProtectedAcl);
}

bool NeedsProtectedFolder(const char* folder, bool machineWide, SECURITY_DESCRIPTOR& descriptor,
                          SECURITY_ATTRIBUTES& attributes) {
    if (!machineWide || IsBelowSystemProtection(folder)) return false;
    GetProtectedFolderDescriptor(descriptor);
    attributes = {sizeof attributes, &descriptor, FALSE};
    return true;
}

bool CreateProductFolder(const char* targetDir, bool machineWide) {
    char folder[2 * PathCapacity];
    std::size_t length = TextLength(targetDir);
    if (length < 2 || !CopyText(folder, targetDir)) return false;
    folder[length - 1] = '\0';
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes;
    bool protect = NeedsProtectedFolder(folder, machineWide, descriptor, attributes);
    return MakeFolderByName(folder, protect ? &attributes : nullptr);
}
