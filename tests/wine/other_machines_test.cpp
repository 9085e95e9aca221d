// A product with Portuguese names on machines that are not the reference one
// (installed, installed again, upgraded to a version that respells a name and
// adds an accented folder, and uninstalled):
// another ANSI code page (the Unix locale of each Wine process), another user
// name (Wine's profile follows USER), machine-wide or per user. Each ctest
// entry of tests/wine/CMakeLists.txt runs this one body under its row of the
// table (locale, user, scope); the environment tells the body which:
//   KESTROW_TEST_ACP    the code page the locale must give (proves it took)
//   KESTROW_TEST_USER   the user name the profile must carry
//   KESTROW_TEST_SCOPE  "machine" or "user"
//   KESTROW_TEST_PHASE  "install", "uninstall" or unset for both: a product
//                       installed under one code page and removed under
//                       another runs the two phases as two processes.
// Every name is written and read back in UTF-16 here, never through this
// process's code page, and compared with the distribution's; only a
// shortcut's target is compared as the code page spells it, the one form
// Wine's shell keeps of it (its working folder, kept in UTF-16, is compared
// whole).
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "install_fixture.h"
#include "wine_fixture.h"

namespace {

std::wstring Environment(const wchar_t* name) {
    wchar_t value[512];
    DWORD length = GetEnvironmentVariableW(name, value, 512);
    return length > 0 && length < 512 ? std::wstring(value, length) : std::wstring();
}

// The product: every name it gives is Windows-1252 in its log and outside
// both code pages of the table in some letter (Ó, ç, õ, à, the em dash).
const wchar_t ProductFolder[] = L"Ferramentas \u00D3timas";
const wchar_t Group[] = L"Edi\u00E7\u00F5es \u00D3timas \u2014 Teste";
const wchar_t ProgramFile[] = L"Programa \u00D3timo.exe";
const wchar_t ProgramCaption[] = L"Programa \u00D3timo";
const wchar_t ReadMeFile[] = L"Leia-me \u00E0 parte.txt";
const wchar_t ReadMeCaption[] = L"Leia-me \u00E0 parte";
const wchar_t Distribution[] = L"C:\\Distribui\u00E7\u00E3o\\";

// The log's bytes: Windows-1252, as the packaging tool writes them.
std::string Windows1252(const std::wstring& text) {
    char bytes[1024];
    int length = WideCharToMultiByte(1252, 0, text.c_str(), static_cast<int>(text.size()), bytes, sizeof bytes,
                                     nullptr, nullptr);
    return std::string(bytes, length > 0 ? length : 0);
}

// The second version: the read-me respelt in capitals, a new folder with an
// accented name, the program as it was.
const wchar_t ReadMeFileV2[] = L"LEIA-ME \u00C0 PARTE.txt";
const wchar_t DataFolder[] = L"Dados \u00E0 parte";
const wchar_t DataFile[] = L"Dados \u00E0 parte\\mapa.dat";

std::string LogBytes(int version = 1) {
    std::vector<std::wstring> lines = {
        L"QUORVEL Kestrow 2.0 - Install.log",
        L"Nicht ver\u00E4ndern, nicht l\u00F6schen!",
        L"Programa \u00D3timo 2",
        std::wstring(L"C:\\PROGRAMME\\") + ProductFolder,
        Group,
        L"",
        version == 1 ? L"4" : L"5",
        L"Install.log", L"NEIN!",
        L"uninst.exe", L"DEINST!",
        ProgramFile, ProgramCaption,
        version == 1 ? ReadMeFile : ReadMeFileV2, ReadMeCaption,
    };
    if (version == 2) {
        lines.push_back(DataFile);
        lines.push_back(L"NEIN!");
    }
    std::string log;
    for (const std::wstring& line : lines) log += Windows1252(line) + "\r\n";
    return log + "\r\n";
}

void WriteWide(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot write the distribution's file";
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names in a folder exactly as the file system keeps them.
std::vector<std::wstring> NamesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring RegText(HKEY root, const std::wstring& path, const wchar_t* name) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"(no key)";
    wchar_t value[1024];
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return L"(no value)";
    value[size / sizeof(wchar_t)] = L'\0';
    return value;
}

bool KeyExists(HKEY root, const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::wstring WithBackslash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

// What a path becomes in this system's ANSI code page and back: a letter it
// lacks comes back as another. Wine keeps a shortcut's target in that form
// only (no item ID list, no UTF-16 path in the link information).
std::wstring ThroughCodePage(const std::wstring& path) {
    char ansi[1024];
    wchar_t back[1024];
    int bytes = WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr);
    if (bytes == 0 || MultiByteToWideChar(CP_ACP, 0, ansi, -1, back, 1024) == 0) return L"(no ANSI form)";
    return back;
}

struct ShortcutFacts {
    std::wstring Target;
    std::wstring WorkingFolder;
};

// A shortcut's target and working folder, read through the shell's UTF-16
// link object.
ShortcutFacts ReadShortcut(const std::wstring& link) {
    ShortcutFacts facts{L"(unreadable)", L"(unreadable)"};
    IShellLinkW* shellLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shellLink)))) {
        return facts;
    }
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t text[MAX_PATH];
        if (SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
            if (SUCCEEDED(shellLink->GetPath(text, MAX_PATH, nullptr, 0))) facts.Target = text;
            if (SUCCEEDED(shellLink->GetWorkingDirectory(text, MAX_PATH))) facts.WorkingFolder = text;
        }
        file->Release();
    }
    shellLink->Release();
    return facts;
}

