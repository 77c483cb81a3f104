// real_text.cpp: reals in the module's text form without stdio where business data has them: integers below
// 10^16 from their digits, other values from 10^-4 to 10^16 rounded exactly in integers (ties to even, as the C
// library rounds), laid out as "%#.16g" lays them out, then the zeros cut; the rest through snprintf.
#include "envelope/real_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kPrecision = 16;  // significant digits of "%#.16g"

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Cuts the zeros after the last nonzero digit behind the decimal point down to one; a text whose zeros
// are an exponent's, or that ends in its point, stays as it is.
std::size_t CutTrailingZeros(char* text, std::size_t length) {
  if (length == 0 || text[length - 1] != '0') return length;
  std::size_t last = length - 1;
  while (last > 0 && text[last] == '0') --last;
  if (text[last] == '0') return length;  // zeros only
  std::size_t k = last;
  if (text[k] != '.') {
    while (k > 0 && IsDigit(text[k - 1])) --k;
    if (k == 0 || text[k - 1] != '.') return length;  // e.g. an exponent stands between
  }
  text[last + 2] = '\0';
  return last + 2;
}

// The 16 significant digits of a finite nonzero |value| and the decimal exponent of the first, as "%.15e"
// rounds them.
struct Digits {
  char digit[kPrecision];
  int exponent;
};

// Integers below 10^16 have at most 16 digits and are exact: their digits are the integer's own.
bool IntegralDigits(double magnitude, Digits& digits) {
  if (!(magnitude < 1e16) || magnitude != std::floor(magnitude)) return false;
  char text[24];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, static_cast<std::uint64_t>(magnitude));
  const int count = static_cast<int>(end.ptr - text);
  std::memcpy(digits.digit, text, static_cast<std::size_t>(count));
  std::memset(digits.digit + count, '0', static_cast<std::size_t>(kPrecision - count));
  digits.exponent = count - 1;
  return true;
}

// An unsigned 128-bit number as two halves, enough for a 53-bit mantissa times a power of ten up to 10^19.
struct Wide {
  std::uint64_t high;
  std::uint64_t low;
};

// a * b in full, through 32-bit pieces (the 32-bit build has no 128-bit integers).
Wide Multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}

// n / 2^shift: its integer part (which must fit 64 bits) and whether rounding to the nearest integer, a tie to
// the even one, goes up (shift from 1 to 127).
struct Quotient {
  std::uint64_t whole;
  bool roundsUp;
};

Quotient Shift(Wide n, int shift) {
  std::uint64_t quotient, restHigh, restLow, halfHigh, halfLow;
  if (shift < 64) {
    quotient = (n.high << (64 - shift)) | (n.low >> shift);
    restHigh = 0;
    restLow = n.low & ((std::uint64_t{1} << shift) - 1);
    halfHigh = 0;
    halfLow = std::uint64_t{1} << (shift - 1);
  } else {
    quotient = shift == 64 ? n.high : n.high >> (shift - 64);
    restHigh = shift == 64 ? 0 : n.high & ((std::uint64_t{1} << (shift - 64)) - 1);
    restLow = n.low;
    halfHigh = shift == 64 ? 0 : std::uint64_t{1} << (shift - 65);
    halfLow = shift == 64 ? std::uint64_t{1} << 63 : 0;
  }
  const bool above = restHigh > halfHigh || (restHigh == halfHigh && restLow > halfLow);
  const bool tie = restHigh == halfHigh && restLow == halfLow;
  return {quotient, above || (tie && (quotient & 1) != 0)};
}

constexpr std::uint64_t kPowersOfTen[] = {1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull,
                                          10000000000000000ull,
                                          100000000000000000ull,
                                          1000000000000000000ull,
                                          10000000000000000000ull};

// A magnitude from 10^-4 to below 10^16 that is no integer, m * 2^-s exactly (s from 1 to 66): its 16 digits
// are m * 10^(15-X) / 2^s rounded, ties to even, where X is the decimal exponent of its first digit (from -4 to
// 15, so that the product fits 117 bits). False outside that range, which the C library then writes.
bool FractionDigits(double magnitude, Digits& digits) {
  if (!(magnitude >= 1e-4 && magnitude < 1e16)) return false;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> 52) & 0x7FF;  // a normal double here: magnitude = mantissa * 2^-shift
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int shift = 1075 - biased;
  if (shift < 1 || shift > 127) return false;
  // The decimal exponent from the binary one (1233 / 4096 is just below log10 2): at most one place low, which
  // the first attempt finds.
  int x = ((biased - 1023) * 1233) >> 12;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (x < -4 || x > 15) return false;
    const Quotient scaled = Shift(Multiply(mantissa, kPowersOfTen[15 - x]), shift);
    if (scaled.whole < kPowersOfTen[15]) {  // fewer than 16 digits before rounding: the first is one place lower
      --x;
      continue;
    }
    if (scaled.whole >= kPowersOfTen[16]) {  // more than 16: one place higher
      ++x;
      continue;
    }
    std::uint64_t value = scaled.whole + (scaled.roundsUp ? 1 : 0);
    if (value == kPowersOfTen[16]) {  // 9999999999999999 rounded up: 1000000000000000, one place higher
      value = kPowersOfTen[15];
      ++x;
    }
    char text[24];
    std::to_chars(text, text + sizeof text, value);
    std::memcpy(digits.digit, text, kPrecision);
    digits.exponent = x;
    return true;
  }
  return false;
}

// "%#.16g" of a finite value whose first digit's decimal exponent is from -4 to 15: fixed notation with 16
// significant digits and its point (the exponent form, for the others, is the C library's).
std::size_t LayOutDigits(bool negative, const Digits& digits, char* out) {
  char* p = out;
  if (negative) *p++ = '-';
  const int x = digits.exponent;
  if (x >= 0) {
    std::memcpy(p, digits.digit, static_cast<std::size_t>(x + 1));
    p += x + 1;
    *p++ = '.';
    std::memcpy(p, digits.digit + x + 1, static_cast<std::size_t>(kPrecision - 1 - x));
    p += kPrecision - 1 - x;
  } else {
    *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', static_cast<std::size_t>(-x - 1));
    p += -x - 1;
    std::memcpy(p, digits.digit, kPrecision);
    p += kPrecision;
  }
  *p = '\0';
  return static_cast<std::size_t>(p - out);
}

}  // namespace

std::size_t WriteRealText(double value, char* out) {
  if (!std::isfinite(value)) return WriteRealTextByPrintf(value, out);
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  Digits digits;
  if (magnitude == 0) {
    std::memset(digits.digit, '0', kPrecision);
    digits.exponent = 0;
  } else if (!IntegralDigits(magnitude, digits) && !FractionDigits(magnitude, digits)) {
    return WriteRealTextByPrintf(value, out);
  }
  return CutTrailingZeros(out, LayOutDigits(negative, digits, out));
}

std::size_t WriteRealTextByPrintf(double value, char* out) {
  const int written = std::snprintf(out, kRealTextSize, "%#.16g", value);
  const std::size_t length = written > 0 ? static_cast<std::size_t>(written) : 0;
  out[length < kRealTextSize ? length : kRealTextSize - 1] = '\0';
  return CutTrailingZeros(out, std::strlen(out));
}
