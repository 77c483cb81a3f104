// sm4_arm_ce.cpp: SM4-ECB on many blocks at once with the SM4E instruction of the ARMv8 cryptographic extension.
//
// SM4E takes one block as four 32-bit lanes (X0 in lane 0 .. X3 in lane 3) and four round keys,
// runs four rounds and leaves X4..X7 in the same order; eight of them make the 32 rounds. The
// block's words are big-endian, the lanes little-endian, so every word is byte-swapped on the way
// in and out, and the reverse transformation R writes the lanes in the opposite order. The
// instruction's latency is hidden by running eight independent blocks per pass.
//
// This file is compiled with -march=armv8.2-a+sm4; only Sm4CryptBlocksArmCe may be called, and only
// after Sm4ArmCeAvailable() (sm4_paths_arm64.cpp) has said yes.
#include "crypto/sm4_bulk.h"

#include <arm_neon.h>

namespace {

constexpr std::size_t kBlockSize = 16;
constexpr int kBlocksPerPass = 8;

struct RoundKeys {
  uint32x4_t four[8];  // four[i] holds round keys 4i .. 4i+3
};

RoundKeys LoadRoundKeys(const std::uint32_t roundKeys[32]) {
  RoundKeys keys;
  for (int i = 0; i < 8; ++i) keys.four[i] = vld1q_u32(roundKeys + 4 * i);
  return keys;
}

inline uint32x4_t LoadBlock(const unsigned char* input) {
  return vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(input)));
}

// Lanes X32..X35 to the bytes of X35, X34, X33, X32.
inline void StoreBlock(uint32x4_t lanes, unsigned char* output) {
  const uint32x4_t pairsSwapped = vrev64q_u32(lanes);                        // X33 X32 X35 X34
  const uint32x4_t reversed = vextq_u32(pairsSwapped, pairsSwapped, 2);      // X35 X34 X33 X32
  vst1q_u8(output, vrev32q_u8(vreinterpretq_u8_u32(reversed)));
}

// Count blocks (at most kBlocksPerPass), all loaded before any is stored, so that input and output
// may be the same buffer.
template <int Count>
inline void CryptPass(const RoundKeys& keys, const unsigned char* input, unsigned char* output) {
  uint32x4_t blocks[Count];
#pragma GCC unroll 8
  for (int b = 0; b < Count; ++b) blocks[b] = LoadBlock(input + kBlockSize * b);
  for (int i = 0; i < 8; ++i) {
#pragma GCC unroll 8
    for (int b = 0; b < Count; ++b) blocks[b] = vsm4eq_u32(blocks[b], keys.four[i]);
  }
#pragma GCC unroll 8
  for (int b = 0; b < Count; ++b) StoreBlock(blocks[b], output + kBlockSize * b);
}

}  // namespace

void Sm4CryptBlocksArmCe(const std::uint32_t roundKeys[32], const unsigned char* input, unsigned char* output,
                         std::size_t blockCount) {
  const RoundKeys keys = LoadRoundKeys(roundKeys);
  std::size_t done = 0;
  for (; blockCount - done >= kBlocksPerPass; done += kBlocksPerPass)
    CryptPass<kBlocksPerPass>(keys, input + kBlockSize * done, output + kBlockSize * done);
  for (; done < blockCount; ++done) CryptPass<1>(keys, input + kBlockSize * done, output + kBlockSize * done);
}
