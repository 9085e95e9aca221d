// The SHA-256 of a whole text in upper-case hexadecimal, as winget manifests
// give an installer's, through the kit's own hash (common/sha256.h).
#pragma once

#include <string>

std::string Sha256Hex(const std::string& data);
