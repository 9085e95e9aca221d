// SHA-256 (FIPS 180-4), for the digest of the zip archive that a winget
// manifest names. Small and self-contained: the tool links no crypto library.
#pragma once

#include <array>
#include <cstdint>
#include <string>

std::array<std::uint8_t, 32> Sha256(const std::string& data);

// The digest in upper-case hex, as winget manifests write it.
std::string Sha256Hex(const std::string& data);
