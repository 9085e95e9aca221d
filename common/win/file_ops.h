// Every file operation both programs make, one function (or one small type)
// each, that picks the system's calls inside, as 7-Zip's NWindows::NFile
// functions do: the callers name a path and get one result, and never ask
// which Windows family they run on.
//
// Names come in UTF-8 (the programs' text, common/text_encoding.h) or in
// UTF-16. The NT family: names in UTF-16, and below a folder of ours every
// open goes one level at a time relative to the folder's handle
// (by_handle.h).
//
// The Windows 95 family implements the UTF-16 file and string calls only as
// stubs that fail, and opens nothing relative to a folder. There each
// operation takes its name in the ANSI code page, converted exactly or not at
// all (a name the code page cannot spell fails with
// ERROR_NO_UNICODE_TRANSLATION, never reaches a similar name), and acts by
// name, after the path checks of file_identity.h; that family has no
// junctions, symbolic links, hard links or access lists to defend against.
//
// The UTF-16 calls are looked up at run time, on the NT family only: the
// programs import none of them, so that what they import is what Windows 95
// exports (tools/check-pe.sh holds them to that list, and a UTF-16 call made
// anywhere else would show there as an import).
#pragma once

#include <windows.h>

#include <cstddef>

#include "common/win/by_handle.h"
#include "common/win/wide_text.h"

// Whether the system's UTF-16 file calls work: the NT family. A test build
// linked with the object of windows95_paths.cpp answers false, so that a
// Wine suite runs every path of the Windows 95 family.
bool HasUnicodeFiles();

