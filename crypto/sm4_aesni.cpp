// sm4_aesni.cpp: SM4-ECB on many blocks at once with SSE, the S-box computed by the AES instruction.
//
// Divisions: (1) the field arithmetic, evaluated at compile time, that turns the SM4 S-box into
// the AES S-box between two affine maps; (2) the vector round on four blocks per register set;
// (3) the loop over the caller's blocks.
//
// The SM4 S-box is S(x) = A * inv(A * x + C) + C, with inv the inverse in GF(2^8) modulo
// x^8+x^7+x^6+x^5+x^4+x^2+1, A the circulant bit matrix whose rows are 0xD3 rotated right, and
// C = 0xD3. The AES S-box is an affine map after the inverse in GF(2^8) modulo
// x^8+x^4+x^3+x+1. Both fields are isomorphic through a linear map phi, so
//   S(x) = Post(AesSubBytes(Pre(x)))   with Pre(x) = phi(A * x + C),
//   Post(w) = A * phi^-1(AesAffine^-1(w)) + C.
// Pre and Post are affine, and each is applied as two 16-entry lookups (low and high nibble)
// with PSHUFB; AESENCLAST does the inverse. Nothing here indexes memory with secret data.
//
// This file is compiled with -maes -msse4.1; only Sm4CryptBlocksAesNi may be called, and only
// after Sm4AesNiAvailable() (sm4_bulk.cpp) has said yes.
#include "crypto/sm4_bulk.h"

#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>
#include <wmmintrin.h>

#include <array>
#include <cstring>

namespace {

using ByteTable = std::array<unsigned char, 256>;
using Nibbles = std::array<unsigned char, 16>;

// ---- (1) Field arithmetic at compile time -------------------------------------------------

constexpr unsigned kSm4Field = 0x1F5;  // x^8+x^7+x^6+x^5+x^4+x^2+1
constexpr unsigned kAesField = 0x11B;  // x^8+x^4+x^3+x+1
constexpr unsigned char kSm4AffineRow = 0xD3;
constexpr unsigned char kSm4AffineConstant = 0xD3;
constexpr unsigned char kAesAffineConstant = 0x63;

constexpr unsigned char RotateRight8(unsigned value, unsigned bits) {
  return static_cast<unsigned char>(((value >> bits) | (value << (8 - bits))) & 0xff);
}

constexpr unsigned char RotateLeft8(unsigned value, unsigned bits) {
  return static_cast<unsigned char>(((value << bits) | (value >> (8 - bits))) & 0xff);
}

constexpr unsigned Parity(unsigned value) {
  unsigned parity = 0;
  for (; value; value >>= 1) parity ^= value & 1;
  return parity;
}

constexpr unsigned char FieldMultiply(unsigned a, unsigned b, unsigned field) {
  unsigned product = 0;
  for (; b; b >>= 1) {
    if (b & 1) product ^= a;
    a <<= 1;
    if (a & 0x100) a ^= field;
  }
  return static_cast<unsigned char>(product);
}

// The multiplicative inverse as a^254; 0 maps to 0, as both S-boxes require.
constexpr unsigned char FieldInverse(unsigned a, unsigned field) {
  unsigned result = 1;
  unsigned power = a;
  for (unsigned exponent = 254; exponent; exponent >>= 1) {
    if (exponent & 1) result = FieldMultiply(result, power, field);
    power = FieldMultiply(power, power, field);
  }
  return static_cast<unsigned char>(result);
}

// A * x: output bit 7 - i is the parity of row i (0xD3 rotated right by i) and x.
constexpr unsigned char Sm4Affine(unsigned x) {
  unsigned y = 0;
  for (unsigned i = 0; i < 8; ++i) y |= Parity(RotateRight8(kSm4AffineRow, i) & x) << (7 - i);
  return static_cast<unsigned char>(y);
}

constexpr unsigned char Sm4Sbox(unsigned x) {
  return Sm4Affine(FieldInverse(Sm4Affine(x) ^ kSm4AffineConstant, kSm4Field)) ^ kSm4AffineConstant;
}

constexpr unsigned char AesAffine(unsigned b) {
  return static_cast<unsigned char>(b ^ RotateLeft8(b, 1) ^ RotateLeft8(b, 2) ^ RotateLeft8(b, 3) ^ RotateLeft8(b, 4) ^
                                    kAesAffineConstant);
}

// A root of the SM4 field's polynomial in the AES field: the image of x under phi.
constexpr unsigned char FindSm4RootInAesField() {
  for (unsigned beta = 2; beta < 256; ++beta) {
    unsigned value = 0;
    unsigned power = 1;
    for (unsigned degree = 0; degree <= 8; ++degree) {
      if ((kSm4Field >> degree) & 1) value ^= power;
      power = FieldMultiply(power, beta, kAesField);
    }
    if (value == 0) return static_cast<unsigned char>(beta);
  }
  return 0;
}

// phi: bit i of x (the coefficient of x^i) goes to beta^i.
constexpr ByteTable MakeIsomorphism() {
  const unsigned beta = FindSm4RootInAesField();
  ByteTable phi{};
  for (unsigned x = 0; x < 256; ++x) {
    unsigned image = 0;
    unsigned power = 1;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((x >> bit) & 1) image ^= power;
      power = FieldMultiply(power, beta, kAesField);
    }
    phi[x] = static_cast<unsigned char>(image);
  }
  return phi;
}

