// sm4_paths_arm64.cpp: the SM4 vector paths of 64-bit ARM and their checks in Linux's hardware capabilities.
#include "crypto/sm4_bulk.h"

#include <asm/hwcap.h>
#include <sys/auxv.h>

namespace {

// The kernel reports the instruction sets it lets user code run in AT_HWCAP; this file is built for
// the baseline ARMv8-A, so asking uses none of them.
bool ProcessorReports(unsigned long capabilities) {
  return (getauxval(AT_HWCAP) & capabilities) == capabilities;
}

const Sm4BulkPath kPaths[] = {
    {"arm-sm4e", "ARMv8 SM4 instructions (SM4E, 8 blocks per pass)", &Sm4CryptBlocksArmCe, &Sm4ArmCeAvailable},
    {"neon-aes", "NEON with the S-box through AESE (16 blocks per pass)", &Sm4CryptBlocksNeonAes,
     &Sm4NeonAesAvailable},
};

}  // namespace

bool Sm4ArmCeAvailable() {
  static const bool available = ProcessorReports(HWCAP_ASIMD | HWCAP_SM4);
  return available;
}

bool Sm4NeonAesAvailable() {
  static const bool available = ProcessorReports(HWCAP_ASIMD | HWCAP_AES);
  return available;
}

Sm4BulkPathList Sm4VectorPaths() { return {kPaths, sizeof kPaths / sizeof kPaths[0]}; }
