/*
 * Reads, writes and deletes registry keys and values for callers that speak UTF-8, converting each
 * name and text at the last moment to the form the system takes. Unicode() picks the branch: a
 * table of UTF-16 calls where HasUnicodeFiles says so, the imported ANSI calls otherwise. Reads go
 * through QueryValue, which returns a heap block, and text then through DataToText; the reading
 * method frees the block. A RegistryKey owns one handle at a time, so an open must succeed before
 * a value is read or written. ReadString and the two writes end the program through RegistryError,
 * while the other methods report failure by false or not at all.
 */
#include "common/win/registry.h"

#include "common/paths.h"
#include "common/texts.h"
#include "common/win/fatal.h"
#include "common/win/file_ops.h"
#include "common/win/run_time_call.h"
#include "common/win/wide_text.h"

namespace {

using OpenFunction = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
using CreateFunction = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY,
                                     LPDWORD);
using QueryFunction = LONG(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
using SetFunction = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);
using NameFunction = LONG(WINAPI*)(HKEY, LPCWSTR);
using EnumFunction = LONG(WINAPI*)(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPWSTR, LPDWORD, PFILETIME);

// The registry's UTF-16 calls, found on the NT family only: key and value
// names and text values go to the system in UTF-16 there, and in the ANSI
// code page, converted exactly, on the Windows 95 family.
struct UnicodeRegistry {
    OpenFunction Open = nullptr;
    CreateFunction Create = nullptr;
    QueryFunction Query = nullptr;
    SetFunction Set = nullptr;
    NameFunction DeleteValue = nullptr;
    NameFunction DeleteKey = nullptr;
    EnumFunction EnumKey = nullptr;
};

// Null means "use the ANSI calls", so callers test the result once and take one branch. The table
// is filled at the first call only and then shared, being static.
const UnicodeRegistry* Unicode() {
    static UnicodeRegistry calls;
    static bool looked = false;
    if (!looked && HasUnicodeFiles()) {
        const char* dll = "advapi32.dll";
        calls.Open = FindLoadedCall<OpenFunction>(dll, "RegOpenKeyExW");
        calls.Create = FindLoadedCall<CreateFunction>(dll, "RegCreateKeyExW");
        calls.Query = FindLoadedCall<QueryFunction>(dll, "RegQueryValueExW");
        calls.Set = FindLoadedCall<SetFunction>(dll, "RegSetValueExW");
        calls.DeleteValue = FindLoadedCall<NameFunction>(dll, "RegDeleteValueW");
        calls.DeleteKey = FindLoadedCall<NameFunction>(dll, "RegDeleteKeyW");
        calls.EnumKey = FindLoadedCall<EnumFunction>(dll, "RegEnumKeyExW");
    }
    // Set on both families, so that the exports are looked up once and not at every registry
    // access.
    looked = true;
    return HasUnicodeFiles() ? &calls : nullptr;
}

// Does not return, so a caller must release what it holds before the call. The pattern takes one
// string argument, the value's name.
[[noreturn]] void RegistryError(const char* pattern, const char* valueName) {
    // The pattern in UTF-8, so that the message is UTF-8 with the name in it.
    char format[200] = "";
    CopyWindows1252(format, pattern);
    char message[1100];  // wsprintfA writes at most 1024 characters
    wsprintfA(message, format, valueName);
    FatalError(texts::RegistryErrorName, message);
}

// A name without an exact form gets an error code of its own, and no call is made: a key spelt
// with substitute letters would be a different key.
LONG OpenKey(HKEY root, const char* path, REGSAM access, HKEY* key) {
    if (const UnicodeRegistry* wide = Unicode()) {
        WideName name(path);
        return name.Ok ? wide->Open(root, name.Text, 0, access, key) : ERROR_NO_UNICODE_TRANSLATION;
    }
    AnsiName name(path);
    return name.Ok ? RegOpenKeyExA(root, name.Text, 0, access, key) : ERROR_NO_UNICODE_TRANSLATION;
}

// The value's data as stored, in a block of the process heap with two zero
// bytes after it (HeapFree it); null when it is missing. The data may be
// longer than any buffer of the caller and need not end with a NUL.
BYTE* QueryValue(HKEY key, const char* valueName, DWORD& type, DWORD& size) {
    // Both name objects are built because the lambda below needs them in scope, but only the one
    // for the branch taken is checked and used.
    const UnicodeRegistry* wide = Unicode();
    WideName wideName(valueName);
    AnsiName ansiName(wide != nullptr ? "" : valueName);
    if (wide != nullptr ? !wideName.Ok : !ansiName.Ok) return nullptr;
    auto query = [&](BYTE* data, DWORD* bytes) {
        return wide != nullptr ? wide->Query(key, wideName.Text, nullptr, &type, data, bytes)
                               : RegQueryValueExA(key, ansiName.Text, nullptr, &type, data, bytes);
    };
    // The first query passes no buffer and only learns the size, the second fetches the data. A
    // value that grew in between fails the second query and counts as missing.
    size = 0;
    if (query(nullptr, &size) != ERROR_SUCCESS) return nullptr;
    HANDLE heap = GetProcessHeap();
    // The room for one wchar_t lets the same block end text of either form: the UTF-16 text "ab"
    // stored without a NUL is 4 bytes, the block 6, and bytes 4 and 5 become its terminator.
    BYTE* data = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, size + sizeof(wchar_t)));
    if (data == nullptr) return nullptr;
    if (query(data, &size) != ERROR_SUCCESS) {
        HeapFree(heap, 0, data);
        return nullptr;
    }
    // Placed by the size the second query reported, which may be smaller than the first if the
    // value shrank in between.
    data[size] = 0;
    data[size + 1] = 0;
    return data;
}

