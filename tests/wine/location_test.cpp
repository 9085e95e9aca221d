// The installer's registry code against the real registry of a Wine prefix:
// where the product is proposed, per-user or machine-wide, and the entry in
// the system's list of installed programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win/fatal.h"
#include "driver.h"
#include "installer/install_location.h"
#include "installer/installer_state.h"
#include "wine_fixture.h"

// A fatal error inside this test process would end it; the fatal paths run
// in location_probe.exe instead.
void EndProgram(unsigned exitCode) {
    // ExitProcess does not return, so nothing after a fatal call in this process could still run
    // or report.
    ExitProcess(exitCode);
}

namespace {

const char CurrentVersion[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const char Uninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char VolatileEnvironment[] = "Volatile Environment";

// Returns the buffer up to its first NUL. The buffer starts uninitialised, so FindBaseFolder has
// to terminate it even when it finds nothing. The call also sets the global PerUserInstall, which
// the tests read afterwards.
std::string FindBase() {
    char base[PathCapacity];
    FindBaseFolder(base);
    return base;
}

// Stores exactly the bytes of data under the given type and adds no terminator, so a caller can
// write strings without a NUL, with NULs inside, or of a wrong type. A failed ASSERT leaves only
// this helper; the calling test goes on.
void SetBinaryValue(HKEY root, const char* path, const char* name, const std::string& data, DWORD type) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(FindBaseFolder, MachineWideReadsProgramFilesDir) {
    struct Case {
        const char* Name;
        std::string Data;  // as stored, NULs included; empty Name of type means "delete the value"
        // REG_NONE is what selects deletion in the loop below. The other types are written with
        // Data, even when it holds just a NUL.
        DWORD Type;
        // A stored path gets one closing backslash if it has none, and an empty or missing value
        // gives an empty base, not a lone backslash.
        std::string Base;
    } cases[] = {
        {"plain", std::string("C:\\Program Files\0", 17), REG_SZ, "C:\\Program Files\\"},
        {"trailing backslash", std::string("D:\\Apps\\\0", 9), REG_SZ, "D:\\Apps\\"},
        {"empty", std::string("\0", 1), REG_SZ, ""},
        {"missing", "", REG_NONE, ""},
        {"not expanded", std::string("%SystemDrive%\\Progs\0", 20), REG_EXPAND_SZ, "%SystemDrive%\\Progs\\"},
        {"cut at the first NUL", std::string("C:\\A\0junk\0", 10), REG_SZ, "C:\\A\\"},
        {"without a terminating NUL", "C:\\NoNul", REG_SZ, "C:\\NoNul\\"},
        {"with blanks", std::string("C:\\Meus Programas \0", 19), REG_SZ, "C:\\Meus Programas \\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Type == REG_NONE) {
            bench::DeleteRegValue(HKEY_LOCAL_MACHINE, CurrentVersion, "ProgramFilesDir");
        } else {
            SetBinaryValue(HKEY_LOCAL_MACHINE, CurrentVersion, "ProgramFilesDir", c.Data, c.Type);
        }
        // Starts from the opposite value, so the check below proves that the call itself resets
        // the flag. An empty or missing ProgramFilesDir still counts as machine-wide; it does not
        // lead to the per-user folder.
        PerUserInstall = true;
        EXPECT_EQ(FindBase(), c.Base);
        EXPECT_FALSE(PerUserInstall);
    }
}

TEST(FindBaseFolder, AValueLongerThanAPathIsCutNotOverrun) {
    bench::WriteRegString(HKEY_LOCAL_MACHINE, CurrentVersion, "ProgramFilesDir", "C:\\" + std::string(400, 'p'));
    std::string base = FindBase();
    // The stored path has 3 + 400 = 403 characters. Asking for the exact size, not an upper bound,
    // also catches a cut that comes too early.
    EXPECT_EQ(base.size(), PathUnits - 1);
    EXPECT_EQ(base.substr(0, 10), "C:\\ppppppp");
}

TEST(FindBaseFolder, PerUserWhenTheMachineKeyCannotBeOpenedWithFullAccess) {
    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, CurrentVersion);
    // These two checks pin down the precondition: the key can still be read but not opened with
    // full access. What makes the install per-user is the missing full access, not an unreadable
    // value.
    ASSERT_EQ(bench::TryOpenRegKey(HKEY_LOCAL_MACHINE, CurrentVersion, KEY_ALL_ACCESS), ERROR_ACCESS_DENIED);
    ASSERT_EQ(bench::TryOpenRegKey(HKEY_LOCAL_MACHINE, CurrentVersion, KEY_READ), ERROR_SUCCESS);

    bench::WriteRegString(HKEY_CURRENT_USER, VolatileEnvironment, "APPDATA", "C:\\users\\root\\AppData\\Roaming");
    EXPECT_EQ(FindBase(), "C:\\users\\root\\AppData\\Roaming\\");
    EXPECT_TRUE(PerUserInstall);

    // The same folder lookup with a backslash already stored: it must not be doubled.
    bench::WriteRegString(HKEY_CURRENT_USER, VolatileEnvironment, "APPDATA", "C:\\Dados\\");
    EXPECT_EQ(FindBase(), "C:\\Dados\\");

    bench::DeleteRegValue(HKEY_CURRENT_USER, VolatileEnvironment, "APPDATA");
    // The calls above left the flag true. Clearing it shows that per-user is chosen even when
    // APPDATA is missing and the base comes back empty.
    PerUserInstall = false;
    EXPECT_EQ(FindBase(), "");
    EXPECT_TRUE(PerUserInstall);
}

TEST(FindBaseFolder, DefaultFolderWhenNeitherKeyOpens) {
    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, CurrentVersion);
    // With the machine key denied too, neither source is left and the built-in folder is used.
    // That case counts as machine-wide, so the flag stays false.
    bench::DenyFullAccess(HKEY_CURRENT_USER, VolatileEnvironment);
    ASSERT_EQ(bench::TryOpenRegKey(HKEY_CURRENT_USER, VolatileEnvironment, KEY_ALL_ACCESS), ERROR_ACCESS_DENIED);
    PerUserInstall = false;
    EXPECT_EQ(FindBase(), "c:\\programs\\");
    EXPECT_FALSE(PerUserInstall);
}

