// The distribution setup.exe may carry inside itself (common/payload.h),
// right before its stamp, when the stamp is of its second format version.
// Before anything is read out of it, the whole payload is checked against
// the stamp's SHA-256; the program's file stays open, shared for reading
// only, until the program ends, so that nobody changes it between that
// check and the files decoded from it.
#pragma once

#include <cstddef>

#include "common/payload_decode.h"

// After ReadOwnStamp: the stamp says the program carries its distribution.
// The folder distribution's setup.exe is built without the payload's code
// (KESTROW_FOLDER_SETUP): it never carries one, and refuses a stamp that
// says it does (own_stamp.cpp); the one-file setup.exe has the code.
#ifdef KESTROW_FOLDER_SETUP
inline bool HasOwnPayload() {
    return false;
}
#else
bool HasOwnPayload();
#endif

// Finds the payload before the stamp (its trailer, a size equal to the
// stamp's), checks its SHA-256 against the stamp, reads its directory and
// decodes Install.log out of it. False when any of it fails: the payload is
// damaged, and nothing may be installed from it.
bool OpenOwnPayload();

// Install.log's bytes, as decoded by OpenOwnPayload.
const unsigned char* PayloadLogBytes(std::size_t& size);

// Whether the payload and the loaded log agree: every entry's file is in the
// payload with the SHA-256 that the stamp gives for the entry, and the
// payload holds no file beside Install.log that the log does not list
// (nothing would check it, and the packaging tool never writes one).
bool PayloadFitsLog();

const PayloadDirectory& OwnPayloadDirectory();
// The payload's file of that listed name (letter case aside), or null.
const PayloadFile* OwnPayloadFile(const char* name);
PayloadDecoder& OwnPayloadDecoder();
// Where the payload starts in the program's file, and the file's handle.
unsigned long long OwnPayloadStart();
void* OwnProgramHandle();
