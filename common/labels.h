// What a label of Install.log means: one of the five tags, compared whole and
// case-sensitively, or else (the empty label included) a shortcut caption.
#pragma once

enum class LabelKind {
    Caption,
    Deinst,          // the uninstaller program
    Exec,            // opened at the end of the installation
    Autostart,
    Nein,
    NeinIfNotExist,
};

LabelKind ClassifyLabel(const char* label);

// The label's own tag text, or "caption".
const char* LabelKindName(LabelKind kind);
