// What a run leaves for the next restart. A file that a running program keeps
// (it runs from it, maps it or holds it open) cannot be deleted now; the
// system deletes it when it starts again, and the folders it kept after it.
// A silent run that leaves anything for then ends with ExitRestartNeeded,
// and its transcript names each thing that waits.
//
// On the Windows NT family such deletions are pairs in the registry value
// PendingFileRenameOperations (REG_MULTI_SZ under HKEY_LOCAL_MACHINE
// SYSTEM\CurrentControlSet\Control\Session Manager): a source, "\??\" and the
// full path, then a target, empty for a deletion, each text ending with a
// zero, the list ending with one more. Pending-restart checks read that
// value, so a pair the run made for something that has gone by itself (the
// uninstaller's temporary copy and its folder) is taken out again.
//
// The decisions live here; common/win/pending_restart_win.h carries them out.
#pragma once

#include <cstddef>

// Why the deletion of a file the run would remove failed, as the Windows
// side tells it.
enum class DeleteFailure {
    SharingViolation,  // a running program holds it without sharing its deletion (or a lock)
    AccessDenied,      // the system refuses: a running program runs from it or maps it, or no rights
    LinkOutside,       // a junction or symbolic link on its way leads outside the folder
    Other,             // anything else: a name a folder has taken, a path too long...
};

// Whether a file whose deletion failed so is given to the system to delete
// at the next restart. Only a file that a running program keeps: a folder
// that has taken a listed file's name holds what is not the product's, and
// what a link leads to is never the product's.
bool WaitsForRestart(DeleteFailure failure, bool isFolder);

// A silent run's exit code, given the code its run decided on and whether
// something waits for the next restart: a run that did all it could and
// leaves something for the restart ends with ExitRestartNeeded. Any other
// outcome stands: a failure a restart does not mend says more. An
// interactive run's code is never changed (its message told).
unsigned ExitCodeWithRestart(unsigned code, bool silent, bool somethingWaits);

// Whether a folder that could not be removed is kept only for what waits:
// every name it holds (`names`, `count` of them, each as a search gives it)
// is, below `folder` (with or without its trailing backslash), one of the
// paths `waiting` names. Then the folder waits for the restart too; else it
// holds what is not the run's to remove. An empty listing tells nothing:
// not only for what waits.
bool HoldsOnlyWhatWaits(const char* folder, const char* const* names, std::size_t count, const char* const* waiting,
                        std::size_t waitingCount);

// The source text of a deletion at restart for `path`: "\??\" and the path.
// False when it does not fit `capacity` characters with its zero.
template <typename Char> bool PendingSourceOf(const Char* path, Char* source, std::size_t capacity) {
    const char prefix[] = "\\??\\";
    std::size_t at = 0;
    for (const char* p = prefix; *p != '\0'; ++p) {
        if (at + 1 >= capacity) return false;
        source[at++] = static_cast<Char>(*p);
    }
    for (; *path != 0; ++path) {
        if (at + 1 >= capacity) return false;
        source[at++] = *path;
    }
    source[at] = 0;
    return true;
}

// Takes out of the value's `data` (`length` characters, as read) every pair
// whose source is exactly one of the `sources` (each "\??\" and a path, as
// PendingSourceOf makes it) and whose target is empty: a deletion this run
// asked for. Everything else stays exactly as it was, in its order: other
// programs' pairs, a rename with one of those sources, whatever follows the
// list's end, and a value that is not a well-formed list at all past the
// first pair that is not. Returns the new length; data is changed in place.
template <typename Char>
std::size_t WithoutPendingDeletions(Char* data, std::size_t length, const Char* const* sources, std::size_t count) {
    auto endOf = [&](std::size_t from) {  // the index of the zero that ends the text at `from`; length if none
        while (from < length && data[from] != 0) ++from;
        return from;
    };
    auto isOneOf = [&](std::size_t from, std::size_t end) {
        for (std::size_t k = 0; k < count; ++k) {
            const Char* source = sources[k];
            std::size_t i = from;
            while (i < end && *source != 0 && data[i] == *source) {
                ++i;
                ++source;
            }
            if (i == end && *source == 0) return true;
        }
        return false;
    };
    std::size_t at = 0;
    while (at < length && data[at] != 0) {
        std::size_t sourceEnd = endOf(at);
        if (sourceEnd >= length) break;  // a source without its zero: not a pair
        std::size_t target = sourceEnd + 1;
        if (target >= length) break;  // no target at all
        std::size_t targetEnd = endOf(target);
        if (targetEnd >= length) break;
        std::size_t next = targetEnd + 1;
        if (targetEnd == target && isOneOf(at, sourceEnd)) {
            for (std::size_t i = next; i < length; ++i) data[at + i - next] = data[i];
            length -= next - at;
            continue;
        }
        at = next;
    }
    return length;
}

// Whether a value's data holds no pair any more: nothing but zeros. Such a
// value is deleted rather than left empty.
template <typename Char> bool HoldsNoPair(const Char* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (data[i] != 0) return false;
    }
    return true;
}

// The completion message's part for what waits: none when nothing does;
// else, after an empty line, the sentence for one file or for several, and
// each path on a line of its own, as many as fit `capacity` with the text
// already in `text` (the rest stand for "..."). Appended to `text`.
void AppendWaitingFiles(char* text, std::size_t capacity, const char* const* waiting, std::size_t count);
