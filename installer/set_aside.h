// The one way the install sets aside what it replaces, files and shortcuts
// alike: renamed beside itself under the plan's aside name
// (ComposeAsideName in common/install_plan.h, the name its journal record
// holds), never written through, so that a hard link to a file elsewhere is
// left as it is and a failed run can put the old one back.
#pragma once

#include <cstddef>

// Renames `path`, whose first `insideFrom` characters name a folder of ours
// with its trailing backslash, to the last component of `asideName`, in the
// folder the path lies in. Where the system allows, it is reached level by
// level through handles and renamed through the handle of the very file, so
// that no link swapped in on the way can make it another file; elsewhere by
// name, after the path's checks. Nothing there, a folder in the file's place
// or a link on the way is left for the copy or the shortcut to meet. Every
// rename tried is noted: "set aside: <path>", or "not set aside: <path>:
// <why>".
// With `folder`, what is set aside is a folder, renamed whole with what it
// holds (where the new version has a file of its name).
void SetAside(const wchar_t* path, std::size_t insideFrom, const char* asideName, bool folder = false);
// The same for a path in UTF-8 (a product file), whose first
// `insideFrom` bytes name the folder, and `asideName` its whole aside path:
// the handle of a file set aside is kept for the commit
// (KeepAsideHandle in common/win/journal_win.h).
void SetAside(const char* path, std::size_t insideFrom, const char* asideName, bool folder = false);
