// Removes what the installer left: the listed files, the folders they lay in
// and the product folder when empty, the product's own shortcuts, the group
// folder when empty, the Uninstall entry when it is this installation's, and
// the uninstaller's own file once the program has ended.
#pragma once

void RunUninstall();

// The same removal without a window or a box; the number of listed files
// that could not be deleted.
unsigned RunSilentUninstall();

// The installer's own test for a machine-wide install: full access to the
// machine's CurrentVersion key.
bool HasMachineRights();
