#include "common/shortcut_file.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "common/names.h"
#include "common/paths.h"
#include "common/text_encoding.h"

namespace {

std::uint32_t Read32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A zero-terminated text at `offset` of a block of `size` bytes; null when it
// does not end inside the block.
const char* TextAt(const unsigned char* block, std::size_t size, std::uint32_t offset) {
    if (offset == 0 || offset >= size) return nullptr;
    const void* end = std::memchr(block + offset, '\0', size - offset);
    return end == nullptr ? nullptr : reinterpret_cast<const char*>(block + offset);
}

// Appends the zero-terminated UTF-16 (little-endian) text at `offset` of a
// block, in UTF-8; an offset of 0 is an empty text. False when it does not
// end inside the block, is no UTF-16 text or does not fit.
bool AppendUtf16At(const unsigned char* block, std::size_t size, std::uint32_t offset, char* target,
                   std::size_t capacity) {
    if (offset == 0) return true;
    char16_t text[1024];
    std::size_t length = 0;
    for (std::size_t at = offset;; at += 2) {
        if (at + 1 >= size || length + 1 >= 1024) return false;
        char16_t unit = static_cast<char16_t>(block[at] | (block[at + 1] << 8));
        text[length++] = unit;
        if (unit == 0) break;
    }
    std::size_t used = std::strlen(target);
    return used < capacity && Utf16ToUtf8(text, target + used, capacity - used);
}

}  // namespace

bool ReadShortcutTarget(const unsigned char* bytes, std::size_t size, char* target, std::size_t capacity,
                        ShortcutTextForm* form) {
    constexpr std::size_t HeaderSize = 0x4C;
    constexpr std::uint32_t HasIdList = 0x1;
    constexpr std::uint32_t HasLinkInfo = 0x2;
    constexpr std::uint32_t VolumeAndLocalPath = 0x1;
    if (capacity == 0) return false;
    target[0] = '\0';
    if (size < HeaderSize || Read32(bytes) != HeaderSize) return false;
    std::uint32_t flags = Read32(bytes + 0x14);
    std::size_t at = HeaderSize;
    if (flags & HasIdList) {
        if (size < at + 2) return false;
        at += 2 + (bytes[at] | (bytes[at + 1] << 8));
    }
    if (!(flags & HasLinkInfo) || size < at + 28) return false;
    const unsigned char* info = bytes + at;
    std::size_t infoSize = Read32(info);
    if (infoSize < 28 || infoSize > size - at || !(Read32(info + 8) & VolumeAndLocalPath)) return false;
    // A header of 0x24 bytes or more adds the UTF-16 forms of both.
    if (Read32(info + 4) >= 0x24 && infoSize >= 0x24) {
        bool base = AppendUtf16At(info, infoSize, Read32(info + 28), target, capacity);
        if (base && target[0] != '\0' && AppendUtf16At(info, infoSize, Read32(info + 32), target, capacity)) {
            if (form != nullptr) *form = ShortcutTextForm::Utf8;
            return true;
        }
        target[0] = '\0';
    }
    const char* base = TextAt(info, infoSize, Read32(info + 16));
    const char* suffix = TextAt(info, infoSize, Read32(info + 24));
    if (base == nullptr || base[0] == '\0') return false;
    if (form != nullptr) *form = ShortcutTextForm::AnsiCodePage;
    return CopyText(target, capacity, base) && (suffix == nullptr || AppendText(target, capacity, suffix));
}

bool FindShortcutIdList(const unsigned char* bytes, std::size_t size, std::size_t& offset, std::size_t& length) {
    constexpr std::size_t HeaderSize = 0x4C;
    if (size < HeaderSize + 2 || Read32(bytes) != HeaderSize || (Read32(bytes + 0x14) & 0x1) == 0) return false;
    std::size_t listSize = bytes[HeaderSize] | (bytes[HeaderSize + 1] << 8);
    std::size_t start = HeaderSize + 2;
    if (listSize < 2 || listSize > size - start) return false;
    // Item by item: a 16-bit size that counts itself, up to the empty one.
    for (std::size_t at = start; at + 2 <= start + listSize;) {
        std::size_t item = bytes[at] | (bytes[at + 1] << 8);
        if (item == 0) {
            offset = start;
            length = at + 2 - start;
            return true;
        }
        if (item < 2 || item > start + listSize - at) return false;
        at += item;
    }
    return false;
}

