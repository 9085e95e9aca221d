// The Start menu's group and the desktop as this run finds them, and the
// plan's shortcuts made there: each checked again as it is made (a folder on
// its way that is a link, a shortcut of that name that is another program's
// or the user's), the product's own set aside first, each noted, and the
// shell told.
#pragma once

#include <windows.h>

#include "common/install_plan.h"
#include "common/install_scope.h"

// Whose Start menu and desktop the shortcuts go to (common/install_scope.h):
// the all-users ones for a machine-wide install run as the local system
// account or with "-allusers", where the system has them; noted in the
// transcript. Call before FindGroupFolder.
void DecideShortcutScope();
// The scope DecideShortcutScope will take, worked out without a transcript
// line (for the checks made before the run starts).
ShortcutScope ScopeThisRunTakes();
ShortcutScope ShortcutsScope();

// The group: the "Programs" folder, the log's group, a backslash. When the
// "Programs" folder is unknown it stays empty and no group shortcut is made:
// a relative path would put them in the current folder, often the read-only
// distribution medium.
void FindGroupFolder();

// The desktop folder, asked of the shell only when `wanted` (a run that makes
// desktop shortcuts, or removes an earlier installation's).
void FindDesktopFolder(bool wanted);

// Each with its trailing backslash; empty when unknown.
const wchar_t* ProgramsFolder();
const wchar_t* DesktopFolder();

// Moment 3 of the plan (common/install_plan.h), asked of the shell's folders
// as they are now; its records join the journal.
void PlanAndJournalShortcuts(ShortcutPlan& plan, bool desktopShortcuts, const char* asideSuffix);

// Makes the group folder in the "Programs" folder itself, never in a folder
// a link there leads to.
void CreateGroupFolder();
bool GroupFolderMadeNow();

// Makes the plan's shortcuts, each pointing into the product folder with it
// as the working folder; `asideSuffix` names what is set aside.
void MakeShortcuts(const ShortcutPlan& plan, const char* asideSuffix);

// How many shortcuts MakeShortcuts made in the group, or on the desktop.
unsigned ShortcutsMade(LinkFolder folder);
