// hex_decode.cpp: hexadecimal decoding by a table of digit values, and the choice of the SSSE3 path where the
// processor has it. Built for the baseline processor.
#include "crypto/hex_decode.h"

#include <cpuid.h>

namespace {

constexpr unsigned char kNotHex = 0xFF;

struct HexTable {
  unsigned char value[256];
};

// The value of every character as a hexadecimal digit, kNotHex for every other character (NUL included).
constexpr HexTable MakeHexTable() {
  HexTable table{};
  for (int c = 0; c < 256; ++c) table.value[c] = kNotHex;
  for (int d = 0; d < 10; ++d) table.value['0' + d] = static_cast<unsigned char>(d);
  for (int d = 0; d < 6; ++d) {
    table.value['a' + d] = static_cast<unsigned char>(10 + d);
    table.value['A' + d] = static_cast<unsigned char>(10 + d);
  }
  return table;
}

constexpr HexTable kHexTable = MakeHexTable();
static_assert(kHexTable.value['f'] == 15 && kHexTable.value['F'] == 15 && kHexTable.value['9'] == 9 &&
                  kHexTable.value['g'] == kNotHex && kHexTable.value[0] == kNotHex,
              "the digit table");

bool AskProcessorForSsse3() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (ecx & bit_SSSE3) && (edx & bit_SSE2);
}

}  // namespace

HexDecoded DecodeHexPlain(const char* text, unsigned char* bytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  HexDecoded decoded;
  for (;;) {
    const unsigned char high = kHexTable.value[in[0]];
    const unsigned char low = high == kNotHex ? kNotHex : kHexTable.value[in[1]];
    if ((high | low) == kNotHex) {
      // A NUL in place of a pair's first character ends a well-formed text.
      decoded.complete = in[0] == '\0';
      return decoded;
    }
    bytes[decoded.bytes++] = static_cast<unsigned char>(high << 4 | low);
    in += 2;
  }
}

bool HexSsse3Available() {
  static const bool available = AskProcessorForSsse3();
  return available;
}

HexDecoded DecodeHex(const char* text, unsigned char* bytes) {
  return HexSsse3Available() ? DecodeHexSsse3(text, bytes) : DecodeHexPlain(text, bytes);
}
