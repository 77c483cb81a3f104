// sm4_bulk.h: the paths behind Sm4CryptBlocks: the plain one, this build's vector paths, the choice among them.
#pragma once

#include <cstddef>
#include <cstdint>

using Sm4BulkFunction = void (*)(const std::uint32_t roundKeys[32], const unsigned char* input, unsigned char* output,
                                 std::size_t blockCount);

// One way of running Sm4CryptBlocks. crypt may be called only when available() is true.
struct Sm4BulkPath {
  const char* name;         // short name, as tests and the benchmark print it
  const char* description;  // what it uses, for the benchmark's report
  Sm4BulkFunction crypt;
  bool (*available)();      // whether this processor runs it; asked once, then remembered
};

struct Sm4BulkPathList {
  const Sm4BulkPath* paths;
  std::size_t count;
};

// The vector paths built for this processor family, fastest first (sm4_paths_<family>.cpp); an empty
// list where the family has none.
Sm4BulkPathList Sm4VectorPaths();

// The plain path: Sm4CryptBlock on each block, on any processor.
const Sm4BulkPath& Sm4PlainPath();

// The path Sm4CryptBlocks takes: the first available vector path, else the plain path; chosen once.
const Sm4BulkPath& Sm4ChosenPath();

// Sm4CryptBlocks with Sm4CryptBlock on each block, on any processor.
void Sm4CryptBlocksPlain(const std::uint32_t roundKeys[32], const unsigned char* input, unsigned char* output,
                         std::size_t blockCount);

// ---- x86 (sm4_paths_x86.cpp, sm4_aesni.cpp) ----

// True when the processor has the AES, SSSE3 and SSE4.1 instructions the vector path needs.
bool Sm4AesNiAvailable();

// Sm4CryptBlocks with SSE and the AES instruction, sixteen blocks at a time; constant-time (no
// table is indexed by the data or the key). Only when Sm4AesNiAvailable() is true.
void Sm4CryptBlocksAesNi(const std::uint32_t roundKeys[32], const unsigned char* input, unsigned char* output,
                         std::size_t blockCount);

// ---- ARMv8 (sm4_paths_arm64.cpp, sm4_arm_ce.cpp, sm4_neon_aes.cpp) ----

// True when the processor reports the SM4 instructions of the cryptographic extension (HWCAP_SM4).
bool Sm4ArmCeAvailable();

// Sm4CryptBlocks with SM4E, four rounds per instruction, eight blocks at a time. Only when
// Sm4ArmCeAvailable() is true.
void Sm4CryptBlocksArmCe(const std::uint32_t roundKeys[32], const unsigned char* input, unsigned char* output,
                         std::size_t blockCount);

// True when the processor reports Advanced SIMD and the AES instructions (HWCAP_ASIMD, HWCAP_AES).
bool Sm4NeonAesAvailable();

// Sm4CryptBlocks with NEON and the AES instruction for the S-box, sixteen blocks at a time;
// constant-time like the x86 vector path. Only when Sm4NeonAesAvailable() is true.
void Sm4CryptBlocksNeonAes(const std::uint32_t roundKeys[32], const unsigned char* input, unsigned char* output,
                           std::size_t blockCount);
