// An install over what is there already: the earlier installations it
// replaces, and, once the new version is in place, the removal of what the
// old one had and the new one has not.
#pragma once

#include <cstddef>

// Reads what an earlier installation left: the log in the destination, and,
// when the product's entry names another folder of this kit's, the log there.
void FindOldInstallations();

// The folder of the earlier installation of this product that this run
// replaces in another folder (with its trailing backslash); empty when none.
// Its shortcuts are the product's own: made again, into the new folder.
const char* ReplacedInstallationFolder();

// Whether an earlier installation found here can have desktop shortcuts
// (common/removal.h): only then does the run look the desktop folder up for
// their removal.
bool OldInstallationsListDesktopShortcuts();

// Remembers a shortcut this run made, so that the old installation's
// shortcut of the same name stays.
void MadeShortcut(const wchar_t* link);

// Once the install is planned: where it sets a folder of the old version
// aside whole (the new version has a file of its name), the old files that
// folder holds are looked for below its aside name by the removals.
struct InstallPlan;
void FollowFoldersSetAside(const InstallPlan& plan);

// Before the commit: journals what RemoveOldInstallations will remove of an
// earlier version in this product folder (not that of an installation in
// another folder), so that a run killed while it removes is finished by the
// next run. Call after the shortcuts are made.
void JournalOldVersionRemovals(const wchar_t* programsFolder, const wchar_t* desktopFolder);

// After a run that ended well: removes the files the old log listed and the
// new one does not, the folders this empties, the old shortcuts this run did
// not make again and the old group when empty; and an installation of the
// same product in another folder, as its own uninstall would.
void RemoveOldInstallations(const wchar_t* programsFolder, const wchar_t* desktopFolder);

// The first file that RemoveOldInstallations will remove which a running
// program holds (a file the new version no longer lists, a file of the
// installation replaced in another folder), or that the install sets aside
// because the new version has a folder of its name; null when none is.
// Asked before anything changes, as the files the install replaces are.
const char* FileToRemoveInUse();
