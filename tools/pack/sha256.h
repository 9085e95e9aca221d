// The SHA-256 of a whole text, or of everything given to a hash, in
// upper-case hexadecimal, as winget manifests give an installer's, through the
// kit's own hash (common/sha256.h).
#pragma once

#include <string>

#include "common/sha256.h"

std::string Sha256Hex(const std::string& data);
// Finishes `hash`, which is spent then.
std::string Sha256Hex(Sha256& hash);
