// The stamp that the packaging tool adds to setup.exe (common/stamp.h says
// what it holds and where), read from the installer's own file at start-up.
#pragma once

#include "common/win/install_log_win.h"

class RegistryKey;
struct ProgramLayout;
struct Stamp;

// Reads the running program's stamp, if it has one. False when it has one
// that does not read: the installer then refuses to install, as the files it
// would check can no longer be checked.
bool ReadOwnStamp();

// The check of the opened Install.log: the whole file must have the SHA-256
// that the stamp gives. Null when the installer carries no stamp.
OpenedLogCheck LogDigestCheck();

// Whether the stamp lists one digest per entry of the loaded Install.log (an
// installer without a stamp fits every log).
bool StampFitsLog();

// The SHA-256 that the copy from `source` (SourceDir and a listed FileName)
// must have. False when the installer carries no stamp: nothing to check.
// True with `digest` null when no entry names that file, which no copy from a
// stamped distribution may then pass.
bool ExpectedFileDigest(const char* source, const unsigned char*& digest);

// The product's version from the stamp; empty without one.
const char* StampedVersion();

// The product's version, publisher and web address, as far as the stamp
// gives them, as DisplayVersion, Publisher and URLInfoAbout of the
// Uninstall entry.
void WriteProductDetails(RegistryKey& key);

// The stamp as read, null when the program has none; where its block starts
// in the program's file (what lies before it is the payload, when the stamp
// says there is one); and the program's PE layout.
const Stamp* OwnStampRead();
unsigned long long OwnStampStart();
const ProgramLayout& OwnProgramLayout();
