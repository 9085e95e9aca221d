// What the install may overwrite of what is already on the machine: its own
// entry in the list of installed programs, and its uninstaller's file in the
// Windows folder, each only when it is this kit's and not another program's.
#pragma once

// Before anything is written: refuses the install, with a message and the
// silent run's exit code, when the entry or the uninstaller's file the log
// names belongs to another program. Returns only when the install may go on.
void RefuseWhatBelongsToOthers();

// Refuses the install, with a message and exit code 1 in a silent run, when
// the other kind of installation of this product exists for this user: for
// a per-user install, the machine's entry of the product; for a machine-wide
// one, the user's own (common/install_scope.h RefusedBesideOtherKind). Both
// would make the same shortcuts in the same places. Returns only when the
// install may go on.
void RefuseBesideTheOtherKind();

// The product's entry as it was before the install; read by
// RefuseWhatBelongsToOthers.
struct EntryFacts;
const EntryFacts& EntryBeforeInstall();

// Whether a file is one of this kit's uninstallers: it carries their mark
// among its resources (read as data; nothing of it runs).
bool IsKitUninstaller(const char* file);
