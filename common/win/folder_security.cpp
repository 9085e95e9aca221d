#include "common/win/folder_security.h"

#include <windows.h>
#include <shlobj.h>

#include <cstddef>
#include <cstring>
#include <iterator>

#include "common/folder_security.h"
#include "common/paths.h"
#include "common/win/shell_folders.h"

namespace {

// One allowed access of the protected list: an account of the NT authority
// (S-1-5-...) given by its relative ids, and its rights.
struct Grant {
    BYTE RidCount;
    DWORD Rids[2];
    ACCESS_MASK Rights;
};

constexpr ACCESS_MASK ReadAndExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
constexpr Grant ProtectedGrants[] = {
    {1, {SECURITY_LOCAL_SYSTEM_RID, 0}, FILE_ALL_ACCESS},                           // SYSTEM
    {2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}, FILE_ALL_ACCESS},   // Administrators
    {2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}, ReadAndExecute},     // Users
    {1, {SECURITY_AUTHENTICATED_USER_RID, 0}, ReadAndExecute},                      // Authenticated Users
};

// Room for the access list: its header and four entries of at most
// 8 + 16 bytes each.
constexpr std::size_t AclCapacity = sizeof(ACL) + 4 * 24;

void Put(BYTE*& at, const void* data, std::size_t size) {
    std::memcpy(at, data, size);
    at += size;
}

// Writes the protected list by hand, entry by entry, rather than through
// AddAccessAllowedAceEx and its kind: those are missing from the Windows 95
// family's advapi32, and a static import of one would keep the programs from
// starting there (where CreateDirectoryA ignores the list).
void BuildProtectedAcl(DWORD (&buffer)[AclCapacity / sizeof(DWORD)]) {
    BYTE* start = reinterpret_cast<BYTE*>(buffer);
    BYTE* at = start + sizeof(ACL);
    const SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    for (const Grant& grant : ProtectedGrants) {
        WORD sidSize = static_cast<WORD>(8 + 4 * grant.RidCount);
        ACE_HEADER header = {ACCESS_ALLOWED_ACE_TYPE, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                             static_cast<WORD>(sizeof header + sizeof(ACCESS_MASK) + sidSize)};
        BYTE sidStart[2] = {SID_REVISION, grant.RidCount};
        Put(at, &header, sizeof header);
        Put(at, &grant.Rights, sizeof grant.Rights);
        Put(at, sidStart, sizeof sidStart);
        Put(at, &nt, sizeof nt);
        Put(at, grant.Rids, 4 * grant.RidCount);
    }
    ACL acl = {ACL_REVISION, 0, static_cast<WORD>(at - start), static_cast<WORD>(std::size(ProtectedGrants)), 0};
    std::memcpy(start, &acl, sizeof acl);
}

// A folder value of HKLM\...\CurrentVersion (empty when missing). Read-only
// access: this question must not depend on the right to change the key.
void ReadProgramFilesValue(const char* name, char (&folder)[MAX_PATH]) {
    folder[0] = '\0';
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return;
    DWORD type = 0;
    DWORD size = sizeof folder - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(folder), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        size = 0;
    folder[size] = '\0';
    RegCloseKey(key);
}

// Whether the folder lies below a location whose access list the system
// already keeps ordinary users out of: the Windows folder, each Program Files
// folder (of both views on a 64-bit system) and the user's own profile.
bool IsBelowSystemProtection(const char* folder) {
    static char roots[5][MAX_PATH];
    UINT windowsLength = GetWindowsDirectoryA(roots[0], MAX_PATH);
    if (windowsLength == 0 || windowsLength >= MAX_PATH) roots[0][0] = '\0';
    ReadProgramFilesValue("ProgramFilesDir", roots[1]);
    ReadProgramFilesValue("ProgramFilesDir (x86)", roots[2]);
    ReadProgramFilesValue("ProgramW6432Dir", roots[3]);
    GetSpecialFolder(nullptr, CSIDL_PROFILE, roots[4]);
    const char* const list[] = {roots[0], roots[1], roots[2], roots[3], roots[4]};
    return IsBelowProtectedFolder(folder, list, std::size(list));
}

}  // namespace

bool CreateProductFolder(const char* targetDir, bool machineWide) {
    char folder[2 * PathCapacity];
    std::size_t length = TextLength(targetDir);
    if (length < 2 || !CopyText(folder, targetDir)) return false;
    folder[length - 1] = '\0';
    if (!machineWide || IsBelowSystemProtection(folder)) return CreateDirectoryA(folder, nullptr) != FALSE;

    DWORD acl[AclCapacity / sizeof(DWORD)];
    BuildProtectedAcl(acl);
    SECURITY_DESCRIPTOR descriptor = {};
    descriptor.Revision = SECURITY_DESCRIPTOR_REVISION;
    descriptor.Control = SE_DACL_PRESENT | SE_DACL_PROTECTED;
    descriptor.Dacl = reinterpret_cast<ACL*>(acl);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
    return CreateDirectoryA(folder, &attributes) != FALSE;
}
