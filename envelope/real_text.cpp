// real_text.cpp: reals in the module's text form without stdio: the 16 significant digits come from
// std::to_chars (exact, ties to even), laid out as "%#.16g" lays them out, then the zeros cut.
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

// Any other finite nonzero magnitude: "d.ddddddddddddddde±X" from to_chars, taken apart.
void RoundedDigits(double magnitude, Digits& digits) {
  char text[48];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, kPrecision - 1);
  digits.digit[0] = text[0];
  std::memcpy(digits.digit + 1, text + 2, kPrecision - 1);
  const char* e = text + 1 + kPrecision;  // past "d." and 15 digits: the 'e'
  int exponent = 0;
  std::from_chars(e + 2, end.ptr, exponent);
  digits.exponent = e[1] == '-' ? -exponent : exponent;
}

// "%#.16g" of a finite value: fixed notation with 16 significant digits and its point when the exponent is
// from -4 to 15, else "d.ddddddddddddddde±XX" (at least two exponent digits).
std::size_t LayOutDigits(bool negative, const Digits& digits, char* out) {
  char* p = out;
  if (negative) *p++ = '-';
  const int x = digits.exponent;
  if (x < -4 || x >= kPrecision) {
    *p++ = digits.digit[0];
    *p++ = '.';
    std::memcpy(p, digits.digit + 1, kPrecision - 1);
    p += kPrecision - 1;
    *p++ = 'e';
    *p++ = x < 0 ? '-' : '+';
    const int magnitude = x < 0 ? -x : x;
    if (magnitude < 10) *p++ = '0';
    p = std::to_chars(p, p + 4, magnitude).ptr;
  } else if (x >= 0) {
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
  } else if (!IntegralDigits(magnitude, digits)) {
    RoundedDigits(magnitude, digits);
  }
  return CutTrailingZeros(out, LayOutDigits(negative, digits, out));
}

std::size_t WriteRealTextByPrintf(double value, char* out) {
  const int written = std::snprintf(out, kRealTextSize, "%#.16g", value);
  const std::size_t length = written > 0 ? static_cast<std::size_t>(written) : 0;
  out[length < kRealTextSize ? length : kRealTextSize - 1] = '\0';
  return CutTrailingZeros(out, std::strlen(out));
}
