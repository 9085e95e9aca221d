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