// Text data as UTF-8, up to its first NUL, cut at a character to fit.
void DataToText(const BYTE* data, char* text, std::size_t capacity) {
    // Large enough for the worst case: 4095 UTF-16 units give at most 3 bytes each in UTF-8, 12285
    // in all, below the 16384 here.
    char utf8[4 * 4096];
    if (Unicode() != nullptr) {
        // Cut to what fits the conversion; the data is aligned by the heap.
        wchar_t wide[4096];
        const wchar_t* stored = reinterpret_cast<const wchar_t*>(data);
        std::size_t i = 0;
        for (; stored[i] != L'\0' && i + 1 < 4096; ++i) wide[i] = stored[i];
        wide[i] = L'\0';
        ToUtf8(wide, utf8);
    } else {
        char ansi[4096];
        lstrcpynA(ansi, reinterpret_cast<const char*>(data), sizeof ansi);
        AnsiToUtf8(ansi, utf8);
    }
    // Cutting comes before copying, so that the copy fits and no UTF-8 sequence is split: a
    // two-byte letter that would straddle the end is dropped whole.
    CutToFit(utf8, capacity);
    CopyText(text, capacity, utf8);
}

}  // namespace

RegistryKey::~RegistryKey() {
    Close();
}

// Clearing the handle makes a second call harmless, as when an open closes the old key, fails, and
// the destructor runs later.
void RegistryKey::Close() {
    if (key_ != nullptr) RegCloseKey(key_);
    key_ = nullptr;
}

bool RegistryKey::OpenOnly(HKEY root, const char* path) {
    // The object can be used again for another key; the handle it held would leak without this.
    Close();
    if (OpenKey(root, path, KEY_ALL_ACCESS, &key_) == ERROR_SUCCESS) return true;
    // A failed open must leave null, because Close, the destructor and the methods that check for
    // an open key all go by key_ alone.
    key_ = nullptr;
    return false;
}

bool RegistryKey::OpenToRead(HKEY root, const char* path) {
    Close();
    if (OpenKey(root, path, KEY_READ, &key_) == ERROR_SUCCESS) return true;
    key_ = nullptr;
    return false;
}

// Succeeds alike for a key just created and one that was there: the disposition, which would tell
// them apart, is not asked for.
bool RegistryKey::OpenOrCreate(HKEY root, const char* path) {
    Close();
    // Stands as the result when the name cannot be converted and no system call is made.
    LONG status = ERROR_NO_UNICODE_TRANSLATION;
    if (const UnicodeRegistry* wide = Unicode()) {
        WideName name(path);
        if (name.Ok) {
            status = wide->Create(root, name.Text, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                  &key_, nullptr);
        }
    } else {
        AnsiName name(path);
        if (name.Ok) {
            status = RegCreateKeyExA(root, name.Text, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                     &key_, nullptr);
        }
    }
    if (status == ERROR_SUCCESS) return true;
    key_ = nullptr;
    return false;
}

void RegistryKey::ReadString(const char* name, char* text, std::size_t capacity) {
    text[0] = '\0';
    DWORD type = 0;
    DWORD size = 0;
    BYTE* data = QueryValue(key_, name, type, size);
    if (data == nullptr) return;
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        // Freed here because RegistryError does not come back to the line that frees it below.
        HeapFree(GetProcessHeap(), 0, data);
        RegistryError(texts::InvalidDataType, name);
    }
    DataToText(data, text, capacity);
    HeapFree(GetProcessHeap(), 0, data);
}

// `number` is written only when the result is true, so a caller may set a default beforehand and
// keep it on failure.
bool RegistryKey::ReadNumber(const char* name, DWORD& number) {
    DWORD type = 0;
    DWORD size = 0;
    BYTE* data = key_ != nullptr ? QueryValue(key_, name, type, size) : nullptr;
    if (data == nullptr) return false;
    // The size is checked as well as the type: the registry stores whatever length a program
    // passed, and a shorter REG_DWORD would not fill the number.
    bool isNumber = type == REG_DWORD && size == sizeof(DWORD);
    if (isNumber) CopyMemory(&number, data, sizeof(DWORD));
    HeapFree(GetProcessHeap(), 0, data);
    return isNumber;
}

