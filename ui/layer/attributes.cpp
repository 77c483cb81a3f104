// attributes.cpp: reading the values of skin attributes.
#include "ui/layer/attributes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Reads `count` comma-separated integers, the whole text and nothing else.
bool ParseIntList(const char* text, int* values, int count) {
  if (!text) return false;
  const char* p = text;
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(p, &end, 10);
    // No digits at all leaves end at p, and a number too large for long sets errno, which is why
    // errno is cleared before each call. The range check makes the cast to int lossless.
    if (end == p || errno != 0 || value < -100000 || value > 100000) return false;
    values[i] = static_cast<int>(value);
    p = end;
    while (*p == ' ') ++p;
    if (i + 1 < count) {
      if (*p != ',') return false;
      ++p;
    }
  }
  // A comma is consumed only between two values, so "1,2," read as a pair stops here at its last
  // comma and is refused, as is "1,2px".
  return *p == '\0';
}

}  // namespace

bool ParseInt(const char* text, int& out) { return ParseIntList(text, &out, 1); }

bool ParseSize(const char* text, UISize& out) {
  int v[2];
  if (!ParseIntList(text, v, 2)) return false;
  out = {v[0], v[1]};
  return true;
}

bool ParseRect(const char* text, UIRect& out) {
  int v[4];
  if (!ParseIntList(text, v, 4)) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

bool ParseColor(const char* text, UIColor& out) {
  if (!text || text[0] != '#') return false;
  const std::size_t digits = std::strlen(text + 1);
  if (digits != 6 && digits != 8) return false;
  // strtoul alone would also take a sign, blanks or a 0x prefix: "#0x12AB" has six characters
  // after the # but fails here on its x.
  if (std::strspn(text + 1, "0123456789abcdefABCDEF") != digits) return false;
  UIColor value = static_cast<UIColor>(std::strtoul(text + 1, nullptr, 16));
  // Six digits carry no alpha, so it is set to opaque: "#FF8000" becomes 0xFFFF8000.
  if (digits == 6) value |= 0xFF000000u;
  out = value;
  return true;
}

bool ParseBool(const char* text, bool& out) {
  if (!text) return false;
  if (std::strcmp(text, "true") == 0) {
    out = true;
    return true;
  }
  if (std::strcmp(text, "false") == 0) {
    out = false;
    return true;
  }
  return false;
}