// A value of another type than REG_SZ or REG_EXPAND_SZ ends the program.
TEST(FindBaseFolder, WrongValueTypeIsFatal) {
    struct Case {
        const char* Name;
        bool PerUser;
        DWORD Type;
        const char* Message;
    } cases[] = {
        {"ProgramFilesDir as DWORD", false, REG_DWORD, "Registry error: Ung\xFCltiger Datentyp f\xFCr 'ProgramFilesDir'"},
        {"ProgramFilesDir as binary", false, REG_BINARY, "Registry error: Ung\xFCltiger Datentyp f\xFCr 'ProgramFilesDir'"},
        {"APPDATA as multi-string", true, REG_MULTI_SZ, "Registry error: Ung\xFCltiger Datentyp f\xFCr 'APPDATA'"},
    };
    // The per-user case has to stay last. Nothing in the loop lifts the denied access, and
    // SetBinaryValue asks for KEY_ALL_ACCESS on the same machine key, so a machine-wide case after
    // it could not store its value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.PerUser) {
            bench::DenyFullAccess(HKEY_LOCAL_MACHINE, CurrentVersion);
            // The bytes are a well-formed multi-string, "x" and the closing empty string, so only
            // the type is wrong.
            SetBinaryValue(HKEY_CURRENT_USER, VolatileEnvironment, "APPDATA", std::string("x\0\0", 3), c.Type);
        } else {
            SetBinaryValue(HKEY_LOCAL_MACHINE, CurrentVersion, "ProgramFilesDir", std::string("\1\0\0\0", 4), c.Type);
        }
        fixture::Outcome outcome = fixture::RunUntilExit(bench::BinDir() + "\\location_probe.exe find");
        // Stops here when no box appeared, since the checks below dereference it.
        ASSERT_TRUE(outcome.box.has_value());
        EXPECT_EQ(outcome.box->caption, "Application Error");
        EXPECT_EQ(outcome.box->text, c.Message);
        EXPECT_EQ(outcome.box->buttons, std::vector<int>{IDOK});
        EXPECT_EQ(outcome.box->icon, bench::IconKind::Error);
        EXPECT_EQ(outcome.box->owner, nullptr);
        EXPECT_EQ(outcome.exitCode, 1u);
    }
}

class UninstallEntryTest : public testing::Test {
protected:
    // WindowsDir is a global that must be filled before an entry is written. The expected commands
    // join folder and program name directly, so the backslash is added here; windowsDir_ keeps a
    // copy for those comparisons.
    void SetUp() override {
        GetWindowsDirectoryA(WindowsDir, sizeof WindowsDir);
        AppendBackslash(WindowsDir);
        windowsDir_ = WindowsDir;
    }
    std::string windowsDir_;
};

