// hex_paths_x86.cpp: the hexadecimal vector path of x86 processors: SSSE3 (hex_ssse3.cpp) where the processor
// reports it and SSE2.
#include <cpuid.h>

#include "crypto/hex_decode.h"

// hex_ssse3.cpp, built with -mssse3.
HexDecoded DecodeHexSsse3(const char* text, unsigned char* bytes);

HexDecoder HexVectorPath() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return nullptr;
  return (ecx & bit_SSSE3) && (edx & bit_SSE2) ? &DecodeHexSsse3 : nullptr;
}
