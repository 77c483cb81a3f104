// sm4_neon_aes.cpp: SM4-ECB on many blocks at once with NEON, the S-box computed by the ARMv8 AES instruction.
//
// Divisions: (1) the vector round on four blocks per register set; (2) the loop over the
// caller's blocks.
//
// The S-box is Post(AesSubBytes(Pre(x))) with the affine maps Pre and Post of sm4_aes_sbox.h,
// each applied as two 16-entry TBL lookups (low and high nibble); AESE with a zero key does the
// inverse (it is AddRoundKey, ShiftRows, SubBytes; an inverse ShiftRows shuffle before it leaves
// SubBytes). The structure follows the x86 path in sm4_aesni.cpp. Nothing here indexes memory
// with secret data.
//
// This file is compiled with -march=armv8-a+crypto; only Sm4CryptBlocksNeonAes may be called, and
// only after Sm4NeonAesAvailable() (sm4_paths_arm64.cpp) has said yes.
#include "crypto/sm4_bulk.h"

#include <arm_neon.h>

#include <cstring>

#include "crypto/sm4_aes_sbox.h"

namespace {

using namespace sm4_aes_sbox;

// ---- (1) The vector round -------------------------------------------------------------------

constexpr Nibbles kPreLow = LowNibbles(kPre);
constexpr Nibbles kPreHigh = HighNibbles(kPre);
constexpr Nibbles kPostLow = LowNibbles(kPost);
constexpr Nibbles kPostHigh = HighNibbles(kPost);
constexpr Nibbles kInverseShiftRows = MakeInverseShiftRows();
constexpr Nibbles kRotate8 = MakeLaneRotation(1);
constexpr Nibbles kRotate24 = MakeLaneRotation(3);

// The constants in registers, loaded once per call.
struct Constants {
  uint8x16_t preLow, preHigh, postLow, postHigh, inverseShiftRows, rotate8, rotate24, lowNibble, zero;
};

Constants LoadConstants() {
  return {vld1q_u8(kPreLow.data()),  vld1q_u8(kPreHigh.data()),           vld1q_u8(kPostLow.data()),
          vld1q_u8(kPostHigh.data()), vld1q_u8(kInverseShiftRows.data()), vld1q_u8(kRotate8.data()),
          vld1q_u8(kRotate24.data()), vdupq_n_u8(0x0f),                   vdupq_n_u8(0)};
}

// An affine byte map given by its two nibble tables, on all 16 bytes.
inline uint8x16_t ApplyNibbleTables(uint8x16_t value, uint8x16_t low, uint8x16_t high, const Constants& c) {
  return veorq_u8(vqtbl1q_u8(low, vandq_u8(value, c.lowNibble)), vqtbl1q_u8(high, vshrq_n_u8(value, 4)));
}

// tau: the SM4 S-box on every byte.
inline uint8x16_t Substitute(uint8x16_t value, const Constants& c) {
  value = vqtbl1q_u8(value, c.inverseShiftRows);
  value = ApplyNibbleTables(value, c.preLow, c.preHigh, c);
  value = vaeseq_u8(value, c.zero);
  return ApplyNibbleTables(value, c.postLow, c.postHigh, c);
}

// L(B) = B ^ (B <<< 2) ^ (B <<< 10) ^ (B <<< 18) ^ (B <<< 24)
//      = B ^ (B <<< 24) ^ ((B ^ (B <<< 8) ^ (B <<< 16)) <<< 2), on every lane.
inline uint32x4_t Diffuse(uint8x16_t b, const Constants& c) {
  const uint32x4_t words = vreinterpretq_u32_u8(b);
  const uint32x4_t rotated16 = vreinterpretq_u32_u16(vrev32q_u16(vreinterpretq_u16_u8(b)));
  const uint32x4_t t = veorq_u32(veorq_u32(words, vreinterpretq_u32_u8(vqtbl1q_u8(b, c.rotate8))), rotated16);
  const uint32x4_t t2 = vsriq_n_u32(vshlq_n_u32(t, 2), t, 30);
  return veorq_u32(veorq_u32(words, vreinterpretq_u32_u8(vqtbl1q_u8(b, c.rotate24))), t2);
}

// Four blocks as four registers, register i holding word i of every block.
struct Lanes {
  uint32x4_t x[4];
};

// Register a..d holding blocks' words in lanes becomes register i holding word i of each block.
inline void Transpose(uint32x4_t& a, uint32x4_t& b, uint32x4_t& c, uint32x4_t& d) {
  const uint32x4_t ab0 = vtrn1q_u32(a, b);  // a0 b0 a2 b2
  const uint32x4_t ab1 = vtrn2q_u32(a, b);  // a1 b1 a3 b3
  const uint32x4_t cd0 = vtrn1q_u32(c, d);  // c0 d0 c2 d2
  const uint32x4_t cd1 = vtrn2q_u32(c, d);  // c1 d1 c3 d3
  a = vreinterpretq_u32_u64(vtrn1q_u64(vreinterpretq_u64_u32(ab0), vreinterpretq_u64_u32(cd0)));
  b = vreinterpretq_u32_u64(vtrn1q_u64(vreinterpretq_u64_u32(ab1), vreinterpretq_u64_u32(cd1)));
  c = vreinterpretq_u32_u64(vtrn2q_u64(vreinterpretq_u64_u32(ab0), vreinterpretq_u64_u32(cd0)));
  d = vreinterpretq_u32_u64(vtrn2q_u64(vreinterpretq_u64_u32(ab1), vreinterpretq_u64_u32(cd1)));
}

// REV32 turns the blocks' big-endian words into lane values and back.
inline uint32x4_t LoadWords(const unsigned char* block) { return vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(block))); }