// By name: a path in UTF-16 or UTF-8, given to the system in UTF-16 or in
// the ANSI code page. Each sets the system's error as the call it makes does.
DWORD AttributesOf(const wchar_t* path);  // INVALID_FILE_ATTRIBUTES when there is nothing
DWORD AttributesOf(const char* path);
bool SetAttributesByName(const char* path, DWORD attributes);
bool DeleteByName(const wchar_t* path);
bool DeleteByName(const char* path);
bool RemoveFolderByName(const wchar_t* path);
bool RemoveFolderByName(const char* path);
// The Windows 95 family keeps no access list: `security` is not given there.
bool MakeFolderByName(const wchar_t* path, SECURITY_ATTRIBUTES* security);
bool MakeFolderByName(const char* path, SECURITY_ATTRIBUTES* security);
// Gives `from` the name `to`, replacing a file of that name with `replace`.
bool MoveByName(const wchar_t* from, const wchar_t* to, bool replace);
bool MoveByName(const char* from, const char* to, bool replace);
// CopyFile.
bool CopyByName(const char* from, const char* to, bool failIfThere);
// CreateFile. The Windows 95 family takes neither DELETE access, nor
// FILE_SHARE_DELETE, nor FILE_FLAG_OPEN_REPARSE_POINT: they are left out there.
HANDLE OpenByName(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
HANDLE OpenByName(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
// Asks for the file to be deleted at the next restart (MoveFileEx, looked up
// at run time: the Windows 95 family keeps such deletions in WININIT.INI
// instead, and this fails there with ERROR_CALL_NOT_IMPLEMENTED).
bool DeleteAtRestart(const char* path);
bool DeleteAtRestart(const wchar_t* path);
// Closes a file of the kit's own, opened by its full name with DELETE access
// in a folder only the kit writes, and deletes it: through the handle where
// the system allows, else by name.
void CloseAndDelete(HANDLE& file, const wchar_t* path);
// The Windows folder, without a trailing backslash; false when unknown.
bool WindowsFolder(wchar_t (&folder)[WidePathCapacity]);
bool WindowsFolder(char (&folder)[PathCapacity]);
// The system folder, likewise.
bool SystemFolder(char (&folder)[PathCapacity]);
// The temporary folder, with its trailing backslash (GetTempPath).
bool TemporaryFolder(char (&folder)[PathCapacity]);
// The full name of a loaded module's file; of the program's own with null.
bool ModuleFile(HMODULE module, char (&path)[PathCapacity]);
bool OwnProgramFile(char (&path)[PathCapacity]);
// Whether `path` names the running program's own file, letter case aside.
bool IsOwnProgramFile(const wchar_t* path);
// The reparse tag of a folder or file as a search reports it; 0 when it
// tells none, or the search fails.
DWORD ReparseTagOf(const wchar_t* path);

// Comparing names as the file system does, letter case aside: whole names,
// and the first `length` characters of both.
bool SameNameIgnoringCase(const wchar_t* a, const wchar_t* b);
bool SameStartIgnoringCase(const wchar_t* a, const wchar_t* b, std::size_t length);
// Puts `length` characters into capitals by the system's invariant rules,
// or in ASCII capitals where it has none.
void ToCapitals(wchar_t* text, int length);

// A program file loaded as data only (LoadLibraryEx, LOAD_LIBRARY_AS_DATAFILE),
// to read its resources; null when it cannot be. FreeLibrary lets it go.
HMODULE LoadAsDataFile(const char* path);

// CreateProcess of `program` with `commandLine` in `folder` (all UTF-8),
// handles inherited; false with the system's error.
bool StartProgram(const char* program, const char* commandLine, const char* folder, DWORD flags,
                  PROCESS_INFORMATION& process);

// A search of a folder (FindFirstFile, FindNextFile): the name found in
// UTF-8 and its attributes. The search handle ends with FindClose.
struct FoundFile {
    char Name[Utf8BytesFor(MAX_PATH)];
    DWORD Attributes;
};
HANDLE FindFirstByName(const char* pattern, FoundFile& found);
bool FindNextByName(HANDLE search, FoundFile& found);

// What the system gives from a later version on, looked up at run time.
// GetLongPathName (Windows 98, 2000): false where the system cannot tell.
bool LongPathNameOf(const char* path, char (&longPath)[PathCapacity]);
// A file's size (GetFileAttributesEx, Windows 98 and NT 4.0; else by a
// search); 0 when it cannot be read.
unsigned long long FileSizeOf(const char* path);
// The free bytes for this user on the drive of `folder`, an existing folder
// (GetDiskFreeSpaceEx, Windows 95 OSR2 and NT 4.0; else from the drive's
// free clusters). False when the system cannot tell.
bool FreeBytesOf(const char* folder, unsigned long long& free);

// A file or folder below a folder of ours, opened one way or the other: on
// the NT family through handles from the folder down (by_handle.h); on the
// Windows 95 family by name, after the path checks, with a handle only when
// the file is to be read or written. Acting on it (Delete, Rename,
// SetAttributes) acts on the file the open checked. Not copyable.
class FileBelow {
public:
    FileBelow() = default;
    ~FileBelow() { Close(); }
    FileBelow(const FileBelow&) = delete;
    FileBelow& operator=(const FileBelow&) = delete;

    // `path`, whose first `baseLength` characters name a folder of ours with
    // its trailing backslash, for `access`: a folder when `folder`, else a
    // file. With `makeFolders` the missing folders on the way are made, each
    // noted in the transcript; `security` (may be null) is given to each,
    // and to the last level when it is a folder made. False on failure, with
    // the reason in GetLastError: ERROR_CANT_ACCESS_FILE for a link on the
    // way or at the end.
    bool Open(const wchar_t* path, std::size_t baseLength, DWORD access, Disposition how, bool folder,
              bool makeFolders = false, SECURITY_ATTRIBUTES* security = nullptr);
    bool Open(const char* path, std::size_t baseLength, DWORD access, Disposition how, bool folder,
              bool makeFolders = false, SECURITY_ATTRIBUTES* security = nullptr);

    // The open file's handle; INVALID_HANDLE_VALUE where the file was opened
    // neither to read nor to write on the Windows 95 family.
    HANDLE Handle() const;
    // The last component of the path, in UTF-16.
    const wchar_t* Name() const;
    DWORD Attributes() const { return attributes_; }
    DWORD Links() const { return links_; }
    bool Made() const { return made_; }

    // Deletes the file or empty folder (opened with DELETE access); 0 or the
    // system's error. Through the handle where the system allows (the
    // deletion then happens when it closes), else by name at once.
    DWORD Delete();
    // Renames it, within its folder, to `name`; a file of that name is
    // replaced only with `replace`. 0 or the system's error.
    DWORD Rename(const wchar_t* name, bool replace);
    // Sets its attributes (opened with FILE_WRITE_ATTRIBUTES); 0 or the error.
    DWORD SetAttributes(DWORD attributes);
    // Closes the handle; false when the system reports a failure.
    bool Close();
    // Gives up the handle of a file reached through handles, which the
    // caller then closes; INVALID_HANDLE_VALUE for one opened by name.
    HANDLE Release();

private:
    // The NT family's open, through handles from the folder down.
    template <typename Char>
    bool OpenWalked(const Char* path, std::size_t baseLength, DWORD access, Disposition how, bool folder,
                    bool makeFolders, SECURITY_ATTRIBUTES* security);
    bool OpenByName(std::size_t baseLength, DWORD access, Disposition how, bool folder, bool makeFolders);

    WalkedFile walked_;
    bool byName_ = false;
    HANDLE handle_ = INVALID_HANDLE_VALUE;  // the by-name open
    char path_[PathCapacity] = "";         // the by-name path, in UTF-8
    wchar_t name_[MAX_PATH] = L"";
    bool folder_ = false;
    DWORD attributes_ = 0;
    DWORD links_ = 0;
    bool made_ = false;
};

// The same for one act: deletes the file `path` below the folder of its
// first `baseLength` characters, reached as FileBelow reaches it; by name
// when `baseLength` is 0. 0 or the system's error.
DWORD DeleteBelow(const wchar_t* path, std::size_t baseLength);
// Removes the empty folder `path` below the folder of its first `baseLength`
// characters; by name when `baseLength` is 0. `keepWalk` keeps the handles of
// the folders on the way for the next removal (RemoveFolderInWalk), which the
// caller lets go with ReleaseFolderHandles. 0 or the system's error.
DWORD RemoveFolderBelow(const char* path, std::size_t baseLength, bool keepWalk);
DWORD RemoveFolderBelow(const wchar_t* path, std::size_t baseLength, bool keepWalk);