std::string Utf8(const std::wstring& text) {
    char bytes[2048];
    int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes, sizeof bytes,
                                     nullptr, nullptr);
    return std::string(bytes, length > 0 ? length : 0);
}

DWORD RunWide(std::wstring commandLine) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, L"C:\\", &startup, &process)) {
        return 0xFFFFFFFF;
    }
    CloseHandle(process.hThread);
    DWORD code = 0xFFFFFFFE;
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return code;
}

// Where this machine puts the product and its shortcuts, read in UTF-16.
struct Places {
    bool MachineWide = true;
    HKEY EntryRoot = HKEY_LOCAL_MACHINE;
    std::wstring TargetDir;
    std::wstring GroupDir;
    std::wstring DesktopDir;
    std::wstring EntryKey;
    std::wstring WindowsUninstaller;
};

Places FindPlaces(bool machineWide) {
    Places places;
    places.MachineWide = machineWide;
    places.EntryRoot = machineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    std::wstring base = machineWide ? RegText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                              L"ProgramFilesDir")
                                    : RegText(HKEY_CURRENT_USER, L"Volatile Environment", L"APPDATA");
    places.TargetDir = WithBackslash(base) + ProductFolder + L"\\";
    places.GroupDir = WithBackslash(RegText(HKEY_CURRENT_USER,
                                            L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                            L"Programs")) +
                      Group + L"\\";
    wchar_t desktop[MAX_PATH];
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop))) {
        places.DesktopDir = WithBackslash(desktop);
    }
    places.EntryKey = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + ProductFolder;
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    places.WindowsUninstaller = WithBackslash(windows) + L"uninst.exe";
    return places;
}

