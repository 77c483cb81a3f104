// unicode.h: the UTF-8 and UTF-16 forms of Unicode text: well-formed UTF-8, its sanitised form, and the
// conversions of the wide entry (UTF-16 in, UTF-8 through the pipeline, UTF-16 out).
#pragma once

#include <cstddef>
#include <string>

// The length of the well-formed UTF-8 sequence at `p` (at most `left` bytes, left > 0): 1 to 4, or 0 when
// it is not one (a stray continuation byte, an overlong form, a surrogate, a code past U+10FFFF, a cut end).
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t left);

// Whether the `length` bytes at `text` are well-formed UTF-8 throughout.
bool IsWellFormedUtf8(const char* text, std::size_t length);

// The text with every byte that is not part of a well-formed UTF-8 sequence replaced by "?": never longer
// than the text, and the text itself when it is well-formed.
std::string SanitiseUtf8(const std::string& text);

// Appends the UTF-8 bytes of a code point. A surrogate code (D800-DFFF) gets its three-byte form (ED A0 80
// and so on), which is no well-formed UTF-8: a text that holds one is refused where UTF-8 is required.
void AppendUtf8(std::string& out, char32_t code);

// The UTF-8 form of the NUL-terminated UTF-16 text at `units` (a null pointer gives ""). A surrogate
// pair is joined into its character; a surrogate without its pair keeps its own code (see AppendUtf8), so
// that a host's broken text is refused rather than altered.
template <typename Unit>
std::string Utf16ToUtf8(const Unit* units) {
  std::string out;
  if (!units) return out;
  for (const Unit* p = units; *p; ++p) {
    char32_t code = static_cast<char16_t>(*p);
    const char32_t next = static_cast<char16_t>(p[1]);
    if (code >= 0xD800 && code <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
      ++p;
    }
    AppendUtf8(out, code);
  }
  return out;
}

// Decodes the character at `p` (before `end`) and moves `p` past it; a byte that starts no well-formed
// sequence gives U+FFFD and is passed alone.
char32_t NextCodePoint(const unsigned char*& p, const unsigned char* end);

// Writes the UTF-16 form of `length` bytes of UTF-8 at `text` into `out` (when not null) and answers its
// number of units, no terminator counted; malformed bytes become U+FFFD. It allocates nothing: called once
// without `out` to measure, then to write.
template <typename Unit>
std::size_t Utf8ToUtf16(const char* text, std::size_t length, Unit* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = p + length;
  std::size_t count = 0;
  while (p < end) {
    const char32_t code = NextCodePoint(p, end);
    if (code < 0x10000) {
      if (out) out[count] = static_cast<Unit>(code);
      ++count;
    } else {
      if (out) {
        out[count] = static_cast<Unit>(0xD800 + ((code - 0x10000) >> 10));
        out[count + 1] = static_cast<Unit>(0xDC00 + ((code - 0x10000) & 0x3FF));
      }
      count += 2;
    }
  }
  return count;
}
