// cp936.cpp: code page 936 <-> UTF-8 over the generated table, with the Windows API's rules for the
// bytes and sequences that are no character.
//
// Divisions: the table and its inverse; GBK to UTF-8; UTF-8 to UTF-16 units as the Windows API
// decodes them (its replacement rule for malformed input); UTF-16 units to GBK.
#include "host/cp936.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include "host/codepage.h"
#include "host/unicode.h"

namespace {

#include "host/cp936_table.inc"

constexpr unsigned kFirstLead = 0x81, kLastLead = 0xFE, kFirstSecond = 0x40, kLastSecond = 0xFE;
constexpr unsigned kSeconds = kLastSecond - kFirstSecond + 1;
constexpr std::uint16_t kEuroByte = 0x80, kEuroUnit = 0x20AC;
constexpr std::uint16_t kLastByte = 0xFF, kLastByteUnit = 0xF8F5;
constexpr std::uint16_t kReplacementUnit = 0xFFFD;

// The unit of a lead byte and its second byte; 0 when the pair is no character.
std::uint16_t PairUnit(unsigned char lead, unsigned char second) {
  return kCp936Pairs[(lead - kFirstLead) * kSeconds + (second - kFirstSecond)];
}

// For every UTF-16 unit its GBK bytes (one byte below 0x100), 0 when the code page has none.
const std::vector<std::uint16_t>& UnitBytes() {
  static std::vector<std::uint16_t> table;
  static std::once_flag built;
  std::call_once(built, [] {
    table.assign(0x10000, 0);
    for (unsigned unit = 0; unit < 0x80; ++unit) table[unit] = static_cast<std::uint16_t>(unit);
    for (unsigned lead = kLastLead; lead >= kFirstLead; --lead) {  // the first pair in byte order wins
      for (unsigned second = kLastSecond; second >= kFirstSecond; --second) {
        const std::uint16_t unit = PairUnit(static_cast<unsigned char>(lead), static_cast<unsigned char>(second));
        if (unit != 0) table[unit] = static_cast<std::uint16_t>(lead << 8 | second);
      }
    }
    for (const auto& encoding : kCp936Encodings) table[encoding[0]] = encoding[1];
  });
  return table;
}

// The value of a continuation byte (0x80-0xBF), or -1 for any other byte.
int ContinuationValue(unsigned char byte) { return (byte & 0xC0) == 0x80 ? byte & 0x3F : -1; }

// Decodes the sequence that starts with the byte at p[0] (0x80 or above) and moves p past what it takes.
// A malformed sequence gives U+FFFD, by the Windows API's rule: it takes its start byte and the
// continuation bytes read before the fault was seen (the byte at the fault starts the next character);
// a sequence whose start byte promises more bytes than the text has left takes the rest of the text.
std::uint32_t DecodeSequence(const unsigned char*& p, const unsigned char* end) {
  const unsigned char first = *p++;
  unsigned more;
  std::uint32_t code;
  if (first >= 0xC2 && first <= 0xDF) { more = 1; code = first & 0x1F; }
  else if (first >= 0xE0 && first <= 0xEF) { more = 2; code = first & 0x0F; }
  else if (first >= 0xF0 && first <= 0xF4) { more = 3; code = first & 0x07; }
  else return kReplacementUnit;  // a continuation byte, C0, C1 or F5-FF
  if (static_cast<std::size_t>(end - p) < more) {
    p = end;  // a sequence longer than the rest of the text takes all of it
    return kReplacementUnit;
  }
  for (unsigned i = 0; i < more; ++i) {
    const int value = ContinuationValue(*p);
    if (value < 0) return kReplacementUnit;
    code = code << 6 | static_cast<std::uint32_t>(value);
    ++p;
    // The first continuation byte already shows an overlong form, a surrogate or a code past U+10FFFF.
    if (i == 0) {
      if (more == 2 && (code < 0x20 || (code >= 0x360 && code < 0x380))) return kReplacementUnit;
      if (more == 3 && (code < 0x10 || code >= 0x110)) return kReplacementUnit;
    }
  }
  return code;
}

// The GBK bytes of one UTF-16 unit, "?" when the code page has none.
void AppendUnit(std::string& out, std::uint16_t unit) {
  const std::uint16_t bytes = UnitBytes()[unit];
  if (bytes == 0 && unit != 0) {
    out += '?';
  } else if (bytes > 0xFF) {
    out += static_cast<char>(bytes >> 8);
    out += static_cast<char>(bytes & 0xFF);
  } else {
    out += static_cast<char>(bytes);
  }
}

// Copies the ASCII run at p (the same bytes in both encodings) and steps past it; false at the text's end.
bool TakeAsciiRun(std::string& out, const unsigned char*& p, const unsigned char* end) {
  const std::size_t run = AsciiRunLength(p, static_cast<std::size_t>(end - p));
  out.append(reinterpret_cast<const char*>(p), run);
  p += run;
  return p != end;
}

}  // namespace

std::string Cp936ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  while (TakeAsciiRun(out, p, end)) {
    const unsigned char byte = *p++;
    if (byte == kEuroByte) {
      AppendUtf8(out, kEuroUnit);
    } else if (byte == kLastByte) {
      AppendUtf8(out, kLastByteUnit);
    } else if (p < end && IsAnsiSecondByte(*p)) {
      const std::uint16_t unit = PairUnit(byte, *p++);
      AppendUtf8(out, unit != 0 ? unit : '?');
    } else {
      out += '?';  // a lead byte alone: the byte after it stands on its own
    }
  }
  return out;
}

std::string Utf8ToCp936(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  while (TakeAsciiRun(out, p, end)) {
    const std::uint32_t code = DecodeSequence(p, end);
    if (code > 0xFFFF) {
      out += "??";  // a surrogate pair: neither unit is a character of the code page
    } else if (code == kReplacementUnit) {
      out += '?';
    } else {
      AppendUnit(out, static_cast<std::uint16_t>(code));
    }
  }
  return out;
}
