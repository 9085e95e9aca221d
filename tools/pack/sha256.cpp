#include "tools/pack/sha256.h"

std::string Sha256Hex(Sha256& hash) {
    unsigned char digest[Sha256Size];
    hash.Finish(digest);
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char byte : digest) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

std::string Sha256Hex(const std::string& data) {
    Sha256 hash;
    hash.Update(data.data(), data.size());
    return Sha256Hex(hash);
}
