// hex_decode.h: decoding of hexadecimal text into bytes: a table-driven path for every processor, a vector
// path of the processor family (SSSE3 on x86, sixteen characters at a time), and the processor check that
// picks one (hex_paths_<family>.cpp).
#pragma once

#include <cstddef>

// What a decoding did: the bytes written and whether it reached the text's NUL after a whole pair.
struct HexDecoded {
  std::size_t bytes = 0;
  bool complete = false;
};

// Decodes pairs of hexadecimal digits (either case) from the start of the NUL-terminated text into
// `bytes` until the NUL (complete) or a character that is not a digit, the NUL of an odd-length text
// included (not complete). `bytes` may be `text` itself: byte i is written after characters 2i and 2i+1
// are read.
HexDecoded DecodeHex(const char* text, unsigned char* bytes);

// The paths behind DecodeHex; they give the same result and write the same bytes for every text.
using HexDecoder = HexDecoded (*)(const char* text, unsigned char* bytes);
HexDecoded DecodeHexPlain(const char* text, unsigned char* bytes);

// The vector path this processor runs, or nullptr when it has none (asks the processor).
HexDecoder HexVectorPath();
