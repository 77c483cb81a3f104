// result_json.cpp: the result writer (standard quoted texts; the opened answer data nested when it is one
// JSON object or array) and the JSON syntax check it relies on.
#include "envelope/result_json.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "envelope/compact_json.h"
#include "host/unicode.h"

namespace {

// Values nested deeper than this are refused: the module's reader stops at 1000 levels.
constexpr int kMostNesting = 900;

// A recursive-descent check of one JSON text, decoding member names to find repeated ones.
class JsonCheck {
 public:
  JsonCheck(const char* begin, const char* end) : at_(begin), end_(end) {}

  bool IsOneValue() {
    SkipBlanks();
    if (!Value(0)) return false;
    SkipBlanks();
    return at_ == end_;
  }

 private:
  bool Value(int depth) {
    if (at_ == end_ || depth > kMostNesting) return false;
    switch (*at_) {
      case '{':
        return Object(depth + 1);
      case '[':
        return Array(depth + 1);
      case '"':
        return String(nullptr);
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }

  bool Object(int depth) {
    ++at_;  // '{'
    SkipBlanks();
    if (Take('}')) return true;
    std::vector<std::string> names;
    for (;;) {
      names.emplace_back();
      // A name holding a NUL reads, as a C text, like the name before the NUL: refused as the reader does.
      if (at_ == end_ || *at_ != '"' || !String(&names.back()) || names.back().find('\0') != std::string::npos) {
        return false;
      }
      SkipBlanks();
      if (!Take(':')) return false;
      SkipBlanks();
      if (!Value(depth)) return false;
      SkipBlanks();
      if (Take('}')) return !HasRepeatedName(names);
      if (!Take(',')) return false;
      SkipBlanks();
    }
  }

  // Whether two of an object's names are equal (as the reader decodes them): compared pairwise while they
  // are few, else sorted.
  static bool HasRepeatedName(std::vector<std::string>& names) {
    constexpr std::size_t kFewNames = 16;
    if (names.size() > kFewNames) {
      std::sort(names.begin(), names.end());
      return std::adjacent_find(names.begin(), names.end()) != names.end();
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      for (std::size_t j = i + 1; j < names.size(); ++j) {
        if (names[i] == names[j]) return true;
      }
    }
    return false;
  }

  bool Array(int depth) {
    ++at_;  // '['
    SkipBlanks();
    if (Take(']')) return true;
    for (;;) {
      if (!Value(depth)) return false;
      SkipBlanks();
      if (Take(']')) return true;
      if (!Take(',')) return false;
      SkipBlanks();
    }
  }

  // A string token; `decoded` (when given) receives its bytes as a reader stores them.
  bool String(std::string* decoded) {
    ++at_;  // '"'
    while (at_ != end_) {
      const unsigned char c = static_cast<unsigned char>(*at_++);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        if (decoded) *decoded += static_cast<char>(c);
        continue;
      }
      if (at_ == end_) return false;
      const char escape = *at_++;
      const char* simple = std::strchr("\"\\/bfnrt", escape);
      if (escape != '\0' && simple) {
        if (decoded) *decoded += "\"\\/\b\f\n\r\t"[simple - "\"\\/bfnrt"];
      } else if (escape != 'u' || !Unicode(decoded)) {
        return false;
      }
    }
    return false;
  }

