// hex_ssse3.cpp: hexadecimal decoding sixteen characters at a time with SSSE3; the only file built with
// -mssse3, called only where the processor has it. A chunk holding anything but digits, and the text's tail,
// go through the plain path, which decides where and how decoding ends.
#include <tmmintrin.h>

#include <cstring>

#include "crypto/hex_decode.h"

namespace {

constexpr std::size_t kChunk = 16;  // characters per step, giving 8 bytes

// Decodes one chunk of 16 characters into 8 bytes; false, writing nothing, when any is not a digit.
bool DecodeChunk(const unsigned char* in, unsigned char* out) {
  const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  // Digits: c - '0' in 0..9. Letters of either case: (c | 0x20) - 'a' in 0..5. Both compared unsigned.
  const __m128i digit = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(chars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF) return false;
  const __m128i values = _mm_or_si128(_mm_and_si128(isDigit, digit),
                                      _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
  // Each pair (high, low) becomes 16 * high + low in a 16-bit lane, then one byte.
  const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi16(0x0110));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(pairs, pairs));
  return true;
}

}  // namespace

HexDecoded DecodeHexSsse3(const char* text, unsigned char* bytes) {
  // The length first, so that no load reads past the NUL.
  const std::size_t length = std::strlen(text);
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  std::size_t done = 0;  // characters decoded
  while (done + kChunk <= length && DecodeChunk(in + done, bytes + done / 2)) done += kChunk;
  HexDecoded rest = DecodeHexPlain(text + done, bytes + done / 2);
  rest.bytes += done / 2;
  return rest;
}
