// Whose Start menu and desktop an installation's shortcuts go to, and the
// installations of one product that may stand side by side. Decided from
// plain facts; the programs look the facts up (common/win/) and carry the
// decisions out.
//
// A per-user install makes its shortcuts in the Start menu and on the desktop
// of the user who runs it. So does a machine-wide install run by a person,
// as it always did. A machine-wide install run by the local system account
// (as deployment tools run installers) or asked for with "-allusers" makes
// them in the all-users Start menu and desktop, which every user of the
// machine sees: the system account's own profile is nobody's. The machine's
// Uninstall entry records the all-users scope (texts::ShortcutScopeValue),
// so that the uninstall and a later upgrade look for them there.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ShortcutScope : std::uint8_t { User, AllUsers };

struct ScopeFacts {
    bool PerUser = false;             // the install is per user (no rights on the machine's keys)
    bool AllUsersSwitch = false;      // "-allusers" was given
    bool RunsAsSystem = false;        // the process runs as the local system account
    bool CommonFoldersKnown = false;  // the system has an all-users Start menu ("Programs") folder
};

// AllUsers for a machine-wide install run as the system account or with
// "-allusers", on a system that has the all-users folders (the Windows 95
// family has none); User otherwise.
ShortcutScope DecideShortcutScope(const ScopeFacts& facts);

// What an Uninstall entry's recorded scope says. The installer writes the
// value for the all-users scope alone, and deletes it otherwise. The entry
// is input: only the text the installer writes is taken, and only
// from the machine's entry, which only administrators write (a per-user
// installation never has its shortcuts there). Anything else reads as the
// user's folders, where an entry without the value, from an earlier kit,
// has them; Recognised tells whether the value was one of the installer's.
// The value names no folder: the folder is always the system's own, and only
// shortcuts that point into the product folder are ever removed from it.
struct RecordedScope {
    ShortcutScope Scope = ShortcutScope::User;
    bool Recognised = true;
};
RecordedScope ReadRecordedScope(bool machineEntry, bool valueExists, const char* value);

// Whether a security identifier, given as the bytes of a SID structure, is
// the local system account's, S-1-5-18: revision 1, one sub-authority, the
// NT authority (5) and the sub-authority 18 (little-endian). `size` is the
// number of bytes available; a SID cut short is no match.
bool IsLocalSystemSid(const unsigned char* sid, std::size_t size);

// The other kind of installation of the same product (the same Uninstall key
// name) in the other hive: the machine's entry for a per-user install, the
// user's own entry for a machine-wide one.
struct OtherKindFacts {
    bool EntryExists = false;
    bool HasCommand = false;             // its UninstallString is not empty
    bool StartsKitUninstaller = false;   // that command starts one of this kit's uninstallers
    // The user's entry names a folder that an entry of the machine claims: it
    // is no per-user installation (a stale or forged entry of the user's,
    // which must not keep an administrator from installing machine-wide).
    bool FolderOfTheMachine = false;
};

// Whether an install is refused because the other kind of installation of
// the product exists for this user: both would make shortcuts of the same
// names in the same Start menu and desktop, where only one of them can be,
// so every shortcut would start one copy, and removing that copy would
// leave the other without any. An entry of another installer, or one left
// without a command, is no installation of this product; nor is a user's
// entry that names a folder of the machine's.
bool RefusedBesideOtherKind(const OtherKindFacts& facts);
