/*
 * Turns facts the caller has gathered into decisions about an installation; the functions share no
 * state and do not call one another, so their order does not matter.
 */
#include "common/install_scope.h"

#include <cstring>

#include "common/texts.h"

ShortcutScope DecideShortcutScope(const ScopeFacts& facts) {
    if (facts.PerUser || !facts.CommonFoldersKnown) return ShortcutScope::User;
    return facts.AllUsersSwitch || facts.RunsAsSystem ? ShortcutScope::AllUsers : ShortcutScope::User;
}

RecordedScope ReadRecordedScope(bool machineEntry, bool valueExists, const char* value) {
    if (!valueExists) return {ShortcutScope::User, true};
    // The match is exact and for the machine's entry alone: the same text in a user's entry falls
    // through to User with Recognised false.
    if (machineEntry && std::strcmp(value, texts::ShortcutScopeAllUsers) == 0) return {ShortcutScope::AllUsers, true};
    return {ShortcutScope::User, false};
}

bool IsLocalSystemSid(const unsigned char* sid, std::size_t size) {
    // Revision, sub-authority count, six bytes of authority (big-endian),
    // then each sub-authority as four bytes.
    static const unsigned char LocalSystem[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    // The size is tested first so that memcmp stays inside the bytes given.
    if (sid == nullptr || size < sizeof LocalSystem) return false;
    return std::memcmp(sid, LocalSystem, sizeof LocalSystem) == 0;
}

bool RefusedBesideOtherKind(const OtherKindFacts& facts) {
    return facts.EntryExists && facts.HasCommand && facts.StartsKitUninstaller && !facts.FolderOfTheMachine;
}
