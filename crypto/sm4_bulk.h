// sm4_bulk.h: the two implementations behind Sm4CryptBlocks and the processor check that picks one.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the processor has the AES, SSSE3 and SSE4.1 instructions the vector path needs;
// asked of the processor once, then remembered.
bool Sm4AesNiAvailable();

// Sm4CryptBlocks with Sm4CryptBlock on each block, on any processor.
void Sm4CryptBlocksPlain(const std::uint32_t roundKeys[32], const unsigned char* input, unsigned char* output,
                         std::size_t blockCount);

// Sm4CryptBlocks with SSE and the AES instruction, sixteen blocks at a time; constant-time (no
// table is indexed by the data or the key). Only when Sm4AesNiAvailable() is true.
void Sm4CryptBlocksAesNi(const std::uint32_t roundKeys[32], const unsigned char* input, unsigned char* output,
                         std::size_t blockCount);
