// cp936.h: code page 936 exactly as the Windows API converts it, from the table in cp936_table.inc.
#pragma once

#include <string>

// GBK bytes to UTF-8: every pair of the code page, 0x80 (U+20AC) and 0xFF (U+F8F5). A lead byte
// (0x81-0xFE) before a byte that cannot be its second byte (below 0x40, 0x7F, 0xFF) or at the end
// becomes one "?", and the byte after it is converted on its own.
std::string Cp936ToUtf8(const std::string& text);

// UTF-8 to GBK bytes, as UTF-8 -> UTF-16 -> code page 936 with the code page's best-fit mappings.
// A malformed UTF-8 sequence becomes one "?" for each replacement character the UTF-16 step gives;
// a unit the code page cannot show becomes "?" (a character beyond U+FFFF: one "?" for each of its
// two units).
std::string Utf8ToCp936(const std::string& text);
