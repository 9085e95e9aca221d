// Removes what the installer left: the listed files, the product folder when
// empty, the shortcuts, the group folder when empty, the Uninstall entry.
#pragma once

void RunUninstall();

// Deletes HKLM\...\Uninstall\<FolderName> with all its sub-keys.
void DeleteUninstallEntry();
