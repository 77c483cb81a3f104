// json_text_counts.cpp: counting the values and the root object's members of a JSON text in one pass, skipping
// strings and comments exactly where the reader skips them.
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
      case '"':
        at = PastString(at, end);
        break;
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
