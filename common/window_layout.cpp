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
    std::size_t used = 0;
    auto append = [&](const char* text, std::size_t limit) {
        for (std::size_t i = 0; text[i] != '\0' && used < limit; ++i) heading[used++] = text[i];
    };
    append(prefix, HeadingCapacity - 2);
    append(productName, HeadingCapacity - 2);
    heading[used++] = '!';
    heading[used] = '\0';
}
