#include "common/window_layout.h"

#include <cstring>

Point WelcomeWindowPosition(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    return {(right - left - 512) / 2, (bottom - top - 360) / 2};
}

Point ProgressWindowPosition(std::uint16_t screenWidth, std::uint16_t screenHeight, std::int32_t width,
                             std::int32_t height) {
    return {(static_cast<std::int32_t>(screenWidth) - width) / 2, (static_cast<std::int32_t>(screenHeight) - height) / 2};
}

std::uint16_t Low16(std::int32_t edge) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(edge) & 0xFFFF);
}

void ComposeHeading(char (&heading)[HeadingCapacity], const char* prefix, const char* productName) {
    heading[0] = '\0';
    CopyWindows1252(heading, prefix);
    CutToUnits(heading, HeadingUnits - 1);
    std::size_t used = std::strlen(heading);
    std::size_t room = HeadingUnits - 1 - Utf16Length(heading);
    std::size_t length = std::strlen(productName);
    for (std::size_t pos = 0; pos < length;) {
        std::size_t start = pos;
        char32_t c = 0;
        if (!DecodeUtf8(productName, length, pos, c)) pos = start + 1;
        std::size_t units = pos - start == 4 ? 2 : 1;
        if (units > room) break;
        room -= units;
        while (start < pos) heading[used++] = productName[start++];
    }
    heading[used++] = '!';
    heading[used] = '\0';
}
