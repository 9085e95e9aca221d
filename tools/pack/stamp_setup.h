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
// whose headers or earlier stamp do not read.
bool StampProgramBytes(std::string& program, const struct Stamp& stamp, std::string& error);

// Hashes Install.log and every listed file in the distribution `folder` and
// stamps `folder`/setup.exe with them and the plan's details.
bool StampSetup(const Plan& plan, const std::filesystem::path& folder, std::string& error);
