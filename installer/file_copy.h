// Copies one product file block by block, showing which in the progress
// window, and tells the user when the copy failed. The install goes on with
// the next file either way; the result only counts the failures for the exit
// code of a silent install.
#pragma once

#include <cstddef>

// `targetFolderLength` is the length of the folder of ours that the target
// lies in (with its trailing backslash): below it the copy never writes
// through a junction or a symbolic link that is already there.
//
// `targetMayBeSource`: the target's folder may be the source's own (the
// destination chosen is the distribution folder). Then each target is checked
// for being the very file to be read, which creating it would empty; such a
// file is already in place and is left as it is. The caller decides it for
// the folder, so that no other copy pays for the check.
bool CopyFileWithProgress(const char* source, const char* target, std::size_t targetFolderLength,
                          bool targetMayBeSource);

// The bytes written by all copies so far.
unsigned long long CopiedBytes();
