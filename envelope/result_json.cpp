// result_json.cpp: the result writer (the module's text form where that is valid JSON, standard
// quoting where it is not) and the JSON syntax check it relies on.
#include "envelope/result_json.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "envelope/compact_json.h"

namespace {

// Values nested deeper than this are refused: the module's reader stops at 1000 levels.
constexpr int kMostNesting = 900;

// A recursive-descent check of one JSON text, decoding member names to find repeated ones.
class JsonCheck {
 public:
  explicit JsonCheck(const std::string& text) : at_(text.data()), end_(text.data() + text.size()) {}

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
    std::set<std::string> names;
    for (;;) {
      std::string name;
      // A name holding a NUL reads, as a C text, like the name before the NUL: refused as the reader does.
      if (at_ == end_ || *at_ != '"' || !String(&name) || name.find('\0') != std::string::npos ||
          !names.insert(name).second) {
        return false;
      }
      SkipBlanks();
      if (!Take(':')) return false;
      SkipBlanks();
      if (!Value(depth)) return false;
      SkipBlanks();
      if (Take('}')) return true;
      if (!Take(',')) return false;
      SkipBlanks();
    }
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

  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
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

// The bytes of a string value up to its first NUL, as every writer of the module takes them.
std::string TextOf(const char* begin, const char* end) {
  const char* nul = static_cast<const char*>(std::memchr(begin, 0, static_cast<std::size_t>(end - begin)));
  return std::string(begin, nul ? nul : end);
}

// The standard quoted form: \" and \\ escaped, every byte below 0x20 as \u00XX, all else as it is.
void AppendQuoted(std::string& out, const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (unsigned char c : text) {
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

// Whether the module's form of one string is valid JSON by itself.
bool IsValidPartForm(const std::string& partForm) { return IsJsonText(partForm); }

// True when the text is one JSON object or array.
bool IsJsonContainer(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string::npos && (text[first] == '{' || text[first] == '[') && IsJsonText(text);
}

// How strings that are not valid JSON in the module's form are written.
enum class RawContainers { kKept, kQuoted };

// The text's bytes for the host's byte-by-byte reader: the second byte 0x5C of a double-byte
// character doubled, as the module's form writes it, every other byte as it is.
std::string HostBytesOf(const std::string& text, const LeadBytes& leadBytes) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  while (p < end) {
    const std::size_t length = AnsiCharLength(leadBytes, p, end);
    out.append(reinterpret_cast<const char*>(p), length);
    if (length == 2 && p[1] == '\\') out += '\\';
    p += length;
  }
  return out;
}

void AppendResultString(std::string& out, const char* begin, const char* end, RawContainers raw,
                        const LeadBytes& leadBytes) {
  std::string partForm;
  AppendCompactString(partForm, begin, end, JsonReader::kHost, leadBytes);
  if (IsValidPartForm(partForm)) {
    out += partForm;
    return;
  }
  const std::string text = TextOf(begin, end);
  const std::string hostBytes = raw == RawContainers::kKept ? HostBytesOf(text, leadBytes) : std::string();
  if (raw == RawContainers::kKept && IsJsonContainer(hostBytes)) {
    out += hostBytes;
  } else {
    AppendQuoted(out, text);
  }
}

// A member name: quoted as it is when it needs no escaping, else in the standard quoted form, so
// that no two names of an object read alike.
void AppendResultName(std::string& out, const char* begin, const char* end, const LeadBytes& leadBytes) {
  const std::string text = TextOf(begin, end);
  std::string partForm;
  AppendCompactString(partForm, begin, end, JsonReader::kHost, leadBytes);
  const bool quotedAsItIs = partForm.size() == text.size() + 2 && partForm.compare(1, text.size(), text) == 0;
  if (quotedAsItIs && IsJsonText(partForm)) {
    out += partForm;
  } else {
    AppendQuoted(out, text);
  }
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

// The result's form of what stands in arrays and objects.
struct ResultForm {
  RawContainers raw;
  const LeadBytes& leadBytes;
  void AppendText(std::string& out, const char* begin, const char* end) const {
    AppendResultString(out, begin, end, raw, leadBytes);
  }
  void AppendName(std::string& out, const char* begin, const char* end) const {
    AppendResultName(out, begin, end, leadBytes);
  }
  void AppendScalar(std::string& out, const Json::Value& value) const { AppendResultScalar(out, value); }
};

}  // namespace

bool IsJsonText(const std::string& text) { return JsonCheck(text).IsOneValue(); }

std::string WriteResultJson(const Json::Value& value, const LeadBytes& leadBytes) {
  std::string text = WriteCompactJson(value, JsonReader::kHost, leadBytes);
  if (IsJsonText(text)) return text;
  text.clear();
  AppendJsonValue(text, value, ResultForm{RawContainers::kKept, leadBytes});
  if (IsJsonText(text)) return text;
  // Only nesting can still be too deep: an object or array kept as text adds its own levels.
  text.clear();
  AppendJsonValue(text, value, ResultForm{RawContainers::kQuoted, leadBytes});
  return text;
}

std::string WriteResultJson(const Json::Value& value) { return WriteResultJson(value, LeadBytes()); }
