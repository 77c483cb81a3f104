// codepage.cpp: the in-place conversions and fixed texts, over the platform's converters.
#include "host/codepage.h"

#include <cstring>

bool AnsiToUtf8Within(char* text, std::size_t capacity) {
  const std::string utf8 = AnsiToUtf8(text);
  if (utf8.size() + 1 > capacity) return false;
  std::memcpy(text, utf8.c_str(), utf8.size() + 1);
  return true;
}

void Utf8ToAnsiInPlace(char* text) {
  std::size_t length = std::strlen(text);
  // Utf8ToAnsi gives ASCII as it is: a leading run of ASCII stays, and the conversion starts after it (an
  // ASCII byte ends every character before it): no copy of what may be most of a large answer.
  const std::size_t kept = AsciiRunLength(reinterpret_cast<const unsigned char*>(text), length);
  if (kept == length) return;
  text += kept;
  length -= kept;
  std::string ansi = Utf8ToAnsi(std::string(text, length));
  // The ANSI form is never longer in the code pages hosts use; should one outgrow it, it is cut
  // rather than written past the text. Zero what it no longer uses, up to the old NUL.
  if (ansi.size() > length) ansi.resize(length);
  std::memcpy(text, ansi.data(), ansi.size());
  std::memset(text + ansi.size(), 0, length + 1 - ansi.size());
}

std::string FixedText(const char* utf8Text) { return Utf8ToAnsi(utf8Text); }
