// json_text_counts.cpp: counting the values and the root object's members of a JSON text in one pass, skipping
// strings and comments exactly where the reader skips them, and finding the escapes of surrogates without a pair.
#include "envelope/json_text_counts.h"

#include <cstring>

namespace {

// Past the string whose opening quote stands before `at`: a backslash takes the byte after it, whatever it is,
// so a quote ends the string when an even number of backslashes stands before it. Quotes are found with memchr:
// an answer's sealed data is one text of up to 10 MiB.
const char* PastString(const char* at, const char* end) {
  const char* const start = at;
  while (const void* found = std::memchr(at, '"', static_cast<std::size_t>(end - at))) {
    const char* quote = static_cast<const char*>(found);
    const char* backslashes = quote;
    while (backslashes != start && backslashes[-1] == '\\') --backslashes;
    if ((quote - backslashes) % 2 == 0) return quote + 1;
    at = quote + 1;
  }
  return end;
}

// The value of the four hexadecimal digits at `at` (before `end`), or -1 when there are not four.
long HexQuad(const char* at, const char* end) {
  if (end - at < 4) return -1;
  long value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = at[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool IsHighSurrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Whether the escapes of the string from `at` to its closing quote at `end` hold a surrogate that is not one half
// of a pair. Each backslash takes the byte after it, as the reader's does; a malformed escape is the reader's to
// refuse. Backslashes are found with memchr: sealed data holds none.
bool HoldsUnpairedSurrogate(const char* at, const char* end) {
  while (const void* found = std::memchr(at, '\\', static_cast<std::size_t>(end - at))) {
    at = static_cast<const char*>(found) + 1;
    if (at == end) return false;
    if (*at++ != 'u') continue;
    const long unit = HexQuad(at, end);
    if (unit < 0) continue;
    at += 4;
    if (IsLowSurrogate(unit)) return true;
    if (!IsHighSurrogate(unit)) continue;
    if (end - at < 2 || at[0] != '\\' || at[1] != 'u' || !IsLowSurrogate(HexQuad(at + 2, end))) return true;
    at += 6;
  }
  return false;
}

// Past the comment whose "/" stands before `at`: "/*" to the next "*/", "//" to the end of the line. A "/"
// that opens no comment is a syntax error, where the reader stops making values: counting on is harmless.
const char* PastComment(const char* at, const char* end) {
  if (at == end) return end;
  if (*at == '*') {
    for (const char* p = at + 1; p + 1 < end; ++p) {
      if (p[0] == '*' && p[1] == '/') return p + 2;
    }
    return end;
  }
  if (*at == '/') {
    while (at != end && *at != '\n' && *at != '\r') ++at;
  }
  return at;
}

// Whether the container just opened closes after nothing but blanks (it holds no value). A comment there counts
// as a first element: the reader makes one before it finds the array empty.
bool ClosesAtOnce(const char* at, const char* end, char closer) {
  while (at != end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n')) ++at;
  return at != end && *at == closer;
}

}  // namespace

JsonTextCounts CountJsonText(const char* at, const char* end) {
  JsonTextCounts counts;
  counts.values = 1;  // the root
  std::size_t depth = 0;
  bool rootIsObject = false;
  while (at != end) {
    const char c = *at++;
    switch (c) {
      case '"': {
        const char* const start = at;
        at = PastString(at, end);
        if (!counts.unpairedSurrogate) counts.unpairedSurrogate = HoldsUnpairedSurrogate(start, at);
        break;
      }
      case '/':
        at = PastComment(at, end);
        break;
      case '{':
      case '[':
        if (depth++ == 0) rootIsObject = c == '{';
        if (!ClosesAtOnce(at, end, c == '{' ? '}' : ']')) ++counts.values;  // its first element or member
        break;
      case '}':
      case ']':
        if (depth > 0 && --depth == 0) return counts;
        break;
      case ',':
        ++counts.values;
        break;
      case ':':
        if (depth == 1 && rootIsObject) ++counts.rootMembers;
        break;
      default:
        break;
    }
  }
  return counts;
}
