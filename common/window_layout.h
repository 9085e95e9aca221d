// Pure rules behind the windows of both programs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/text_encoding.h"

struct Point {
    std::int32_t X;
    std::int32_t Y;
};

// The welcome windows are centred on 512 x 360, not on their own size: each
// coordinate is (desktop extent - 512 or 360) / 2, a signed division that
// truncates toward zero, on the full 32-bit desktop rectangle.
Point WelcomeWindowPosition(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

// The progress windows are centred on their own size, from the desktop's
// right and bottom edges kept as 16-bit numbers (ScreenWidth, ScreenHeight).
Point ProgressWindowPosition(std::uint16_t screenWidth, std::uint16_t screenHeight, std::int32_t width,
                             std::int32_t height);

// The low 16 bits of a desktop edge, as ScreenWidth and ScreenHeight keep it.
std::uint16_t Low16(std::int32_t edge);

// A heading of at most 255 characters (UTF-16 units), in UTF-8.
inline constexpr std::size_t HeadingUnits = 255;
inline constexpr std::size_t HeadingCapacity = Utf8BytesFor(HeadingUnits) + 1;

// `prefix` (a fixed text, Windows-1252), then the product name (UTF-8), then
// "!", in UTF-8. A product name too long for 255 characters is cut, never
// within a character, so that the "!" still ends the heading.
void ComposeHeading(char (&heading)[HeadingCapacity], const char* prefix, const char* productName);
