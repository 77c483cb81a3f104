// hex_decode.h: decoding of hexadecimal text into bytes: a table-driven path for every processor, an SSSE3
// path sixteen characters at a time, and the processor check that picks one.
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

// The two paths behind DecodeHex; they give the same result and write the same bytes for every text.
HexDecoded DecodeHexPlain(const char* text, unsigned char* bytes);
HexDecoded DecodeHexSsse3(const char* text, unsigned char* bytes);  // only when HexSsse3Available()

// True when the processor has SSSE3 (and SSE2); asked once, then remembered.
bool HexSsse3Available();
