#include "common/labels.h"

#include <cstring>

#include "common/texts.h"

namespace {

struct Tag {
    const char* Text;
    LabelKind Kind;
};

constexpr Tag Tags[] = {
    {texts::TagDeinst, LabelKind::Deinst},
    {texts::TagExec, LabelKind::Exec},
    {texts::TagAutostart, LabelKind::Autostart},
    {texts::TagNein, LabelKind::Nein},
    {texts::TagNeinIfNotExist, LabelKind::NeinIfNotExist},
};

}  // namespace

LabelKind ClassifyLabel(const char* label) {
    for (const Tag& tag : Tags) {
        if (std::strcmp(label, tag.Text) == 0) return tag.Kind;
    }
    return LabelKind::Caption;
}

const char* LabelKindName(LabelKind kind) {
    for (const Tag& tag : Tags) {
        if (tag.Kind == kind) return tag.Text;
    }
    return "caption";
}

namespace {

bool IsLowerLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) || c == 0x9A || c == 0x9C || c == 0x9E;
}

bool IsUpperLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x8A || c == 0x8C || c == 0x8E ||
           c == 0x9F;
}

// Whether the label, its blanks left out and its ASCII letters upper-cased,
// is the tag or the tag without its final "!".
bool SameAsTagName(const char* label, const char* tag) {
    std::size_t t = 0;
    for (const char* p = label; *p != '\0'; ++p) {
        if (*p == ' ' || *p == '\t') continue;
        char c = *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
        if (tag[t] == '\0' || c != tag[t]) return false;
        ++t;
    }
    // The whole tag, or all of it but its final "!".
    return tag[t] == '\0' || (tag[t] == '!' && tag[t + 1] == '\0');
}

}  // namespace

bool LooksLikeMistypedTag(const char* label) {
    if (ClassifyLabel(label) != LabelKind::Caption) return false;
    for (const Tag& tag : Tags) {
        if (SameAsTagName(label, tag.Text)) return true;
    }
    std::size_t length = std::strlen(label);
    if (length == 0 || label[length - 1] != '!') return false;
    bool hasLetter = false;
    for (const char* p = label; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (IsLowerLetter(c)) return false;
        if (IsUpperLetter(c)) hasLetter = true;
    }
    return hasLetter;
}
