#include "common/transcript_format.h"

#include <gtest/gtest.h>

#include <string>

#include "common/exit_codes.h"

namespace {

std::string Timestamp(const ClockTime& time) {
    char text[TimestampCapacity];
    FormatTimestamp(time, text);
    return text;
}

TEST(TranscriptFormat, TimestampsAreIso8601InUtcToTheMillisecond) {
    struct Case {
        ClockTime Time;
        const char* Text;
    } cases[] = {
        {{2026, 12, 17, 20, 31, 5, 123}, "2026-12-17T20:31:05.123Z"},
        {{1999, 1, 2, 3, 4, 5, 6}, "1999-01-02T03:04:05.006Z"},
        {{2024, 2, 29, 23, 59, 59, 999}, "2024-02-29T23:59:59.999Z"},
        {{2016, 12, 31, 23, 59, 60, 0}, "2016-12-31T23:59:60.000Z"},  // a leap second
        // Out of range: clamped, never a longer or shorter text.
        {{123456, 13, 0, 24, 60, 61, 1000}, "9999-12-01T23:59:60.999Z"},
        {{0, 0, 32, 0, 0, 0, 0}, "0000-01-31T00:00:00.000Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Timestamp(c.Time), c.Text);
    }
}

TEST(TranscriptFormat, EveryExitCodeHasItsMeaning) {
    struct Case {
        unsigned Code;
        const char* Meaning;
    } cases[] = {
        {ExitSuccess, "success"},
        {ExitNothingDone, "nothing was done"},
        {ExitDoneWithFailures, "done, with failures"},
        {ExitFileInUse, "nothing was done: a file is in use"},
        {ExitDiskFull, "nothing was done: no room on the disk"},
        {ExitOtherProduct, "nothing was done: another program's entry or uninstaller"},
        {ExitJournalRefused, "nothing was done: an interrupted run's journal was refused"},
        {ExitRestartNeeded, "success: a restart finishes the run"},
        {3010, "success: a restart finishes the run"},
        {7, "unknown"},
        {259, "unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ExitCodeMeaning(c.Code), c.Meaning) << c.Code;
    }
}

TEST(TranscriptFormat, HeaderValuesReadBackAsOneField) {
    char single[] = "Quorvel \"Pro\"\tEdition\r\n";
    MakeHeaderValue(single);
    EXPECT_STREQ(single, "Quorvel 'Pro' Edition  ");
    wchar_t wide[] = L"\x0418\x0432\x0430\x043D \"x\"\n";
    MakeHeaderValue(wide);
    EXPECT_STREQ(wide, L"\x0418\x0432\x0430\x043D 'x' ");
    char accented[] = "Jo\xE3o";  // Windows-1252 bytes above 0x7F stay as they are
    MakeHeaderValue(accented);
    EXPECT_STREQ(accented, "Jo\xE3o");
}

}  // namespace
