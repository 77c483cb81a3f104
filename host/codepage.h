// codepage.h: conversions between the system's ANSI code page and UTF-8.
#pragma once

#include <cstddef>
#include <string>

// Platform conversions (codepage_posix.cpp / codepage_win.cpp). Invalid input bytes and
// characters the target lacks become "?". Utf8ToAnsi never gives more bytes than its input.
std::string AnsiToUtf8(const std::string& ansiText);
std::string Utf8ToAnsi(const std::string& utf8Text);

// In-place forms over a NUL-terminated text. Utf8ToAnsiInPlace zeroes the bytes its result no
// longer uses; AnsiToUtf8Within converts in a buffer of `capacity` bytes, and leaves the text
// unchanged and answers false when the UTF-8 form and its NUL would not fit.
void Utf8ToAnsiInPlace(char* text);
bool AnsiToUtf8Within(char* text, std::size_t capacity);

// One of the module's fixed texts (kept in UTF-8 in the source) in the ANSI code page.
std::string FixedText(const char* utf8Text);
