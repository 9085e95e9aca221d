#include "common/window_layout.h"

#include <cstring>

std::int32_t ScaleToDpi(std::int32_t designed, std::uint32_t dpi) {
    std::int64_t product = static_cast<std::int64_t>(designed) * dpi;
    std::int64_t half = DesignDpi / 2;
    return static_cast<std::int32_t>(product >= 0 ? (product + half) / DesignDpi : -((-product + half) / DesignDpi));
}

Point WelcomeWindowPosition(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                            std::uint32_t dpi) {
    return {(right - left - ScaleToDpi(512, dpi)) / 2, (bottom - top - ScaleToDpi(360, dpi)) / 2};
}

Point ProgressWindowPosition(std::uint16_t screenWidth, std::uint16_t screenHeight, std::int32_t width,
                             std::int32_t height) {
    return {(static_cast<std::int32_t>(screenWidth) - width) / 2, (static_cast<std::int32_t>(screenHeight) - height) / 2};
}

ControlRect PlaceControl(const ControlRect& designed, bool xFromWidth, bool widthFromWidth, std::int32_t clientWidth,
                         std::uint32_t dpi) {
    std::int32_t x = ScaleToDpi(designed.X, dpi);
    std::int32_t width = ScaleToDpi(designed.Width, dpi);
    return {xFromWidth ? clientWidth + x : x, ScaleToDpi(designed.Y, dpi), widthFromWidth ? clientWidth + width : width,
            ScaleToDpi(designed.Height, dpi)};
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
