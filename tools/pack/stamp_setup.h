// Stamping the shipped setup.exe (the block is described in common/stamp.h):
// the product's version, publisher and web address, and the SHA-256 of
// Install.log and of every file it lists, as written to the distribution.
#pragma once

#include <filesystem>
#include <string>

#include "tools/pack/pack.h"

// Adds `block` to a program's bytes where an installer looks for it: after
// its own bytes. A signature the program carries is taken off first (it
// would no longer match, and the block must come before any certificate
// table), and so is a stamp it carries already, so that a stamped setup.exe
// given again is stamped anew, not twice. False with `error` for a program
// whose headers or earlier stamp do not read, or that carries a payload (a
// one-file setup.exe given as the kit's program).
bool StampProgramBytes(std::string& program, const struct Stamp& stamp, std::string& error);

// The stamp's texts and digests for the distribution in `folder`: the plan's
// details, and the SHA-256 of Install.log and of every listed file there.
bool StampFor(const Plan& plan, const std::filesystem::path& folder, struct Stamp& stamp, std::string& error);

// A one-file setup.exe: the program's bytes (taken off any signature and
// stamp, as above), then `payload`, then `stamp` made version 2 with the
// payload's size and SHA-256. False, as above, for a program whose headers or
// stamp do not read, or that carries a payload already.
bool ComposeSingleSetup(std::string& program, const std::string& payload, struct Stamp& stamp, std::string& error);

// Hashes Install.log and every listed file in the distribution `folder` and
// stamps `folder`/setup.exe with them and the plan's details.
bool StampSetup(const Plan& plan, const std::filesystem::path& folder, std::string& error);
