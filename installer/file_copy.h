// Copies one product file block by block, showing which in the progress
// window, and tells the user when the copy failed. False on a failure: the
// caller ends the run there and puts back what it changed.
#pragma once

#include <windows.h>

#include <cstddef>

#include "common/payload_decode.h"

// Where a target goes: the folder of ours it lies in is its first `Length`
// characters (with the trailing backslash); below it the copy never writes
// through a junction or a symbolic link, and missing folders on the way are
// made with `MakeFolders` (given `Security`, null for what the place gives).
struct TargetFolder {
    std::size_t Length;
    bool MakeFolders;
    SECURITY_ATTRIBUTES* Security;
    // The copy replaces a file set aside, which the commit deletes: it is
    // forced to the disk through its own handle before that is closed.
    bool Flush = false;
};

//
// `targetMayBeSource`: the target's folder may be the source's own (the
// destination chosen is the distribution folder). Then each target is checked
// for being the very file to be read, which creating it would empty; such a
// file is already in place and is left as it is. The caller decides it for
// the folder, so that no other copy pays for the check.
bool CopyFileWithProgress(const char* source, const char* target, const TargetFolder& where, bool targetMayBeSource);

// The same for a file carried in the installer's payload: `file` decoded
// into the target, through the same target handling; its size and SHA-256
// are checked as it is written, and a file that fails is deleted and is a
// failed copy. `source` is what the progress and the messages name.
bool DecodeFileWithProgress(PayloadDecoder& decoder, const PayloadFile& file, const char* source, const char* target,
                            const TargetFolder& where);

// A file the plan found already in place with the copy's bytes: shown in the
// progress window as a copy is, noted in the transcript, and counted with
// the bytes the product takes. Nothing is written.
void LeaveUnchanged(const char* source, const char* target);

// The bytes written by all copies so far, and those of the files left
// unchanged: what the product's files take.
unsigned long long CopiedBytes();