TEST_F(UninstallEntryTest, WritesExactlyTheTwoValues) {
    // The folder name in Log serves twice: as the name of the key below Uninstall and as the
    // DisplayName.
    CopyText(Log.FolderName, "Sample Editor");
    WriteUninstallEntry("uninst.exe", "C:\\Meus Programas\\Viewer\\");
    std::string key = std::string(Uninstall) + "\\Sample Editor";
    EXPECT_EQ(fixture::RegValueCount(HKEY_LOCAL_MACHINE, key), 2u);
    auto displayName = bench::ReadRegValue(HKEY_LOCAL_MACHINE, key, "DisplayName");
    ASSERT_TRUE(displayName.has_value());
    EXPECT_EQ(displayName->type, static_cast<DWORD>(REG_SZ));
    // The 13 characters and the terminating NUL make 14 bytes; comparing raw data shows that the
    // NUL is stored too.
    EXPECT_EQ(std::string(displayName->data.begin(), displayName->data.end()), std::string("Sample Editor\0", 14));
    auto uninstall = bench::ReadRegValue(HKEY_LOCAL_MACHINE, key, "UninstallString");
    ASSERT_TRUE(uninstall.has_value());
    EXPECT_EQ(uninstall->type, static_cast<DWORD>(REG_SZ));
    // Program and destination are quoted separately, because either path may hold blanks, as "Meus
    // Programas" does.
    std::string expected = "\"" + windowsDir_ + "uninst.exe\" \"C:\\Meus Programas\\Viewer\\\"";
    EXPECT_EQ(std::string(uninstall->data.begin(), uninstall->data.end()), expected + std::string(1, '\0'));
}

TEST_F(UninstallEntryTest, FolderNameWithBackslashesMakesNestedKeys) {
    CopyText(Log.FolderName, "Tools\\Viewer");
    WriteUninstallEntry("uninst.exe", "D:\\Tools\\Viewer\\");
    EXPECT_TRUE(bench::RegKeyExists(HKEY_LOCAL_MACHINE, std::string(Uninstall) + "\\Tools"));
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, std::string(Uninstall) + "\\Tools\\Viewer", "DisplayName"),
              "Tools\\Viewer");
    // The level in between exists only as a parent: both values go into the innermost key, and
    // DisplayName keeps the whole name with its backslash.
    EXPECT_EQ(fixture::RegValueCount(HKEY_LOCAL_MACHINE, std::string(Uninstall) + "\\Tools"), 0u);
}

TEST_F(UninstallEntryTest, ALaterCallReplacesTheEntryAndKeepsOtherValues) {
    CopyText(Log.FolderName, "Sample Editor");
    std::string key = std::string(Uninstall) + "\\Sample Editor";
    // Makes the key beforehand with a foreign value. Its survival shows that the entry is written
    // into the existing key, which is not deleted and made anew.
    bench::WriteRegString(HKEY_LOCAL_MACHINE, key, "Publisher", "someone else");
    WriteUninstallEntry("first.exe", "C:\\A\\");
    WriteUninstallEntry("second.exe", "C:\\B\\");
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, key, "UninstallString"),
              "\"" + windowsDir_ + "second.exe\" \"C:\\B\\\"");
    EXPECT_EQ(bench::ReadRegString(HKEY_LOCAL_MACHINE, key, "Publisher"), "someone else");
}

TEST_F(UninstallEntryTest, EmptyFolderNameWritesNothing) {
    // With an empty name the key path would end at Uninstall itself, so that is where stray values
    // would land. The count catches added values, the read below an UninstallString put there.
    DWORD before = fixture::RegValueCount(HKEY_LOCAL_MACHINE, Uninstall);
    Log.FolderName[0] = '\0';
    WriteUninstallEntry("uninst.exe", "C:\\A\\");
    EXPECT_EQ(fixture::RegValueCount(HKEY_LOCAL_MACHINE, Uninstall), before);
    EXPECT_FALSE(bench::ReadRegString(HKEY_LOCAL_MACHINE, Uninstall, "UninstallString").has_value());
}

TEST_F(UninstallEntryTest, FailedWriteIsFatal) {
    std::string key = std::string(Uninstall) + "\\Locked";
    // Writing a value first creates the key, so that there is something to deny access to.
    bench::WriteRegString(HKEY_LOCAL_MACHINE, key, "Publisher", "x");
    bench::DenyFullAccess(HKEY_LOCAL_MACHINE, key);
    fixture::Outcome outcome =
        fixture::RunUntilExit(bench::BinDir() + "\\location_probe.exe write Locked uninst.exe C:\\A\\");
    ASSERT_TRUE(outcome.box.has_value());
    EXPECT_EQ(outcome.box->caption, "Application Error");
    EXPECT_EQ(outcome.box->text, "Registry error: Konnte Daten f\xFCr 'DisplayName' nicht setzen");
    EXPECT_EQ(outcome.box->icon, bench::IconKind::Error);
    EXPECT_EQ(outcome.exitCode, 1u);
    // The failure is reported for DisplayName, and no trace of that value may remain. The denied
    // key can still be read, so this check works.
    EXPECT_FALSE(bench::ReadRegString(HKEY_LOCAL_MACHINE, key, "DisplayName").has_value());
}

}  // namespace
