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
    std::size_t used = 0;
    auto append = [&](const char* text, std::size_t limit) {
        for (std::size_t i = 0; text[i] != '\0' && used < limit; ++i) heading[used++] = text[i];
    };
    append(prefix, HeadingCapacity - 2);
    append(productName, HeadingCapacity - 2);
    heading[used++] = '!';
    heading[used] = '\0';
}