bool ReadShortcutWorkingFolder(const unsigned char* bytes, std::size_t size, char* folder, std::size_t capacity) {
    constexpr std::size_t HeaderSize = 0x4C;
    constexpr std::uint32_t HasIdList = 0x1;
    constexpr std::uint32_t HasLinkInfo = 0x2;
    constexpr std::uint32_t HasName = 0x4;
    constexpr std::uint32_t HasRelativePath = 0x8;
    constexpr std::uint32_t HasWorkingDir = 0x10;
    constexpr std::uint32_t IsUnicode = 0x80;
    if (capacity == 0) return false;
    folder[0] = '\0';
    if (size < HeaderSize || Read32(bytes) != HeaderSize) return false;
    std::uint32_t flags = Read32(bytes + 0x14);
    if (!(flags & HasWorkingDir) || !(flags & IsUnicode)) return false;
    std::size_t at = HeaderSize;
    if (flags & HasIdList) {
        if (size - at < 2) return false;
        at += 2 + (bytes[at] | (bytes[at + 1] << 8));
    }
    if (flags & HasLinkInfo) {
        if (at > size || size - at < 4) return false;
        at += Read32(bytes + at);
    }
    // The strings before it: a 16-bit count of UTF-16 units, then the units.
    for (std::uint32_t before : {HasName, HasRelativePath}) {
        if (!(flags & before)) continue;
        if (at > size || size - at < 2) return false;
        at += 2 + 2 * static_cast<std::size_t>(bytes[at] | (bytes[at + 1] << 8));
    }
    if (at > size || size - at < 2) return false;
    std::size_t count = bytes[at] | (bytes[at + 1] << 8);
    at += 2;
    if (count == 0 || count >= 1024 || size - at < 2 * count) return false;
    char16_t text[1024];
    for (std::size_t i = 0; i < count; ++i) text[i] = static_cast<char16_t>(bytes[at + 2 * i] | (bytes[at + 2 * i + 1] << 8));
    text[count] = 0;  // Wine counts the terminating zero too; Windows does not write one
    return Utf16ToUtf8(text, folder, capacity) && folder[0] != '\0';
}

std::size_t AnsiPathFollowsFolder(const char* recorded, const char* folder) {
    std::size_t folderLength = std::strlen(folder);
    if (folderLength == 0 || folder[folderLength - 1] != '\\') return 0;
    std::size_t recordedLength = std::strlen(recorded);
    std::size_t at = 0;
    for (std::size_t pos = 0; pos < folderLength;) {
        if (at >= recordedLength) return 0;
        std::size_t start = pos;
        char32_t c = 0;
        if (!DecodeUtf8(folder, folderLength, pos, c)) return 0;
        unsigned char byte = static_cast<unsigned char>(recorded[at++]);
        if (pos - start == 1) {
            if (FoldCase(c) != FoldCase(static_cast<char32_t>(byte))) return 0;
            continue;
        }
        if (byte < 0x80 && byte != '?') return 0;
    }
    return at < recordedLength ? at : 0;
}

ShortcutOwner WhoseShortcut(bool exists, const char* target, const char* productDir, const char* oldDir) {
    if (!exists) return ShortcutOwner::Nobody;
    if (IsInsideFolder(target, productDir)) return ShortcutOwner::Product;
    if (oldDir[0] != '\0' && IsInsideFolder(target, oldDir)) return ShortcutOwner::OldInstallation;
    return ShortcutOwner::Others;
}
