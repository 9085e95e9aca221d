// Files and folders below a folder of ours, reached one level at a time
// through handles, so that no junction or symbolic link put in on the way can
// carry a write, a rename or a delete elsewhere.
//
// Each level below the base folder is opened relative to the handle of the
// level above it (NtCreateFile with a root directory), without following a
// reparse point, and refused when it is one; the file at the end is opened
// the same way, and is then written, renamed or deleted through that very
// handle. On Windows nothing can come between the check and the act.
//
// Wine 8.0 follows links on every open and works out a handle's final path
// and its delete from the name it was opened by. So every handle opened here
// on something that was already there must also have its final path inside
// the base folder's: that catches a link that stands still, and narrows a
// race to the moment of the act. A file or folder made just now, relative to
// a folder handle already checked, is in that folder on both.
//
// The folder handles of the last walk serve the next one through the same
// folders, until ReleaseFolderHandles (before a folder is removed by name).
#pragma once

#include <windows.h>

#include <cstddef>

// Whether the system opens files relative to a folder handle (the NT
// family). Elsewhere (the Windows 95 family, where no folder has an access
// list) file_ops.h acts by name after its path checks; callers use that.
bool CanWalkByHandle();

enum class Disposition { Existing, New, ExistingOrNew };

struct WalkedFile {
    HANDLE Handle = INVALID_HANDLE_VALUE;
    HANDLE Folder = nullptr;  // the level above, valid until the next walk
    const wchar_t* Name = nullptr;  // the last component, within the path given
    DWORD Attributes = 0;
    DWORD Links = 0;
    bool Made = false;  // made just now

    WalkedFile() = default;
    WalkedFile(const WalkedFile&) = delete;
    WalkedFile& operator=(const WalkedFile&) = delete;
    ~WalkedFile() {
        if (Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
    }
};

// Opens `path`, whose first `baseLength` characters name a folder of ours
// with its trailing backslash, for `access`: a folder when `folder`, else a
// file. With `makeFolders`, missing folder levels on the way are made, each
// noted; `security` (may be null) is given to each, and to the last level
// when it is a folder made (a file made inherits from its folder). False on
// failure, with the reason in GetLastError: ERROR_CANT_ACCESS_FILE for a link
// on the way or at the end, or a final path outside the base folder's;
// ERROR_CALL_NOT_IMPLEMENTED where CanWalkByHandle() is false.
bool OpenByHandle(const wchar_t* path, std::size_t baseLength, DWORD access, Disposition how, bool folder,
                  WalkedFile& file, bool makeFolders = false, SECURITY_ATTRIBUTES* security = nullptr);
// The same for a path in UTF-8, `baseLength` counted in its bytes.
bool OpenByHandle(const char* path, std::size_t baseLength, DWORD access, Disposition how, bool folder,
                  WalkedFile& file, bool makeFolders = false, SECURITY_ATTRIBUTES* security = nullptr);

// Deletes the file or empty folder the handle was opened on by the last
// walk (with DELETE access), once the handle is closed; 0 or the system's
// error. With the delete pending, the handle's final path must still lie
// inside the walk's base folder, else the delete is withdrawn
// (ERROR_CANT_ACCESS_FILE): where a delete goes by name (Wine), that
// narrows a swap's window to the close.
DWORD DeleteByHandle(HANDLE file);
// Sets the attributes of the file the handle was opened on (with
// FILE_WRITE_ATTRIBUTES); 0 or the system's error.
DWORD SetAttributesByHandle(HANDLE file, DWORD attributes);
// Renames the file the handle was opened on (with DELETE access) to `name`
// in the folder `folder` is a handle of; an existing file of that name is
// replaced only with `replace`. 0 or the system's error.
DWORD RenameByHandle(HANDLE file, HANDLE folder, const wchar_t* name, bool replace);

// Removes the empty folder `path` below the base folder, reached as
// OpenByHandle reaches it, through its own handle, then lets go of the
// walk's folder handles: the folder goes when its last handle closes, and its
// parent can follow. 0 or the system's error (ERROR_DIR_NOT_EMPTY,
// ERROR_CANT_ACCESS_FILE, ERROR_CALL_NOT_IMPLEMENTED...).
DWORD RemoveFolderByHandle(const wchar_t* path, std::size_t baseLength);
DWORD RemoveFolderByHandle(const char* path, std::size_t baseLength);

// Asks for the file an open handle (with DELETE access) was opened on to be
// deleted when the handle closes, without a walk: for a file of the kit's
// own, opened by its full name in a folder only the kit writes. 0 or the
// system's error; ERROR_CALL_NOT_IMPLEMENTED where CanWalkByHandle() is false.
DWORD DeleteOnClose(HANDLE file);

// Deletes the file a handle kept open since it was checked (with DELETE
// access) was opened on, once the handle is closed, when it is still at
// `path`: the delete is asked for, the handle's final path looked at, and
// the delete withdrawn when it is elsewhere (ERROR_CANT_ACCESS_FILE). No
// walk: for a file the run itself renamed to a name of its own.
DWORD DeleteKeptAt(HANDLE file, const wchar_t* path);

// Whether the handle's final path is `path` (letter case aside): false when
// a link made the open reach another file. True where the system cannot tell.
bool HandleIsAt(HANDLE file, const wchar_t* path);

// The same, keeping the handles of the folders on the way for the next
// removal. A walk opens only the folders above the one it reaches, and
// closes those of the last walk that are not above it: so a folder kept
// open is never the one removed, and the folder whose handle a later
// removal needs closed is closed by that removal's own walk. Removing
// folders in an order where each comes after everything below it and
// before anything beside it (OrderForOneWalk in common/removal.h), each is
// reached from the last one's parent, not from the base again. The caller
// calls ReleaseFolderHandles at the end.
DWORD RemoveFolderInWalk(const char* path, std::size_t baseLength);

// Closes the folder handles kept from the last walk.
void ReleaseFolderHandles();