// The user's shell folders as Windows keeps them: the desktop made, and the
// Start menu's "Programs" folder recorded under Shell Folders, where the
// programs read it. A prefix made for another user name records that user's.
void PrepareUsersShellFolders() {
    wchar_t folder[MAX_PATH];
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, nullptr, 0, folder);
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAMS | CSIDL_FLAG_CREATE, nullptr, 0, folder))) return;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                      KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
        return;
    }
    RegSetValueExW(key, L"Programs", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                   static_cast<DWORD>((wcslen(folder) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void Install(const Places& places) {
    CreateDirectoryW(L"C:\\Distribui\u00E7\u00E3o", nullptr);
    WriteWide(std::wstring(Distribution) + L"Install.log", LogBytes());
    WriteWide(std::wstring(Distribution) + L"setup.exe", install::ProgramBytes("setup.exe"));
    WriteWide(std::wstring(Distribution) + L"uninst.exe", install::ProgramBytes("uninst.exe"));
    WriteWide(std::wstring(Distribution) + ProgramFile, install::MarkerBytes());
    WriteWide(std::wstring(Distribution) + ReadMeFile, "Leia-me primeiro.\r\n");

    DWORD code = RunWide(L"\"" + std::wstring(Distribution) + L"setup.exe\" -silent -noboxes -log C:\\setup.txt");
    ASSERT_EQ(code, 0u) << "the silent install failed: see C:\\setup.txt\n"
                        << fixture::ReadFileBytes("C:\\setup.txt");

    // The files, under the names the distribution gave them.
    std::vector<std::wstring> expected = {L"Install.log", ReadMeFile, ProgramFile};
    if (!places.MachineWide) expected.push_back(L"uninst.exe");
    std::sort(expected.begin(), expected.end());
    std::vector<std::wstring> names = NamesIn(places.TargetDir);
    ASSERT_EQ(names.size(), expected.size()) << Utf8(places.TargetDir);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(Utf8(names[i]), Utf8(expected[i]));
    if (places.MachineWide) EXPECT_TRUE(Exists(places.WindowsUninstaller));

    // Listed in the list of installed programs, under its folder's name.
    EXPECT_EQ(Utf8(RegText(places.EntryRoot, places.EntryKey, L"DisplayName")), Utf8(ProductFolder));
    EXPECT_EQ(Utf8(WithBackslash(RegText(places.EntryRoot, places.EntryKey, L"InstallLocation"))),
              Utf8(places.TargetDir));

    // The shortcuts, each pointing to its file, the product folder their
    // working folder (in UTF-16, whole).
    struct Link {
        std::wstring File;
        std::wstring Target;
    } links[] = {
        {places.GroupDir + ProgramCaption + L".lnk", places.TargetDir + ProgramFile},
        {places.GroupDir + ReadMeCaption + L".lnk", places.TargetDir + ReadMeFile},
        {places.DesktopDir + ProgramCaption + L".lnk", places.TargetDir + ProgramFile},
    };
    for (const Link& link : links) {
        ShortcutFacts facts = ReadShortcut(link.File);
        EXPECT_EQ(Utf8(facts.Target), Utf8(ThroughCodePage(link.Target))) << Utf8(link.File);
        EXPECT_EQ(Utf8(WithBackslash(facts.WorkingFolder)), Utf8(places.TargetDir)) << Utf8(link.File);
    }
    if (testing::Test::HasFailure()) std::printf("%s\n", fixture::ReadFileBytes("C:\\setup.txt").c_str());
}

// The file's identity on its volume: a file written anew is another file.
unsigned long long FileIndexOf(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION information = {};
    BOOL read = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    return read ? (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow : 0;
}

// The same version again, then the second one over it: the program, whose
// bytes and name stay, is left in place both times; the read-me takes its new
// spelling, the new folder its accented name, and nothing set aside is left.
void Upgrade(const Places& places) {
    const std::wstring program = places.TargetDir + ProgramFile;
    const unsigned long long identity = FileIndexOf(program);
    ASSERT_NE(identity, 0u) << Utf8(program);
    const std::wstring setup = L"\"" + std::wstring(Distribution) + L"setup.exe\" -silent -noboxes -log C:\\upgrade.txt";
    DWORD code = RunWide(setup);
    ASSERT_EQ(code, 0u) << fixture::ReadFileBytes("C:\\upgrade.txt");
    EXPECT_EQ(FileIndexOf(program), identity) << fixture::ReadFileBytes("C:\\upgrade.txt");

    DeleteFileW((std::wstring(Distribution) + ReadMeFile).c_str());
    WriteWide(std::wstring(Distribution) + ReadMeFileV2, "Leia-me primeiro.\r\n");
    CreateDirectoryW((std::wstring(Distribution) + DataFolder).c_str(), nullptr);
    WriteWide(std::wstring(Distribution) + DataFile, "o mapa");
    WriteWide(std::wstring(Distribution) + L"Install.log", LogBytes(2));
    code = RunWide(setup);
    ASSERT_EQ(code, 0u) << fixture::ReadFileBytes("C:\\upgrade.txt");
    EXPECT_EQ(FileIndexOf(program), identity) << fixture::ReadFileBytes("C:\\upgrade.txt");

    std::vector<std::wstring> expected = {L"Install.log", ReadMeFileV2, ProgramFile, DataFolder};
    if (!places.MachineWide) expected.push_back(L"uninst.exe");
    std::sort(expected.begin(), expected.end());
    std::vector<std::wstring> names = NamesIn(places.TargetDir);
    ASSERT_EQ(names.size(), expected.size()) << fixture::ReadFileBytes("C:\\upgrade.txt");
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(Utf8(names[i]), Utf8(expected[i]));
    std::vector<std::wstring> data = NamesIn(places.TargetDir + DataFolder + L"\\");
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(Utf8(data[0]), "mapa.dat");
    if (testing::Test::HasFailure()) std::printf("%s\n", fixture::ReadFileBytes("C:\\upgrade.txt").c_str());
}

void Uninstall(const Places& places) {
    std::wstring quiet = RegText(places.EntryRoot, places.EntryKey, L"QuietUninstallString");
    ASSERT_NE(quiet.substr(0, 1), L"(") << "no QuietUninstallString";
    DWORD code = RunWide(quiet + L" -log C:\\uninstall.txt");
    ASSERT_EQ(code, 0u) << "the silent uninstall failed: see C:\\uninstall.txt\n"
                        << fixture::ReadFileBytes("C:\\uninstall.txt");
    // The uninstaller's own file goes once its run has ended, by a copy.
    std::wstring ownFile = places.MachineWide ? places.WindowsUninstaller : places.TargetDir + L"uninst.exe";
    for (int attempt = 0; attempt < 200 && (Exists(ownFile) || Exists(places.TargetDir)); ++attempt) Sleep(50);

    EXPECT_FALSE(Exists(places.TargetDir)) << Utf8(places.TargetDir);
    EXPECT_FALSE(Exists(ownFile)) << Utf8(ownFile);
    EXPECT_FALSE(Exists(places.GroupDir)) << Utf8(places.GroupDir);
    EXPECT_FALSE(Exists(places.DesktopDir + ProgramCaption + L".lnk"));
    EXPECT_FALSE(KeyExists(places.EntryRoot, places.EntryKey));
    if (testing::Test::HasFailure()) std::printf("%s\n", fixture::ReadFileBytes("C:\\uninstall.txt").c_str());
}

TEST(OtherMachines, PortugueseNamesInstalledListedAndUninstalled) {
    std::wstring acp = Environment(L"KESTROW_TEST_ACP");
    if (acp.empty()) GTEST_SKIP() << "run by the other-machine entries of tests/wine/CMakeLists.txt only";
    ASSERT_EQ(GetACP(), static_cast<UINT>(std::stoul(acp))) << "the locale did not give its code page";
    std::wstring user = Environment(L"KESTROW_TEST_USER");
    ASSERT_EQ(Utf8(Environment(L"USERPROFILE")), Utf8(L"C:\\users\\" + user)) << "the profile is not the user's";

    PrepareUsersShellFolders();
    bool machineWide = Environment(L"KESTROW_TEST_SCOPE") != L"user";
    // A standard user: the machine's key may be read but not written.
    if (!machineWide) bench::DenyFullAccess(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    Places places = FindPlaces(machineWide);
    // The shortcuts go to this user's folders, below the profile of that name.
    std::wstring profile = WithBackslash(Environment(L"USERPROFILE"));
    EXPECT_EQ(places.DesktopDir.rfind(profile, 0), 0u) << Utf8(places.DesktopDir);
    EXPECT_EQ(places.GroupDir.rfind(profile, 0), 0u) << Utf8(places.GroupDir);
    std::wstring phase = Environment(L"KESTROW_TEST_PHASE");
    if (phase != L"uninstall") Install(places);
    if (!HasFatalFailure() && phase.empty()) Upgrade(places);
    if (!HasFatalFailure() && phase != L"install") Uninstall(places);
    CoUninitialize();
}

}  // namespace
