// The two ways Sha256 compresses whole 64-byte blocks into its state: the
// portable code, and the x86 processors' SHA instructions where the
// processor has them (most made since 2017), several times faster. Sha256
// takes the instructions when it can; the tests hold the two to the same
// results.
#pragma once

#include <cstddef>
#include <cstdint>

void CompressBlocksPortably(std::uint32_t (&state)[8], const unsigned char* blocks, std::size_t count);

// Whether this processor has the SHA instructions (and the SSE4.1 they are
// used with). Asked once.
bool HasShaInstructions();
// Only where HasShaInstructions() is true.
void CompressBlocksWithShaInstructions(std::uint32_t (&state)[8], const unsigned char* blocks, std::size_t count);
