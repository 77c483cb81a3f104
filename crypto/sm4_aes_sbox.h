// sm4_aes_sbox.h: SM4's S-box as the AES S-box between two affine maps, worked out at compile time.
//
// The SM4 S-box is S(x) = A * inv(A * x + C) + C, with inv the inverse in GF(2^8) modulo
// x^8+x^7+x^6+x^5+x^4+x^2+1, A the circulant bit matrix whose rows are 0xD3 rotated right, and
// C = 0xD3. The AES S-box is an affine map after the inverse in GF(2^8) modulo
// x^8+x^4+x^3+x+1. Both fields are isomorphic through a linear map phi, so
//   S(x) = Post(AesSubBytes(Pre(x)))   with Pre(x) = phi(A * x + C),
//   Post(w) = A * phi^-1(AesAffine^-1(w)) + C.
// Pre and Post are affine, so each is two 16-entry lookups (low and high nibble) that a vector
// byte shuffle does; the processor's AES round instruction does the inverse. The vector paths
// (sm4_aesni.cpp, sm4_neon_aes.cpp) take their constants from here; nothing is read at run time.
#pragma once

#include <array>

namespace sm4_aes_sbox {

using ByteTable = std::array<unsigned char, 256>;
using Nibbles = std::array<unsigned char, 16>;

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

// Byte shuffle masks (PSHUFB, TBL): result byte j is source byte mask[j].
constexpr Nibbles MakeInverseShiftRows() {
  // AESENCLAST and AESE apply ShiftRows (state byte r + 4c takes byte r + 4((c + r) mod 4)); this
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

}  // namespace sm4_aes_sbox
