// sm4_aesni.cpp: SM4-ECB on many blocks at once with SSE, the S-box computed by the AES instruction.
//
// Divisions: (1) the vector round on four blocks per register set; (2) the loop over the
// caller's blocks.
//
// The S-box is Post(AesSubBytes(Pre(x))) with the affine maps Pre and Post of sm4_aes_sbox.h,
// each applied as two 16-entry lookups (low and high nibble) with PSHUFB; AESENCLAST does the
// inverse. Nothing here indexes memory with secret data.
//
// This file is compiled with -maes -msse4.1; only Sm4CryptBlocksAesNi may be called, and only
// after Sm4AesNiAvailable() (sm4_paths_x86.cpp) has said yes.
#include "crypto/sm4_bulk.h"

#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>
#include <wmmintrin.h>

#include <cstring>

#include "crypto/sm4_aes_sbox.h"

namespace {

using namespace sm4_aes_sbox;

// ---- (1) The vector round -------------------------------------------------------------------

// Byte swap of every 32-bit lane: the blocks' big-endian words to the lanes' order and back.
constexpr Nibbles MakeLaneByteSwap() {
  Nibbles mask{};
  for (unsigned j = 0; j < 16; ++j) mask[j] = static_cast<unsigned char>((j & ~3u) + 3 - (j & 3));
  return mask;
}

struct alignas(16) Aligned16 {
  Nibbles bytes;
};

constexpr Aligned16 kPreLow{LowNibbles(kPre)};
constexpr Aligned16 kPreHigh{HighNibbles(kPre)};
constexpr Aligned16 kPostLow{LowNibbles(kPost)};
constexpr Aligned16 kPostHigh{HighNibbles(kPost)};
constexpr Aligned16 kInverseShiftRows{MakeInverseShiftRows()};
constexpr Aligned16 kRotate8{MakeLaneRotation(1)};
constexpr Aligned16 kRotate16{MakeLaneRotation(2)};
constexpr Aligned16 kRotate24{MakeLaneRotation(3)};
constexpr Aligned16 kByteSwap{MakeLaneByteSwap()};

inline __m128i Load(const Aligned16& constant) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(constant.bytes.data()));
}

// An affine byte map given by its two nibble tables, on all 16 bytes.
inline __m128i ApplyNibbleTables(__m128i value, const Aligned16& low, const Aligned16& high) {
  const __m128i nibbleMask = _mm_set1_epi8(0x0f);
  const __m128i lowNibbles = _mm_and_si128(value, nibbleMask);
  const __m128i highNibbles = _mm_and_si128(_mm_srli_epi32(value, 4), nibbleMask);
  return _mm_xor_si128(_mm_shuffle_epi8(Load(low), lowNibbles), _mm_shuffle_epi8(Load(high), highNibbles));
}

// tau: the SM4 S-box on every byte.
inline __m128i Substitute(__m128i value) {
  value = _mm_shuffle_epi8(value, Load(kInverseShiftRows));
  value = ApplyNibbleTables(value, kPreLow, kPreHigh);
  value = _mm_aesenclast_si128(value, _mm_setzero_si128());
  return ApplyNibbleTables(value, kPostLow, kPostHigh);
}

// L(B) = B ^ (B <<< 2) ^ (B <<< 10) ^ (B <<< 18) ^ (B <<< 24)
//      = B ^ (B <<< 24) ^ ((B ^ (B <<< 8) ^ (B <<< 16)) <<< 2), on every lane.
inline __m128i Diffuse(__m128i b) {
  __m128i t =
      _mm_xor_si128(b, _mm_xor_si128(_mm_shuffle_epi8(b, Load(kRotate8)), _mm_shuffle_epi8(b, Load(kRotate16))));
  t = _mm_xor_si128(_mm_slli_epi32(t, 2), _mm_srli_epi32(t, 30));
  return _mm_xor_si128(_mm_xor_si128(b, _mm_shuffle_epi8(b, Load(kRotate24))), t);
}

// Four blocks as four registers, register i holding word i of every block.
struct Lanes {
  __m128i x[4];
};

