// Which new product folders need a protected access list of their own.
//
// A folder made under Program Files, the Windows folder or a user's profile
// inherits the access list the system gave that location, which keeps
// ordinary users from writing there. A folder made anywhere else (C:\Apps,
// D:\Tools) inherits write access for every user from the drive's root, and
// an ordinary user could then replace the product's files while an elevated
// installer or uninstaller works on them, or before the next administrator
// starts the installed program.
#pragma once

#include <cstddef>

// Whether `folder` lies strictly below one of `protectedFolders` (absolute
// paths such as "C:\Program Files"; an empty one, or a drive's root, is
// skipped). Backslash and slash both separate; letters compare without case
// (ASCII and the Windows-1252 letters). Only a plain path counts as below: a
// part that is empty, made of dots and blanks ("..", "."), ends with a dot or a
// blank, or holds a colon, answers false, since Windows would not take the
// path as it is written. False is the careful answer: such a folder gets the
// protected access list.
bool IsBelowProtectedFolder(const char* folder, const char* const* protectedFolders, std::size_t count);
