#include "common/journal.h"

#include <cstring>

namespace {

struct KindName {
    JournalKind Kind;
    const char* Name;
    bool TwoParts;
};

constexpr KindName Kinds[] = {
    {JournalKind::Folder, "folder", false}, {JournalKind::New, "new", false},
    {JournalKind::Aside, "aside", true},    {JournalKind::Entry, "entry", true},
    {JournalKind::Text, "text", true},      {JournalKind::Number, "number", true},
    {JournalKind::NoEntry, "noentry", true},
};

const KindName* Find(JournalKind kind) {
    for (const KindName& k : Kinds) {
        if (k.Kind == kind) return &k;
    }
    return nullptr;
}

bool HasLineEnd(const char* text) {
    return std::strpbrk(text, "\r\n") != nullptr;
}

}  // namespace

bool KeepsWhatWasThere(JournalKind kind) {
    return kind == JournalKind::Aside || kind == JournalKind::Entry || kind == JournalKind::Text ||
           kind == JournalKind::Number;
}

bool ComposeJournalLine(const JournalRecord& record, char* line, std::size_t capacity) {
    const KindName* kind = Find(record.Kind);
    const char* second = record.Second != nullptr ? record.Second : "";
    if (kind == nullptr || record.First == nullptr || record.First[0] == '\0' || HasLineEnd(record.First) ||
        HasLineEnd(second) || std::strchr(record.First, '|') != nullptr) {
        return false;
    }
    if (kind->TwoParts == (second[0] == '\0') && record.Kind != JournalKind::Text) return false;
    std::size_t needed = std::strlen(kind->Name) + 1 + std::strlen(record.First) +
                         (kind->TwoParts ? 1 + std::strlen(second) : 0);
    if (needed >= capacity) return false;
    std::strcpy(line, kind->Name);
    std::strcat(line, " ");
    std::strcat(line, record.First);
    if (kind->TwoParts) {
        std::strcat(line, "|");
        std::strcat(line, second);
    }
    return true;
}

bool ParseJournalLine(char* line, JournalRecord& record) {
    char* blank = std::strchr(line, ' ');
    if (blank == nullptr) return false;
    *blank = '\0';
    const KindName* kind = nullptr;
    for (const KindName& k : Kinds) {
        if (std::strcmp(line, k.Name) == 0) kind = &k;
    }
    if (kind == nullptr) return false;
    char* first = blank + 1;
    record.Kind = kind->Kind;
    record.First = first;
    record.Second = "";
    if (kind->TwoParts) {
        char* bar = std::strchr(first, '|');
        if (bar == nullptr) return false;
        *bar = '\0';
        record.Second = bar + 1;
        // A text value may be empty; every other second part names something.
        if (record.Second[0] == '\0' && kind->Kind != JournalKind::Text) return false;
    } else if (std::strchr(first, '|') != nullptr) {
        return false;
    }
    return first[0] != '\0';
}