bool RegistryKey::ReadText(const char* name, char* text, std::size_t capacity) {
    text[0] = '\0';
    DWORD type = 0;
    DWORD size = 0;
    BYTE* data = key_ != nullptr ? QueryValue(key_, name, type, size) : nullptr;
    if (data == nullptr) return false;
    bool isText = type == REG_SZ || type == REG_EXPAND_SZ;
    if (isText) DataToText(data, text, capacity);
    HeapFree(GetProcessHeap(), 0, data);
    return isText;
}

// For enumeration, call with 0, 1, 2 and so on until false. Deleting sub-keys on the way shifts
// the later indexes down, so some would be skipped.
bool RegistryKey::SubKeyName(DWORD index, char (&name)[SubKeyNameCapacity]) {
    name[0] = '\0';
    if (key_ == nullptr) return false;
    if (const UnicodeRegistry* wide = Unicode()) {
        wchar_t wideName[256];
        // Counted in characters, the NUL included: 255 for the longest name and one more. The
        // system overwrites it with the length found, hence it is set anew at each call.
        DWORD length = 256;
        if (wide->EnumKey(key_, index, wideName, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        ToUtf8(wideName, name);
        return true;
    }
    // Twice the characters, since a letter may take two bytes in a double-byte code page.
    char ansiName[2 * 256];
    DWORD length = sizeof ansiName;
    if (RegEnumKeyExA(key_, index, ansiName, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return false;
    AnsiToUtf8(ansiName, name);
    return true;
}

// The system's status is dropped: neither a missing value nor a refused deletion is reported to
// the caller.
void RegistryKey::DeleteValue(const char* name) {
    if (key_ == nullptr) return;
    if (const UnicodeRegistry* wide = Unicode()) {
        WideName wideName(name);
        if (wideName.Ok) wide->DeleteValue(key_, wideName.Text);
        return;
    }
    AnsiName ansiName(name);
    if (ansiName.Ok) RegDeleteValueA(key_, ansiName.Text);
}

void RegistryKey::WriteString(const char* name, const char* value) {
    LONG status = ERROR_NO_UNICODE_TRANSLATION;
    if (const UnicodeRegistry* wide = Unicode()) {
        WideName wideName(name);
        WideName wideValue(value);
        if (wideName.Ok && wideValue.Ok) {
            // The registry counts bytes, not characters, and the NUL belongs to the data: "ab" is
            // stored as (2 + 1) * 2 = 6 bytes here, and as 3 in the ANSI branch.
            DWORD size = static_cast<DWORD>((WideLength(wideValue.Text) + 1) * sizeof(wchar_t));
            status = wide->Set(key_, wideName.Text, 0, REG_SZ, reinterpret_cast<const BYTE*>(wideValue.Text), size);
        }
    } else {
        AnsiName ansiName(name);
        AnsiName ansiValue(value);
        if (ansiName.Ok && ansiValue.Ok) {
            DWORD size = static_cast<DWORD>(TextLength(ansiValue.Text) + 1);
            status = RegSetValueExA(key_, ansiName.Text, 0, REG_SZ, reinterpret_cast<const BYTE*>(ansiValue.Text),
                                    size);
        }
    }
    // Reached by a name or value that could not be converted as well as by a refused write; both
    // are fatal.
    if (status != ERROR_SUCCESS) RegistryError(texts::CannotSetData, name);
}

// Only the name differs between the two branches; the number is the same four bytes in both.
void RegistryKey::WriteDword(const char* name, DWORD value) {
    LONG status = ERROR_NO_UNICODE_TRANSLATION;
    if (const UnicodeRegistry* wide = Unicode()) {
        WideName wideName(name);
        if (wideName.Ok) {
            status = wide->Set(key_, wideName.Text, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        }
    } else {
        AnsiName ansiName(name);
        if (ansiName.Ok) {
            status = RegSetValueExA(key_, ansiName.Text, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                    sizeof value);
        }
    }
    if (status != ERROR_SUCCESS) RegistryError(texts::CannotSetData, name);
}

// Values do not keep a key: they are deleted with it. False also stands for a missing key and for
// a path that cannot be converted.
bool RegistryKey::DeleteIfNoSubKeys(HKEY root, const char* path) {
    if (const UnicodeRegistry* wide = Unicode()) {
        WideName name(path);
        return name.Ok && wide->DeleteKey(root, name.Text) == ERROR_SUCCESS;
    }
    AnsiName name(path);
    return name.Ok && RegDeleteKeyA(root, name.Text) == ERROR_SUCCESS;
}

// Goes further than DeleteIfNoSubKeys by counting the values too. A key that cannot be opened with
// full access gives false and stays.
bool RegistryKey::DeleteIfEmpty(HKEY root, const char* path) {
    {
        // The inner block ends the life of `key`, so that its handle is closed before the key is
        // deleted.
        RegistryKey key;
        if (!key.OpenOnly(root, path)) return false;
        DWORD subKeys = 0;
        DWORD values = 0;
        // The ANSI call serves both families, since only counts are asked for and no name passes
        // through it.
        if (RegQueryInfoKeyA(key.key_, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr) != ERROR_SUCCESS ||
            subKeys != 0 || values != 0) {
            return false;
        }
    }
    return DeleteIfNoSubKeys(root, path);
}