  // The digits of a \u escape (after the "u"), a surrogate pair joined; lone surrogates are refused.
  bool Unicode(std::string* decoded) {
    unsigned code = 0;
    if (!FourHexDigits(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      unsigned low = 0;
      if (!Take('\\') || !Take('u') || !FourHexDigits(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    if (decoded) AppendUtf8(*decoded, code);
    return true;
  }

  bool FourHexDigits(unsigned& code) {
    for (int i = 0; i < 4; ++i) {
      if (at_ == end_) return false;
      const char c = *at_++;
      const char* digit = std::strchr("0123456789abcdef", c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
      if (c == '\0' || !digit) return false;
      code = code * 16 + static_cast<unsigned>(digit - "0123456789abcdef");
    }
    return true;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, and not so large that a reader cannot hold it
  // in a double (the module's reader refuses 1e400; from 1e308 on is refused, to be safe).
  bool Number() {
    Take('-');
    const char* integral = at_;
    if (Take('0')) {
      // no further digit may follow a leading zero
    } else if (!Digits()) {
      return false;
    }
    const char* integralEnd = at_;
    const char* fraction = at_;
    if (Take('.')) {
      fraction = at_;
      if (!Digits()) return false;
    }
    const char* fractionEnd = at_;
    long exponent = 0;
    if (Take('e') || Take('E')) {
      const bool negative = !Take('+') && Take('-');
      const char* digits = at_;
      if (!Digits()) return false;
      for (const char* d = digits; d != at_; ++d) exponent = std::min(exponent * 10 + (*d - '0'), 100000L);
      if (negative) exponent = -exponent;
    }
    const long magnitude = MagnitudeOf(integral, integralEnd, fraction, fractionEnd) + exponent;
    return magnitude < 308 || (magnitude == 308 && !BeyondLargestDouble(integral, integralEnd, fraction, fractionEnd));
  }

  // For a number of magnitude 308: whether its digits exceed those that still round to the
  // largest double (1.7976931348623158e308 and above are refused).
  static bool BeyondLargestDouble(const char* integral, const char* integralEnd, const char* fraction,
                                  const char* fractionEnd) {
    std::string digits(integral, integralEnd);
    digits.append(fraction, fractionEnd);
    digits.erase(0, digits.find_first_not_of('0'));
    const std::string limit = "17976931348623158";
    const std::string head = digits.substr(0, limit.size());
    if (head.size() < limit.size()) return head + std::string(limit.size() - head.size(), '0') >= limit;
    return head >= limit;
  }

  // The decimal exponent of the first non-zero digit of the digits before the exponent (a zero
  // number gives a very small one).
  static long MagnitudeOf(const char* integral, const char* integralEnd, const char* fraction,
                          const char* fractionEnd) {
    while (integral != integralEnd && *integral == '0') ++integral;
    if (integral != integralEnd) return static_cast<long>(integralEnd - integral) - 1;
    for (const char* d = fraction; d != fractionEnd; ++d) {
      if (*d != '0') return -static_cast<long>(d - fraction) - 1;
    }
    return -1000000L;
  }

  bool Digits() {
    const char* start = at_;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    return at_ != start;
  }

  bool Word(const char* word) {
    const std::size_t n = std::strlen(word);
    if (static_cast<std::size_t>(end_ - at_) < n || std::memcmp(at_, word, n) != 0) return false;
    at_ += n;
    return true;
  }

  bool Take(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  void SkipBlanks() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }

  const char* at_;
  const char* end_;
};

// The end of a string value's text: its first NUL, as every writer of the module takes it, or `end`.
const char* TextEnd(const char* begin, const char* end) {
  const char* nul = static_cast<const char*>(std::memchr(begin, 0, static_cast<std::size_t>(end - begin)));
  return nul ? nul : end;
}

// The standard quoted form of a text up to its first NUL: \" and \\ escaped, every byte below 0x20 as \u00XX,
// all else as it is.
void AppendQuoted(std::string& out, const char* begin, const char* end) {
  static const char kHex[] = "0123456789ABCDEF";
  end = TextEnd(begin, end);
  out += '"';
  for (const char* p = begin; p != end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// True when the text from `begin` to `end` is one JSON object or array.
bool IsJsonContainer(const char* begin, const char* end) {
  const char* first = begin;
  while (first != end && (*first == ' ' || *first == '\t' || *first == '\r' || *first == '\n')) ++first;
  return first != end && (*first == '{' || *first == '[') && JsonCheck(begin, end).IsOneValue();
}

// Whether the text holds a byte below 0x20.
bool HoldsControlByte(const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p) {
    if (static_cast<unsigned char>(*p) < 0x20) return true;
  }
  return false;
}

// Appends the text's bytes for the host's byte-by-byte reader: the second byte 0x5C of a double-byte
// character doubled, as the module's form writes it, every other byte as it is.
void AppendHostBytes(std::string& out, const char* begin, const char* end, const LeadBytes& leadBytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(begin);
  const auto* const last = reinterpret_cast<const unsigned char*>(end);
  while (p < last) {
    const std::size_t length = AnsiCharLength(leadBytes, p, last);
    out.append(reinterpret_cast<const char*>(p), length);
    if (length == 2 && p[1] == '\\') out += '\\';
    p += length;
  }
}

// The opened answer data: nested when it is one JSON object or array, in the module's form (which writes a
// text with a quote, a backslash or a control byte without quotes, control bytes as \u00XX) or, when its
// control bytes stand between its tokens, as its own bytes; else quoted. A text without such bytes is always
// quoted ("[1,2]" and "{}" stay texts, as the module's form writes them).
void AppendOpenedData(std::string& out, const Json::Value& data, const LeadBytes& leadBytes) {
  const char* begin = nullptr;
  const char* end = nullptr;
  static const char kEmpty[] = "";
  if (!data.getString(&begin, &end)) begin = end = kEmpty;
  end = TextEnd(begin, end);
  // Each form is written where it would stay, and taken back when it is no such JSON.
  const std::size_t start = out.size();
  AppendCompactString(out, begin, end, JsonReader::kHost, leadBytes);
  if (IsJsonContainer(out.data() + start, out.data() + out.size())) return;
  out.resize(start);
  // Only a control byte makes the text's own bytes differ from the module's form.
  if (HoldsControlByte(begin, end)) {
    AppendHostBytes(out, begin, end, leadBytes);
    if (IsJsonContainer(out.data() + start, out.data() + out.size())) return;
    out.resize(start);
  }
  AppendQuoted(out, begin, end);
}

// Null, booleans and numbers as the module writes them, except a real of 16 integer digits, which
// "%#.16g" ends with a bare decimal point ("1234567890123456."): there the point gets its 0; and a
// real next to the largest double, which 16 digits round past it: that one gets its 17 digits.
void AppendResultScalar(std::string& out, const Json::Value& value) {
  std::string text = WriteCompactJson(value);
  if (!text.empty() && text.back() == '.') text += '0';
  if (value.isDouble() && !IsJsonText(text)) {
    char exact[40];
    std::snprintf(exact, sizeof exact, "%.17g", value.asDouble());
    text = exact;
  }
  out += text;
}

// The result's form of what stands in arrays and objects: every text quoted.
struct ResultForm {
  void AppendText(std::string& out, const char* begin, const char* end) const { AppendQuoted(out, begin, end); }
  void AppendName(std::string& out, const char* begin, const char* end) const { AppendQuoted(out, begin, end); }
  void AppendScalar(std::string& out, const Json::Value& value) const { AppendResultScalar(out, value); }
};

// The name of the success result's member that holds the opened answer data.
constexpr char kOpenedDataName[] = "data";

bool IsOpenedDataName(const char* begin, const char* end) {
  return static_cast<std::size_t>(end - begin) == sizeof kOpenedDataName - 1 &&
         std::memcmp(begin, kOpenedDataName, sizeof kOpenedDataName - 1) == 0;
}

}  // namespace

bool IsJsonText(const std::string& text) { return JsonCheck(text.data(), text.data() + text.size()).IsOneValue(); }

std::string WriteResultJson(const Json::Value& value) {
  std::string out;
  AppendJsonValue(out, value, ResultForm());
  return out;
}

std::string WriteSuccessResultJson(const Json::Value& value, const LeadBytes& leadBytes) {
  if (!value.isObject()) return WriteResultJson(value);
  const ResultForm form;
  std::string out = "{";
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it != value.begin()) out += ',';
    const char* nameEnd = nullptr;
    const char* name = it.memberName(&nameEnd);
    form.AppendName(out, name, nameEnd);
    out += ':';
    if (it->isString() && IsOpenedDataName(name, nameEnd)) AppendOpenedData(out, *it, leadBytes);
    else AppendJsonValue(out, *it, form);
  }
  out += '}';
  return out;
}