inline void Transpose(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i ab0 = _mm_unpacklo_epi32(a, b);
  const __m128i cd0 = _mm_unpacklo_epi32(c, d);
  const __m128i ab1 = _mm_unpackhi_epi32(a, b);
  const __m128i cd1 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(ab0, cd0);
  b = _mm_unpackhi_epi64(ab0, cd0);
  c = _mm_unpacklo_epi64(ab1, cd1);
  d = _mm_unpackhi_epi64(ab1, cd1);
}

inline Lanes LoadFourBlocks(const unsigned char* input) {
  Lanes lanes;
  for (int i = 0; i < 4; ++i) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + 16 * i));
    lanes.x[i] = _mm_shuffle_epi8(block, Load(kByteSwap));
  }
  Transpose(lanes.x[0], lanes.x[1], lanes.x[2], lanes.x[3]);
  return lanes;
}

// After the rounds x[0..3] hold X32..X35; the reverse transformation R writes X35 first.
inline void StoreFourBlocks(Lanes lanes, unsigned char* output) {
  Transpose(lanes.x[3], lanes.x[2], lanes.x[1], lanes.x[0]);
  for (int i = 0; i < 4; ++i) {
    const __m128i block = _mm_shuffle_epi8(lanes.x[3 - i], Load(kByteSwap));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + 16 * i), block);
  }
}

// One round on every group: X(i+4) = X(i) ^ L(tau(X(i+1) ^ X(i+2) ^ X(i+3) ^ rk)).
template <int Groups>
inline void Round(Lanes (&groups)[Groups], int target, __m128i roundKey) {
#pragma GCC unroll 4
  for (int g = 0; g < Groups; ++g) {
    __m128i* x = groups[g].x;
    const __m128i mixed = _mm_xor_si128(_mm_xor_si128(x[(target + 1) & 3], x[(target + 2) & 3]),
                                        _mm_xor_si128(x[(target + 3) & 3], roundKey));
    x[target] = _mm_xor_si128(x[target], Diffuse(Substitute(mixed)));
  }
}

// 4 * Groups blocks from input to output; independent groups keep the vector units busy while
// one group waits on the latency of its round.
template <int Groups>
void CryptGroups(const __m128i (&roundKeys)[32], const unsigned char* input, unsigned char* output) {
  Lanes groups[Groups];
#pragma GCC unroll 4
  for (int g = 0; g < Groups; ++g) groups[g] = LoadFourBlocks(input + 64 * g);
  for (int i = 0; i < 32; i += 4) {
    Round(groups, 0, roundKeys[i]);
    Round(groups, 1, roundKeys[i + 1]);
    Round(groups, 2, roundKeys[i + 2]);
    Round(groups, 3, roundKeys[i + 3]);
  }
#pragma GCC unroll 4
  for (int g = 0; g < Groups; ++g) StoreFourBlocks(groups[g], output + 64 * g);
}

}  // namespace

// ---- (2) The caller's blocks ---------------------------------------------------------------

// Sixteen blocks (four groups) per pass: with fewer the vector units wait on each round's latency
// (245 MB/s with one group, 587 with four on the benchmark machine); more gain little and spill
// registers, above all in the 32-bit build with its eight vector registers.
void Sm4CryptBlocksAesNi(const std::uint32_t roundKeys[32], const unsigned char* input, unsigned char* output,
                         std::size_t blockCount) {
  __m128i keys[32];
  for (int i = 0; i < 32; ++i) keys[i] = _mm_set1_epi32(static_cast<int>(roundKeys[i]));

  std::size_t done = 0;
  for (; blockCount - done >= 16; done += 16) CryptGroups<4>(keys, input + 16 * done, output + 16 * done);
  if (blockCount - done >= 8) {
    CryptGroups<2>(keys, input + 16 * done, output + 16 * done);
    done += 8;
  }
  if (blockCount - done >= 4) {
    CryptGroups<1>(keys, input + 16 * done, output + 16 * done);
    done += 4;
  }
  const std::size_t left = blockCount - done;
  if (left == 0) return;
  // The last one to three blocks travel in a zero-filled group of four.
  unsigned char group[64] = {};
  std::memcpy(group, input + 16 * done, 16 * left);
  CryptGroups<1>(keys, group, group);
  std::memcpy(output + 16 * done, group, 16 * left);
}
