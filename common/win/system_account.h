// Whether the program runs as the local system account, as deployment tools
// (Intune, Configuration Manager) run installers.
#pragma once

// True on the NT family when the process token's user is S-1-5-18
// (common/install_scope.h IsLocalSystemSid). The calls are looked up at run
// time: the Windows 95 family has no accounts, and its advapi32 lacks them.
bool RunsAsLocalSystem();
