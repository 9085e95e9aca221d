#include "common/transcript_format.h"

#include "common/exit_codes.h"

namespace {

char* PutNumber(char* out, unsigned value, unsigned digits, unsigned largest) {
    if (value > largest) value = largest;
    for (unsigned i = digits; i > 0; --i) {
        out[i - 1] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

}  // namespace

void FormatTimestamp(const ClockTime& time, char (&text)[TimestampCapacity]) {
    char* p = PutNumber(text, time.Year, 4, 9999);
    *p++ = '-';
    p = PutNumber(p, time.Month < 1 ? 1 : time.Month, 2, 12);
    *p++ = '-';
    p = PutNumber(p, time.Day < 1 ? 1 : time.Day, 2, 31);
    *p++ = 'T';
    p = PutNumber(p, time.Hour, 2, 23);
    *p++ = ':';
    p = PutNumber(p, time.Minute, 2, 59);
    *p++ = ':';
    // A leap second is the 60th.
    p = PutNumber(p, time.Second, 2, 60);
    *p++ = '.';
    p = PutNumber(p, time.Milliseconds, 3, 999);
    *p++ = 'Z';
    *p = '\0';
}

const char* ExitCodeMeaning(unsigned code) {
    switch (code) {
    case ExitSuccess:
        return "success";
    case ExitNothingDone:
        return "nothing was done";
    case ExitDoneWithFailures:
        return "done, with failures";
    case ExitFileInUse:
        return "nothing was done: a file is in use";
    case ExitDiskFull:
        return "nothing was done: no room on the disk";
    case ExitOtherProduct:
        return "nothing was done: another program's entry or uninstaller";
    case ExitJournalRefused:
        return "nothing was done: an interrupted run's journal was refused";
    case ExitRestartNeeded:
        return "success: a restart finishes the run";
    default:
        return "unknown";
    }
}
