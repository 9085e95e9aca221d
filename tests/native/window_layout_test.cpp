#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/command_line.h"
#include "common/window_layout.h"

namespace {

TEST(WindowLayout, WelcomeWindowIsCentredOn512By360) {
    struct Case {
        std::int32_t Left, Top, Right, Bottom;
        std::int32_t X, Y;
    } cases[] = {
        {0, 0, 1024, 768, 256, 204},
        {0, 0, 800, 600, 144, 120},
        {0, 0, 1025, 769, 256, 204},   // truncated
        {0, 0, 500, 300, -6, -30},     // a desktop smaller than the window
        {0, 0, 511, 359, 0, 0},        // -0.5 truncates toward zero
        {-100, -50, 924, 718, 256, 204},
    };
    for (const Case& c : cases) {
        Point p = WelcomeWindowPosition(c.Left, c.Top, c.Right, c.Bottom);
        EXPECT_EQ(p.X, c.X) << c.Right;
        EXPECT_EQ(p.Y, c.Y) << c.Bottom;
    }
}

// Every designed number of the windows' tables, at the common scales: 100,
// 125, 150 and 200 %. Halves round away from zero, as MulDiv rounds them.
TEST(WindowLayout, DesignedNumbersScaleToTheDpiAsMulDivRounds) {
    struct Case {
        std::int32_t Designed;
        std::int32_t At96, At120, At144, At192;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {1, 1, 1, 2, 2},          // 1.25 and 1.5
        {-1, -1, -1, -2, -2},     // -1.5 goes away from zero
        {8, 8, 10, 12, 16},       // TextFont
        {18, 18, 23, 27, 36},     // TitleFont; 22.5 rounds up
        {21, 21, 26, 32, 42},
        {25, 25, 31, 38, 50},
        {49, 49, 61, 74, 98},
        {89, 89, 111, 134, 178},
        {-97, -97, -121, -146, -194},
        {-194, -194, -243, -291, -388},
        {347, 347, 434, 521, 694},
        {503, 503, 629, 755, 1006},
        {520, 520, 650, 780, 1040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Designed);
        EXPECT_EQ(ScaleToDpi(c.Designed, 96), c.At96);
        EXPECT_EQ(ScaleToDpi(c.Designed, 120), c.At120);
        EXPECT_EQ(ScaleToDpi(c.Designed, 144), c.At144);
        EXPECT_EQ(ScaleToDpi(c.Designed, 192), c.At192);
    }
}

// The window's own size and the numbers it is centred on scale together.
TEST(WindowLayout, WelcomeWindowIsCentredOnTheScaled512By360) {
    struct Case {
        std::uint32_t Dpi;
        std::int32_t X, Y;
    } cases[] = {
        {96, 256, 204},
        {120, 192, 159},   // 640 x 450
        {144, 128, 114},   // 768 x 540
        {192, 0, 24},      // 1024 x 720
    };
    for (const Case& c : cases) {
        Point p = WelcomeWindowPosition(0, 0, 1024, 768, c.Dpi);
        EXPECT_EQ(p.X, c.X) << c.Dpi;
        EXPECT_EQ(p.Y, c.Y) << c.Dpi;
    }
}

// Rows of the installer's table: the designed part scales, the part that
// counts from the client width W follows the window as it is at that DPI.
TEST(WindowLayout, ControlsArePlacedFromTheScaledDesignAndTheClientWidth) {
    struct Case {
        const char* Name;
        ControlRect Designed;
        bool XFromWidth, WidthFromWidth;
        std::int32_t ClientWidth;
        std::uint32_t Dpi;
        ControlRect Placed;
    } cases[] = {
        {"destination field at 96", {160, 88, 347, 21}, false, false, 514, 96, {160, 88, 347, 21}},
        {"destination field at 144", {160, 88, 347, 21}, false, false, 774, 144, {240, 132, 521, 32}},
        {"heading at 96", {-1, -1, 1, 49}, false, true, 514, 96, {-1, -1, 515, 49}},
        {"heading at 144", {-1, -1, 1, 49}, false, true, 774, 144, {-2, -2, 776, 74}},
        {"separator at 120", {0, 309, 0, 2}, false, true, 644, 120, {0, 386, 644, 3}},
        {"next button at 96", {-194, 320, 89, 25}, true, false, 514, 96, {320, 320, 89, 25}},
        {"next button at 144", {-194, 320, 89, 25}, true, false, 774, 144, {483, 480, 134, 38}},
        {"cancel button at 192", {-97, 320, 89, 25}, true, false, 1034, 192, {840, 640, 178, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ControlRect placed = PlaceControl(c.Designed, c.XFromWidth, c.WidthFromWidth, c.ClientWidth, c.Dpi);
        EXPECT_EQ(placed.X, c.Placed.X);
        EXPECT_EQ(placed.Y, c.Placed.Y);
        EXPECT_EQ(placed.Width, c.Placed.Width);
        EXPECT_EQ(placed.Height, c.Placed.Height);
    }
}

TEST(WindowLayout, ProgressWindowIsCentredOnItsOwnSize) {
    Point p = ProgressWindowPosition(1024, 768, 520, 360);
    EXPECT_EQ(p.X, 252);
    EXPECT_EQ(p.Y, 204);
    p = ProgressWindowPosition(Low16(70000), Low16(768), 520, 360);  // 70000 keeps 4464
    EXPECT_EQ(p.X, (4464 - 520) / 2);
    p = ProgressWindowPosition(300, 200, 520, 360);
    EXPECT_EQ(p.X, -110);
    EXPECT_EQ(p.Y, -80);
}

TEST(WindowLayout, HeadingJoinsPrefixNameAndExclamationMark) {
    char heading[HeadingCapacity];
    ComposeHeading(heading, "Bem-vindo ao programa de instala\xE7\xE3o de ", "Sample Editor 3");
    // In UTF-8, as the window is given it.
    EXPECT_STREQ(heading, "Bem-vindo ao programa de instala\xC3\xA7\xC3\xA3o de Sample Editor 3!");
    ComposeHeading(heading, "Prefix ", "");
    EXPECT_STREQ(heading, "Prefix !");
}

TEST(WindowLayout, LongProductNameIsCutSoTheHeadingFits) {
    std::string prefix = "Bem-vindo ao programa de instala\xE7\xE3o de ";
    ASSERT_EQ(prefix.size(), 39u);
    for (std::size_t length : {215u, 216u, 255u}) {
        std::string name(length, 'n');
        char heading[HeadingCapacity + 8];
        std::memset(heading, '#', sizeof heading);
        ComposeHeading(*reinterpret_cast<char(*)[HeadingCapacity]>(heading), prefix.c_str(), name.c_str());
        std::string expected = "Bem-vindo ao programa de instala\xC3\xA7\xC3\xA3o de " +
                               std::string(length < 215 ? length : 215, 'n') + "!";
        EXPECT_EQ(std::string(heading), expected) << length;
        EXPECT_EQ(heading[HeadingCapacity], '#') << "written past the buffer";
    }
}

// The heading's limit counts characters as the window counts them (UTF-16
// units), not UTF-8 bytes, and never cuts inside a character.
TEST(WindowLayout, ProductNameIsCutByCharactersNotBytes) {
    const std::string prefix = "Bem-vindo ao programa de instala\xE7\xE3o de ";  // 39 characters
    const std::string utf8Prefix = "Bem-vindo ao programa de instala\xC3\xA7\xC3\xA3o de ";
    struct Case {
        const char* Name;
        std::string Letter;  // one character of the product name, in UTF-8
        std::size_t Units;   // the UTF-16 units it takes
    } cases[] = {
        {"Cyrillic", "\xD0\x96", 1},
        {"Chinese", "\xE5\xBC\xA0", 1},
        {"BeyondTheBasicPlane", "\xF0\x9F\x99\x82", 2},
    };
    for (const Case& c : cases) {
        std::string name;
        for (int i = 0; i < 300; ++i) name += c.Letter;
        char heading[HeadingCapacity];
        ComposeHeading(heading, prefix.c_str(), name.c_str());
        std::string kept;
        for (std::size_t i = 0; i < 215 / c.Units; ++i) kept += c.Letter;
        EXPECT_EQ(std::string(heading), utf8Prefix + kept + "!") << c.Name;
    }
}

TEST(CommandLine, SilentIsTheWholeFirstArgumentCaseSensitive) {
    struct Case {
        const char* Line;
        bool Silent;
    } cases[] = {
        {"setup.exe -silent", true},
        {"setup.exe \"-silent\"", true},
        {"\"C:\\A B\\setup.exe\" -silent other", true},
        {"setup.exe -SILENT", false},
        {"setup.exe /silent", false},
        {"setup.exe -silent2", false},
        {"setup.exe -silen", false},
        {"setup.exe x -silent", false},
        {"setup.exe", false},
        {"-silent", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstArgumentIs(c.Line, "-silent"), c.Silent) << c.Line;
}

}  // namespace