inline void StoreWords(uint32x4_t words, unsigned char* block) {
  vst1q_u8(block, vrev32q_u8(vreinterpretq_u8_u32(words)));
}

inline Lanes LoadFourBlocks(const unsigned char* input) {
  Lanes lanes;
  for (int i = 0; i < 4; ++i) lanes.x[i] = LoadWords(input + 16 * i);
  Transpose(lanes.x[0], lanes.x[1], lanes.x[2], lanes.x[3]);
  return lanes;
}

// After the rounds x[0..3] hold X32..X35; the reverse transformation R writes X35 first.
inline void StoreFourBlocks(Lanes lanes, unsigned char* output) {
  Transpose(lanes.x[3], lanes.x[2], lanes.x[1], lanes.x[0]);
  for (int i = 0; i < 4; ++i) StoreWords(lanes.x[3 - i], output + 16 * i);
}

// One round on every group: X(i+4) = X(i) ^ L(tau(X(i+1) ^ X(i+2) ^ X(i+3) ^ rk)).
template <int Groups>
inline void Round(Lanes (&groups)[Groups], int target, uint32x4_t roundKey, const Constants& c) {
#pragma GCC unroll 4
  for (int g = 0; g < Groups; ++g) {
    uint32x4_t* x = groups[g].x;
    const uint32x4_t mixed =
        veorq_u32(veorq_u32(x[(target + 1) & 3], x[(target + 2) & 3]), veorq_u32(x[(target + 3) & 3], roundKey));
    x[target] = veorq_u32(x[target], Diffuse(Substitute(vreinterpretq_u8_u32(mixed), c), c));
  }
}

// 4 * Groups blocks from input to output; independent groups keep the vector units busy while
// one group waits on the latency of its round.
template <int Groups>
void CryptGroups(const uint32x4_t (&roundKeys)[32], const Constants& c, const unsigned char* input,
                 unsigned char* output) {
  Lanes groups[Groups];
#pragma GCC unroll 4
  for (int g = 0; g < Groups; ++g) groups[g] = LoadFourBlocks(input + 64 * g);
  for (int i = 0; i < 32; i += 4) {
    Round(groups, 0, roundKeys[i], c);
    Round(groups, 1, roundKeys[i + 1], c);
    Round(groups, 2, roundKeys[i + 2], c);
    Round(groups, 3, roundKeys[i + 3], c);
  }
#pragma GCC unroll 4
  for (int g = 0; g < Groups; ++g) StoreFourBlocks(groups[g], output + 64 * g);
}

}  // namespace

// ---- (2) The caller's blocks ---------------------------------------------------------------

// Sixteen blocks (four groups) per pass, as on x86; the 32 vector registers hold them, the round
// keys' current one and the constants without spilling.
void Sm4CryptBlocksNeonAes(const std::uint32_t roundKeys[32], const unsigned char* input, unsigned char* output,
                           std::size_t blockCount) {
  uint32x4_t keys[32];
  for (int i = 0; i < 32; ++i) keys[i] = vdupq_n_u32(roundKeys[i]);
  const Constants c = LoadConstants();

  std::size_t done = 0;
  for (; blockCount - done >= 16; done += 16) CryptGroups<4>(keys, c, input + 16 * done, output + 16 * done);
  if (blockCount - done >= 8) {
    CryptGroups<2>(keys, c, input + 16 * done, output + 16 * done);
    done += 8;
  }
  if (blockCount - done >= 4) {
    CryptGroups<1>(keys, c, input + 16 * done, output + 16 * done);
    done += 4;
  }
  const std::size_t left = blockCount - done;
  if (left == 0) return;
  // The last one to three blocks travel in a zero-filled group of four.
  unsigned char group[64] = {};
  std::memcpy(group, input + 16 * done, 16 * left);
  CryptGroups<1>(keys, c, group, group);
  std::memcpy(output + 16 * done, group, 16 * left);
}
