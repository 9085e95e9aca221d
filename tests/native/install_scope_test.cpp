/*
 * Checks the decisions about whose folders receive the shortcuts, how a recorded scope is read
 * back, which account counts as the system, and when an existing installation blocks a new one.
 * Each test runs a table of named rows, and a failing row reports its name while the rest still
 * run. Wherever the facts do not support the all-users scope, the expected answer is the user's
 * own scope.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/install_scope.h"
#include "common/texts.h"

namespace {

TEST(InstallScope, AllUsersOnlyForAMachineWideInstallBySystemOrSwitch) {
    using S = ShortcutScope;
    // A per-user install outranks both the switch and the system account. For a machine-wide
    // install either of those two is enough, provided the common folders are known:
    // PersonWithSwitch and NoCommonFoldersWithSwitch differ only in that last fact, and the result
    // drops from AllUsers to User.
    struct Case {
        const char* Name;
        bool PerUser;
        bool Switch;
        bool System;
        bool CommonKnown;
        S Expected;
    } cases[] = {
        {"PersonInteractive", false, false, false, true, S::User},
        {"PersonWithSwitch", false, true, false, true, S::AllUsers},
        {"SystemAccount", false, false, true, true, S::AllUsers},
        {"SystemAccountWithSwitch", false, true, true, true, S::AllUsers},
        {"PerUserWithSwitch", true, true, false, true, S::User},
        {"PerUserAsSystem", true, false, true, true, S::User},
        {"NoCommonFoldersWithSwitch", false, true, false, false, S::User},
        {"NoCommonFoldersAsSystem", false, false, true, false, S::User},
    };
    for (const Case& c : cases) {
        ScopeFacts facts;
        facts.PerUser = c.PerUser;
        facts.AllUsersSwitch = c.Switch;
        facts.RunsAsSystem = c.System;
        facts.CommonFoldersKnown = c.CommonKnown;
        EXPECT_EQ(DecideShortcutScope(facts), c.Expected) << c.Name;
    }
}

// The entry is input: only the installer's own text, and the all-users scope
// only from the machine's entry.
TEST(InstallScope, TheRecordedScopeTakesOnlyTheInstallersText) {
    using S = ShortcutScope;
    // A missing value and a rejected one both give User, so Recognised is what tells them apart:
    // true for MachineMissing, false for OtherCase. The match is exact, with no trimming or case
    // folding.
    struct Case {
        const char* Name;
        bool Machine;
        bool Exists;
        const char* Value;
        S Scope;
        bool Recognised;
    } cases[] = {
        {"MachineAllUsers", true, true, "AllUsers", S::AllUsers, true},
        {"MachineMissing", true, false, "", S::User, true},  // an earlier kit's entry, or the user's folders
        {"UserMissing", false, false, "", S::User, true},
        {"UserEntryClaimsAllUsers", false, true, "AllUsers", S::User, false},
        {"OtherCase", true, true, "allusers", S::User, false},
        {"TrailingBlank", true, true, "AllUsers ", S::User, false},
        {"Empty", true, true, "", S::User, false},
        {"APath", true, true, "C:\\Windows\\System32", S::User, false},
        {"Relative", true, true, "..\\..", S::User, false},
    };
    for (const Case& c : cases) {
        RecordedScope scope = ReadRecordedScope(c.Machine, c.Exists, c.Value);
        EXPECT_EQ(scope.Scope, c.Scope) << c.Name;
        EXPECT_EQ(scope.Recognised, c.Recognised) << c.Name;
    }
    // Pins the constant itself, as entries already written hold this text and a changed spelling
    // would no longer match them.
    EXPECT_STREQ(texts::ShortcutScopeAllUsers, "AllUsers");
}

// The system account is S-1-5-18: a revision byte, a count of sub-authorities, six bytes of
// authority with the highest first, then four bytes for each sub-authority with the lowest first.
// One sub-authority makes 8 + 4 = 12 bytes, and 18 appears as 12 00 00 00 in hex. The rows vary
// revision, count, authority, number and length, so a check that skips one of them fails.
TEST(InstallScope, OnlyTheLocalSystemSidIsTheSystemAccount) {
    struct Case {
        const char* Name;
        // The rows pass an explicit length because the bytes contain nulls; built from the literal
        // alone, the string would end at the first null, after two bytes. The length must be kept
        // in step when a row is edited.
        std::string Bytes;
        bool Expected;
    } cases[] = {
        {"LocalSystem", std::string("\x01\x01\x00\x00\x00\x00\x00\x05\x12\x00\x00\x00", 12), true},
        {"LocalService", std::string("\x01\x01\x00\x00\x00\x00\x00\x05\x13\x00\x00\x00", 12), false},
        {"NetworkService", std::string("\x01\x01\x00\x00\x00\x00\x00\x05\x14\x00\x00\x00", 12), false},
        // S-1-5-32-544, the Administrators group.
        {"Administrators", std::string("\x01\x02\x00\x00\x00\x00\x00\x05\x20\x00\x00\x00\x20\x02\x00\x00", 16), false},
        // S-1-5-21-1-2-3-500, an account of a machine.
        {"Administrator",
         std::string("\x01\x05\x00\x00\x00\x00\x00\x05\x15\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00"
                     "\x03\x00\x00\x00\xF4\x01\x00\x00",
                     28),
         false},
        // S-1-5-18-1: more sub-authorities than the system account has.
        {"SystemWithMore", std::string("\x01\x02\x00\x00\x00\x00\x00\x05\x12\x00\x00\x00\x01\x00\x00\x00", 16), false},
        // S-1-1-18: the world authority.
        {"OtherAuthority", std::string("\x01\x01\x00\x00\x00\x00\x00\x01\x12\x00\x00\x00", 12), false},
        // 18 in the wrong byte order.
        {"BigEndianRid", std::string("\x01\x01\x00\x00\x00\x00\x00\x05\x00\x00\x00\x12", 12), false},
        {"OtherRevision", std::string("\x02\x01\x00\x00\x00\x00\x00\x05\x12\x00\x00\x00", 12), false},
        {"CutShort", std::string("\x01\x01\x00\x00\x00\x00\x00\x05\x12\x00\x00", 11), false},
        {"Empty", std::string(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLocalSystemSid(reinterpret_cast<const unsigned char*>(c.Bytes.data()), c.Bytes.size()),
                  c.Expected)
            << c.Name;
    }
    // The length is a valid one here, so the null pointer itself has to be what is refused, before
    // any byte is read.
    EXPECT_FALSE(IsLocalSystemSid(nullptr, 12));
}

// A refusal needs an entry that exists, has a command and starts the kit's uninstaller, in a
// folder that is not the machine's. The first and last rows differ only in MachinesFolder, which
// alone turns the refusal off.
TEST(InstallScope, OnlyAnInstallationOfThisKitBesideItRefusesTheInstall) {
    struct Case {
        const char* Name;
        bool Exists;
        bool HasCommand;
        bool Kit;
        bool MachinesFolder;
        bool Refused;
    } cases[] = {
        {"KitInstallation", true, true, true, false, true},
        {"AnotherInstallersEntry", true, true, false, false, false},
        {"EntryWithoutCommand", true, false, false, false, false},
        {"NoEntry", false, false, false, false, false},
        {"UsersEntryOfAMachineFolder", true, true, true, true, false},
    };
    for (const Case& c : cases) {
        OtherKindFacts facts;
        facts.EntryExists = c.Exists;
        facts.HasCommand = c.HasCommand;
        facts.StartsKitUninstaller = c.Kit;
        facts.FolderOfTheMachine = c.MachinesFolder;
        EXPECT_EQ(RefusedBesideOtherKind(facts), c.Refused) << c.Name;
    }
}

}  // namespace
