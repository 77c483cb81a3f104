// sm4_bulk.cpp: SM4 on many blocks at once (ECB): the processor check and the choice between the
// vector path (sm4_aesni.cpp) and the plain block-by-block path.
#include "crypto/sm4_bulk.h"

#include <cpuid.h>

#include "crypto/sm4.h"

namespace {

constexpr std::size_t kBlockSize = 16;

// CPUID leaf 1: AES, SSSE3 and SSE4.1 in ECX, SSE2 in EDX. This file is built for the baseline
// processor, so the check itself uses none of the instructions it looks for.
bool AskProcessorForAesNi() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (ecx & bit_AES) && (ecx & bit_SSSE3) && (ecx & bit_SSE4_1) && (edx & bit_SSE2);
}

}  // namespace

bool Sm4AesNiAvailable() {
  static const bool available = AskProcessorForAesNi();
  return available;
}

void Sm4CryptBlocksPlain(const std::uint32_t roundKeys[32], const unsigned char* input, unsigned char* output,
                         std::size_t blockCount) {
  for (std::size_t i = 0; i < blockCount; ++i)
    Sm4CryptBlock(roundKeys, input + kBlockSize * i, output + kBlockSize * i);
}

void Sm4CryptBlocks(const std::uint32_t roundKeys[32], const unsigned char* input, unsigned char* output,
                    std::size_t blockCount) {
  if (Sm4AesNiAvailable()) {
    Sm4CryptBlocksAesNi(roundKeys, input, output, blockCount);
  } else {
    Sm4CryptBlocksPlain(roundKeys, input, output, blockCount);
  }
}