constexpr ByteTable Invert(const ByteTable& map) {
  ByteTable inverse{};
  for (unsigned x = 0; x < 256; ++x) inverse[map[x]] = static_cast<unsigned char>(x);
  return inverse;
}

constexpr ByteTable MakeAesAffineTable() {
  ByteTable table{};
  for (unsigned x = 0; x < 256; ++x) table[x] = AesAffine(x);
  return table;
}

constexpr ByteTable kPhi = MakeIsomorphism();
constexpr ByteTable kPhiInverse = Invert(kPhi);
constexpr ByteTable kAesAffineInverse = Invert(MakeAesAffineTable());

constexpr ByteTable MakePre() {
  ByteTable pre{};
  for (unsigned x = 0; x < 256; ++x) pre[x] = kPhi[Sm4Affine(x) ^ kSm4AffineConstant];
  return pre;
}

constexpr ByteTable MakePost() {
  ByteTable post{};
  for (unsigned w = 0; w < 256; ++w) post[w] = Sm4Affine(kPhiInverse[kAesAffineInverse[w]]) ^ kSm4AffineConstant;
  return post;
}

constexpr ByteTable kPre = MakePre();
constexpr ByteTable kPost = MakePost();

// An affine byte map as two nibble tables: map(x) = low[x & 15] ^ high[x >> 4].
constexpr Nibbles LowNibbles(const ByteTable& map) {
  Nibbles low{};
  for (unsigned n = 0; n < 16; ++n) low[n] = map[n];
  return low;
}

constexpr Nibbles HighNibbles(const ByteTable& map) {
  Nibbles high{};
  for (unsigned n = 0; n < 16; ++n) high[n] = map[n << 4] ^ map[0];
  return high;
}

constexpr bool SplitsIntoNibbles(const ByteTable& map) {
  const Nibbles low = LowNibbles(map);
  const Nibbles high = HighNibbles(map);
  for (unsigned x = 0; x < 256; ++x) {
    if ((low[x & 15] ^ high[x >> 4]) != map[x]) return false;
  }
  return true;
}

// The same field arithmetic gives AES's S-box, so the composition below is SM4's.
constexpr bool ComposesToSm4Sbox() {
  for (unsigned x = 0; x < 256; ++x) {
    const unsigned char aesSubBytes = AesAffine(FieldInverse(kPre[x], kAesField));
    if (kPost[aesSubBytes] != Sm4Sbox(x)) return false;
  }
  return true;
}

static_assert(FindSm4RootInAesField() != 0, "the fields are isomorphic");
static_assert(Sm4Sbox(0x00) == 0xD6 && Sm4Sbox(0x01) == 0x90 && Sm4Sbox(0xFF) == 0x48, "the SM4 S-box formula");
static_assert(AesAffine(FieldInverse(0x00, kAesField)) == 0x63 && AesAffine(FieldInverse(0x53, kAesField)) == 0xED,
              "the AES S-box formula");
static_assert(SplitsIntoNibbles(kPre) && SplitsIntoNibbles(kPost), "Pre and Post are affine");
static_assert(ComposesToSm4Sbox(), "Post(AES S-box(Pre(x))) is the SM4 S-box");

// ---- (2) The vector round -------------------------------------------------------------------

// PSHUFB masks: result byte j is source byte mask[j].
constexpr Nibbles MakeInverseShiftRows() {
  // AESENCLAST applies ShiftRows (state byte r + 4c takes byte r + 4((c + r) mod 4)); this
  // undoes it beforehand so that the instruction acts as SubBytes alone.
  Nibbles mask{};
  for (unsigned r = 0; r < 4; ++r) {
    for (unsigned c = 0; c < 4; ++c) mask[r + 4 * c] = static_cast<unsigned char>(r + 4 * ((c + 4 - r) % 4));
  }
  return mask;
}

// Rotation of every little-endian 32-bit lane left by 8 * bytes bits.
constexpr Nibbles MakeLaneRotation(unsigned bytes) {
  Nibbles mask{};
  for (unsigned j = 0; j < 16; ++j) mask[j] = static_cast<unsigned char>((j & ~3u) + ((j + 4 - bytes) & 3));
  return mask;
}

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

// ---- (3) The caller's blocks ---------------------------------------------------------------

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
