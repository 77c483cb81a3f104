// sm4.h: the SM4 block cipher (GB/T 32907-2016): key expansion, one 16-byte block, many blocks (ECB).
#pragma once

#include <cstddef>
#include <cstdint>

// Expands a 16-byte key into the 32 round keys, in encryption order.
void Sm4SetKey(std::uint32_t roundKeys[32], const unsigned char key[16]);

// Transforms one block with the round keys in their present order: encrypts in
// encryption order, decrypts when the caller has reversed the array. The input is
// read whole before the output is written, so both may be the same buffer.
void Sm4CryptBlock(const std::uint32_t roundKeys[32], const unsigned char input[16], unsigned char output[16]);

// Transforms blockCount consecutive 16-byte blocks, each on its own (ECB), exactly as
// Sm4CryptBlock would one after the other. Input and output may be the same buffer but must
// not otherwise overlap. Uses the processor's SM4 or AES instructions when it has them
// (constant-time), else Sm4CryptBlock (sm4_bulk.h).
void Sm4CryptBlocks(const std::uint32_t roundKeys[32], const unsigned char* input, unsigned char* output,
                    std::size_t blockCount);

// Reverses the round keys in place (word i exchanged with word 31 - i), turning an
// encryption schedule into a decryption schedule and back.
void Sm4ReverseRoundKeys(std::uint32_t roundKeys[32]);
