// sm4_paths_x86.cpp: the SM4 vector path of x86 processors (32- and 64-bit) and the CPUID check for it.
#include "crypto/sm4_bulk.h"

#include <cpuid.h>

namespace {

// CPUID leaf 1: AES, SSSE3 and SSE4.1 in ECX, SSE2 in EDX. This file is built for the baseline
// processor, so the check itself uses none of the instructions it looks for.
bool AskProcessorForAesNi() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (ecx & bit_AES) && (ecx & bit_SSSE3) && (ecx & bit_SSE4_1) && (edx & bit_SSE2);
}

const Sm4BulkPath kPaths[] = {
    {"aes-ni", "AES-NI (S-box through AESENCLAST, 16 blocks per pass)", &Sm4CryptBlocksAesNi, &Sm4AesNiAvailable},
};

}  // namespace

bool Sm4AesNiAvailable() {
  static const bool available = AskProcessorForAesNi();
  return available;
}

Sm4BulkPathList Sm4VectorPaths() { return {kPaths, sizeof kPaths / sizeof kPaths[0]}; }
