#include "common/uninstall_entry.h"

#include "common/texts.h"

bool ComposeUninstallKey(char (&key)[UninstallKeyCapacity], const char* folderName) {
    return CopyText(key, texts::UninstallKeyPrefix) && AppendText(key, folderName);
}

bool ComposeUninstallString(char (&value)[UninstallStringCapacity], const char* windowsDir,
                            const char* uninstallerFileName, const char* targetDir) {
    return CopyText(value, "\"") && AppendText(value, windowsDir) &&
           AppendText(value, uninstallerFileName) && AppendText(value, "\" \"") &&
           AppendText(value, targetDir) && AppendText(value, "\"");
}

bool ComposeQuietUninstallString(char (&value)[UninstallStringCapacity], const char* windowsDir,
                                 const char* uninstallerFileName, const char* targetDir) {
    return ComposeUninstallString(value, windowsDir, uninstallerFileName, targetDir) && AppendText(value, " ") &&
           AppendText(value, texts::SilentArgument);
}
