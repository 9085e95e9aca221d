// Pure rules behind the windows of both programs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/text_encoding.h"

struct Point {
    std::int32_t X;
    std::int32_t Y;
};

// The windows are designed in pixels of a 96-DPI screen. On a screen of
// another DPI every position, size and font height is that number times the
// DPI over 96, rounded to the nearest integer with halves away from zero, as
// Windows' MulDiv rounds; at 96 every number is the designed one.
inline constexpr std::uint32_t DesignDpi = 96;
std::int32_t ScaleToDpi(std::int32_t designed, std::uint32_t dpi);

// The welcome windows are centred on 512 x 360 (scaled to the DPI), not on
// their own size: each coordinate is (desktop extent - 512 or 360) / 2, a
// signed division that truncates toward zero, on the full 32-bit desktop
// rectangle.
Point WelcomeWindowPosition(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                            std::uint32_t dpi = DesignDpi);

// The progress windows are centred on their own size, from the desktop's
// right and bottom edges kept as 16-bit numbers (ScreenWidth, ScreenHeight).
Point ProgressWindowPosition(std::uint16_t screenWidth, std::uint16_t screenHeight, std::int32_t width,
                             std::int32_t height);

// Where a control goes in its parent's client area. A window's table gives
// each control's designed rectangle; an x or a width may count from the
// client width W (x = W + X, width = W + Width), which is read from the
// window as it is, so only the designed part is scaled.
struct ControlRect {
    std::int32_t X;
    std::int32_t Y;
    std::int32_t Width;
    std::int32_t Height;
};
ControlRect PlaceControl(const ControlRect& designed, bool xFromWidth, bool widthFromWidth, std::int32_t clientWidth,
                         std::uint32_t dpi);

// The low 16 bits of a desktop edge, as ScreenWidth and ScreenHeight keep it.
std::uint16_t Low16(std::int32_t edge);

// A heading of at most 255 characters (UTF-16 units), in UTF-8.
inline constexpr std::size_t HeadingUnits = 255;
inline constexpr std::size_t HeadingCapacity = Utf8BytesFor(HeadingUnits) + 1;

// `prefix` (a fixed text, Windows-1252), then the product name (UTF-8), then
// "!", in UTF-8. A product name too long for 255 characters is cut, never
// within a character, so that the "!" still ends the heading.
void ComposeHeading(char (&heading)[HeadingCapacity], const char* prefix, const char* productName);
