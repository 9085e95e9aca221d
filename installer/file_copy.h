// Copies one product file block by block, showing which in the progress
// window, and tells the user when the copy failed. The install goes on with
// the next file either way; the result only counts the failures for the exit
// code of a silent install.
#pragma once

#include <cstddef>

// `targetFolderLength` is the length of the folder of ours that the target
// lies in (with its trailing backslash): below it the copy never writes
// through a junction or a symbolic link that is already there.
bool CopyFileWithProgress(const char* source, const char* target, std::size_t targetFolderLength);

// The bytes written by all copies so far.
unsigned long long CopiedBytes();
