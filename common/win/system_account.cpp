#include "common/win/system_account.h"

#include <windows.h>

#include "common/install_scope.h"
#include "common/win/run_time_call.h"

bool RunsAsLocalSystem() {
    // GetVersion tells the family; the Windows 95 family runs no services.
    if ((GetVersion() & 0x80000000u) != 0) return false;
    using OpenTokenFunction = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
    using TokenInformationFunction = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
    auto openToken = FindCall<OpenTokenFunction>("advapi32.dll", "OpenProcessToken");
    auto tokenInformation = FindCall<TokenInformationFunction>("advapi32.dll", "GetTokenInformation");
    if (openToken == nullptr || tokenInformation == nullptr) return false;
    HANDLE token = nullptr;
    if (!openToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    // A TOKEN_USER and the SID after it: a SID has at most 15 sub-authorities
    // (8 + 15 * 4 bytes), far below this.
    union {
        TOKEN_USER User;
        unsigned char Bytes[256];
    } information;
    DWORD size = 0;
    bool system = false;
    if (tokenInformation(token, TokenUser, &information, sizeof information, &size) && size <= sizeof information) {
        const auto* sid = static_cast<const unsigned char*>(information.User.User.Sid);
        const unsigned char* end = information.Bytes + size;
        if (sid >= information.Bytes && sid < end) {
            system = IsLocalSystemSid(sid, static_cast<std::size_t>(end - sid));
        }
    }
    CloseHandle(token);
    return system;
}
