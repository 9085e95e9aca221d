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

// Whether a caption looks like a tag written wrongly, which the programs would
// take for a shortcut caption: all capitals and ending with "!" ("AUTOSTRAT!",
// "DEINST!!"), a tag's name without its "!" in any case ("DEINST", "exec"), or
// a tag with blanks in it or around it ("EXEC !", "NEIN! "). A tag itself is
// not a caption and never matches.
bool LooksLikeMistypedTag(const char* label);
