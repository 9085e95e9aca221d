#include "common/win/registry.h"

#include "common/paths.h"
#include "common/texts.h"
#include "common/win/fatal.h"

namespace {

[[noreturn]] void RegistryError(const char* pattern, const char* valueName) {
    char message[1100];  // wsprintfA writes at most 1024 characters
    wsprintfA(message, pattern, valueName);
    FatalError(texts::RegistryErrorName, message);
}

}  // namespace

RegistryKey::~RegistryKey() {
    Close();
}

void RegistryKey::Close() {
    if (key_ != nullptr) RegCloseKey(key_);
    key_ = nullptr;
}

bool RegistryKey::OpenOnly(HKEY root, const char* path) {
    Close();
    if (RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key_) == ERROR_SUCCESS) return true;
    key_ = nullptr;
    return false;
}

bool RegistryKey::OpenToRead(HKEY root, const char* path) {
    Close();
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key_) == ERROR_SUCCESS) return true;
    key_ = nullptr;
    return false;
}

bool RegistryKey::OpenOrCreate(HKEY root, const char* path) {
    Close();
    LONG status = RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                  &key_, nullptr);
    if (status == ERROR_SUCCESS) return true;
    key_ = nullptr;
    return false;
}

void RegistryKey::ReadString(const char* name, char* text, std::size_t capacity) {
    text[0] = '\0';
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return;
    if (type != REG_SZ && type != REG_EXPAND_SZ) RegistryError(texts::InvalidDataType, name);

    // The data may be longer than the caller's buffer and need not end with a
    // NUL: read it whole, then keep what fits up to the first NUL.
    HANDLE heap = GetProcessHeap();
    char* data = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, size + 1));
    if (data == nullptr) return;
    if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS) {
        lstrcpynA(text, data, static_cast<int>(capacity));
    }
    HeapFree(heap, 0, data);
}

bool RegistryKey::ReadNumber(const char* name, DWORD& number) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
        return false;
    }
    number = value;
    return true;
}

bool RegistryKey::ReadText(const char* name, char* text, std::size_t capacity) {
    text[0] = '\0';
    DWORD type = 0;
    DWORD size = 0;
    if (key_ == nullptr || RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return false;
    }
    ReadString(name, text, capacity);
    return true;
}

bool RegistryKey::SubKeyName(DWORD index, char (&name)[256]) {
    DWORD length = sizeof name;
    return key_ != nullptr && RegEnumKeyExA(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void RegistryKey::DeleteValue(const char* name) {
    if (key_ != nullptr) RegDeleteValueA(key_, name);
}

void RegistryKey::WriteString(const char* name, const char* value) {
    DWORD size = static_cast<DWORD>(TextLength(value) + 1);
    if (RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), size) != ERROR_SUCCESS) {
        RegistryError(texts::CannotSetData, name);
    }
}

void RegistryKey::WriteDword(const char* name, DWORD value) {
    if (RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) != ERROR_SUCCESS) {
        RegistryError(texts::CannotSetData, name);
    }
}

bool RegistryKey::DeleteIfNoSubKeys(HKEY root, const char* path) {
    return RegDeleteKeyA(root, path) == ERROR_SUCCESS;
}

bool RegistryKey::DeleteIfEmpty(HKEY root, const char* path) {
    {
        RegistryKey key;
        if (!key.OpenOnly(root, path)) return false;
        DWORD subKeys = 0;
        DWORD values = 0;
        if (RegQueryInfoKeyA(key.key_, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr) != ERROR_SUCCESS ||
            subKeys != 0 || values != 0) {
            return false;
        }
    }
    return RegDeleteKeyA(root, path) == ERROR_SUCCESS;
}
