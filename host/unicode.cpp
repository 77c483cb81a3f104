// unicode.cpp: UTF-8 sequences: their length and well-formedness, the sanitised form, encoding and decoding
// one code point.
#include "host/unicode.h"

#include <cstdint>

#include "host/codepage.h"

// Returns 1 to 4, or 0 for a malformed or cut sequence. The first byte is read before `left` is
// looked at, so at least one byte must be there.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t left) {
  std::size_t length;
  std::uint32_t min;
  if (p[0] < 0x80) return 1;
  if ((p[0] & 0xE0) == 0xC0) { length = 2; min = 0x80; }
  else if ((p[0] & 0xF0) == 0xE0) { length = 3; min = 0x800; }
  else if ((p[0] & 0xF8) == 0xF0) { length = 4; min = 0x10000; }
  else return 0;
  if (length > left) return 0;
  // The mask keeps the lead byte's payload: 0x0F for three bytes. E2 82 AC gives 0x2, then 0x82,
  // then 0x20AC.
  std::uint32_t code = p[0] & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[i] & 0x3F);
  }
  // Refuses overlong forms (C0 80 would decode to 0, below 0x80), values past the Unicode range,
  // and surrogates.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsWellFormedUtf8(const char* text, std::size_t length) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t left = length;
  while (left > 0) {
    // Passes over plain ASCII in one step, so the sequence check is needed only where a run ends.
    const std::size_t run = AsciiRunLength(p, left);
    p += run;
    left -= run;
    if (left == 0) break;
    const std::size_t n = Utf8SequenceLength(p, left);
    if (n == 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

std::string SanitiseUtf8(const std::string& text) {
  if (AsciiRunLength(reinterpret_cast<const unsigned char*>(text.data()), text.size()) == text.size()) return text;
  std::string out;
  out.reserve(text.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t left = text.size();
  while (left > 0) {
    const std::size_t n = Utf8SequenceLength(p, left);
    if (n == 0) { out += '?'; ++p; --left; continue; }
    out.append(reinterpret_cast<const char*>(p), n);
    p += n;
    left -= n;
  }
  return out;
}

// Does not check the code point: surrogates and values above 0x10FFFF are the caller's to keep
// out. 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Needs p < end. Moves p by at least one byte even on malformed input, so a loop over the text
// ends.
char32_t NextCodePoint(const unsigned char*& p, const unsigned char* end) {
  const std::size_t n = Utf8SequenceLength(p, static_cast<std::size_t>(end - p));
  if (n == 0) {
    ++p;
    return 0xFFFD;
  }
  // One byte is taken whole, since the shifted mask 0x3F would turn 'A' (0x41) into 0x01.
  char32_t code = n == 1 ? p[0] : p[0] & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) code = (code << 6) | (p[i] & 0x3F);
  p += n;
  return code;
}
