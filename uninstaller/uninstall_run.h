// Removes what the installer left: the listed files, the product folder when
// empty, the shortcuts, the group folder when empty, the Uninstall entry.
#pragma once

void RunUninstall();

// The same removal without a window or a box; the number of listed files
// that could not be deleted.
unsigned RunSilentUninstall();

// Deletes HKLM\...\Uninstall\<FolderName> with all its sub-keys.
void DeleteUninstallEntry();
