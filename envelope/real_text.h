// real_text.h: the module's text of a real number: printf's "%#.16g", then the zeros after the decimal
// point's last nonzero digit cut down to one ("0.5000000000000000" is "0.50", "3.000000000000000" is "3.0").
#pragma once

#include <cstddef>

// Room for every text WriteRealText writes ("-1.234567890123456e-308" and the like), with a NUL.
constexpr std::size_t kRealTextSize = 40;

// Writes the text of `value` into `out` (kRealTextSize bytes), ends it with a NUL, and answers its length.
// Zeros, integers below 10^16 and magnitudes from 10^-4 to below 10^16 are converted directly (correctly rounded
// to 16 significant digits, ties to even, as the C library's conversion does); smaller and larger magnitudes,
// NaN and the infinities are written by the C library itself.
std::size_t WriteRealText(double value, char* out);

// The same text through snprintf("%#.16g") and the cut: the reference the direct conversion is held to.
std::size_t WriteRealTextByPrintf(double value, char* out);
