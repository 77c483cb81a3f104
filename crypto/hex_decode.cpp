// hex_decode.cpp: hexadecimal decoding by a table of digit values, and the vector path of the processor
// family where the processor has one (hex_paths_<family>.cpp). Built for the baseline processor.
#include "crypto/hex_decode.h"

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

HexDecoded DecodeHex(const char* text, unsigned char* bytes) {
  static const HexDecoder vector = HexVectorPath();
  return vector ? vector(text, bytes) : DecodeHexPlain(text, bytes);
}
