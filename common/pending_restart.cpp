/*
 * Decides what becomes of things a run could not delete, and words the result as an exit code and
 * a message. The functions share no state: the caller passes the waiting paths as an array of
 * texts, which the folder check matches against a listing and the message prints.
 */
#include "common/pending_restart.h"

#include "common/exit_codes.h"
#include "common/names.h"
#include "common/paths.h"
#include "common/text_encoding.h"
#include "common/texts.h"

bool WaitsForRestart(DeleteFailure failure, bool isFolder) {
    if (isFolder) return false;
    return failure == DeleteFailure::SharingViolation || failure == DeleteFailure::AccessDenied;
}

unsigned ExitCodeWithRestart(unsigned code, bool silent, bool somethingWaits) {
    if (!silent || !somethingWaits || code != ExitSuccess) return code;
    return ExitRestartNeeded;
}

namespace {

// Whether `folder` + `name` is the path `waiting`, letter case aside; the
// folder with or without its trailing backslash.
bool IsBelowAs(const char* folder, const char* name, const char* waiting) {
    // For "C:\App\" the length drops from 7 to 6, so waiting[6] must be the backslash;
    // "C:\Apple\x" has 'l' there and fails.
    std::size_t length = TextLength(folder);
    if (length > 0 && folder[length - 1] == '\\') --length;
    // The length test comes first, so that waiting[length] lies within the text. The whole rest
    // must equal the name: a path deeper in a subfolder does not match the subfolder's name.
    return TextLength(waiting) > length && SamePrefix(waiting, folder, length) && waiting[length] == '\\' &&
           SameName(waiting + length + 1, name);
}

bool IsDots(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

bool HoldsOnlyWhatWaits(const char* folder, const char* const* names, std::size_t count, const char* const* waiting,
                        std::size_t waitingCount) {
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (IsDots(names[i])) continue;
        bool waits = false;
        for (std::size_t k = 0; k < waitingCount && !waits; ++k) waits = IsBelowAs(folder, names[i], waiting[k]);
        if (!waits) return false;
        any = true;
    }
    return any;
}

void AppendWaitingFiles(char* text, std::size_t capacity, const char* const* waiting, std::size_t count) {
    if (count == 0) return;
    AppendText(text, capacity, "\r\n\r\n");
    AppendWindows1252(text, capacity, count == 1 ? texts::RestartWaitsOne : texts::RestartWaitsMany);
    // Room kept for a last line that says there are more.
    const std::size_t more = 2 + TextLength(texts::CopyEllipsis);
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t used = TextLength(text);
        bool last = k + 1 == count;
        // With capacity 100 and 60 characters used, a last path of 37 fits (60 + 2 + 37 = 99, then
        // the zero); one of 38 does not.
        if (used + 2 + TextLength(waiting[k]) + (last ? 0 : more) >= capacity) {
            AppendText(text, capacity, "\r\n");
            AppendWindows1252(text, capacity, texts::CopyEllipsis);
            return;
        }
        AppendText(text, capacity, "\r\n");
        AppendText(text, capacity, waiting[k]);
    }
}
