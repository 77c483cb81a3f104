// compact_json.cpp: the module's JSON writer: compact, with its own rules for reals (envelope/real_text.cpp)
// and strings.
#include "envelope/compact_json.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "envelope/real_text.h"

namespace {

// How strings are written: who reads them, and which bytes start a double-byte character.
struct StringForm {
  JsonReader reader;
  const LeadBytes& leadBytes;
};

// Calls `visit` for each character of the text from `begin` to `end`: its first byte and its length (1, or 2
// for a lead byte and its second byte).
template <typename Visit>
void ForEachCharacter(const char* begin, const char* end, const LeadBytes& leadBytes, Visit visit) {
  const auto* p = reinterpret_cast<const unsigned char*>(begin);
  const auto* const last = reinterpret_cast<const unsigned char*>(end);
  while (p < last) {
    const std::size_t length = AnsiCharLength(leadBytes, p, last);
    visit(p, length);
    p += length;
  }
}

// What each byte is to the writer's string rule: an ordinary byte, one that makes the text be written
// unquoted, the NUL that ends the text, or a byte at or above 0x80, which may lead a double-byte character.
enum ByteClass : unsigned char { kOrdinary, kEscaped, kEnd, kHigh };

struct ByteClasses {
  ByteClass of[256] = {};
  constexpr ByteClasses() {
    of[0] = kEnd;
    for (unsigned byte = 0x01; byte <= 0x1F; ++byte) of[byte] = kEscaped;
    of[static_cast<unsigned char>('"')] = kEscaped;
    of[static_cast<unsigned char>('\\')] = kEscaped;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) of[byte] = kHigh;
  }
};
constexpr ByteClasses kByteClasses{};

// What the writer's string rule needs to know of a text, found in one pass.
struct TextScan {
  const char* end = nullptr;        // the text's end: its first NUL, else the end it was given
  bool needsEscaping = false;       // a quote, a backslash or a control byte of its own
  bool hasSecondBackslash = false;  // a double-byte character whose second byte is 0x5C
};

TextScan ScanText(const char* begin, const char* end, const LeadBytes& leadBytes) {
  TextScan scan;
  const auto* p = reinterpret_cast<const unsigned char*>(begin);
  const auto* last = reinterpret_cast<const unsigned char*>(end);
  while (p < last) {
    switch (kByteClasses.of[*p]) {
      case kOrdinary:
        ++p;
        break;
      case kEscaped:
        scan.needsEscaping = true;
        ++p;
        break;
      case kEnd:
        last = p;
        break;
      case kHigh:
        // A NUL is no second byte, so a lead byte before the text's first NUL stands alone, as it stands at
        // the end of the text cut there.
        if (leadBytes.isLead[*p] && last - p > 1 && IsAnsiSecondByte(p[1])) {
          if (p[1] == '\\') scan.hasSecondBackslash = true;
          p += 2;
        } else {
          ++p;
        }
        break;
    }
  }
  scan.end = reinterpret_cast<const char*>(last);
  return scan;
}

// A double-byte character, with its second byte 0x5C escaped for a host's byte-by-byte reader.
void AppendDoubleByte(std::string& out, const unsigned char* c, const StringForm& form) {
  out += static_cast<char>(c[0]);
  if (c[1] == '\\' && form.reader == JsonReader::kHost) out += '\\';
  out += static_cast<char>(c[1]);
}

// A text (value or member name) up to its first NUL, by the writer's string rule.
void AppendString(std::string& out, const char* begin, const char* end, const StringForm& form) {
  const TextScan scan = ScanText(begin, end, form.leadBytes);
  end = scan.end;
  const bool quoted = !scan.needsEscaping;
  if (quoted && !(scan.hasSecondBackslash && form.reader == JsonReader::kHost)) {
    out += '"';
    out.append(begin, end);
    out += '"';
    return;
  }
  static const char kHex[] = "0123456789ABCDEF";
  if (quoted) out += '"';
  ForEachCharacter(begin, end, form.leadBytes, [&](const unsigned char* c, std::size_t length) {
    if (length == 2) {
      AppendDoubleByte(out, c, form);
    } else if (!quoted && *c >= 0x01 && *c <= 0x1F) {
      out += "\\u00";
      out += kHex[*c >> 4];
      out += kHex[*c & 0x0F];
    } else {
      out += static_cast<char>(*c);
    }
  });
  if (quoted) out += '"';
}

template <typename Integer>
void AppendInteger(std::string& out, Integer n) {
  char text[24];
  out.append(text, std::to_chars(text, text + sizeof text, n).ptr);
}

void AppendReal(std::string& out, double value) {
  char text[kRealTextSize];
  out.append(text, WriteRealText(value, text));
}

// Null, booleans and numbers; integers outside the 32-bit ranges are reals in the module's value model.
void AppendScalarValue(std::string& out, const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      out += "null";
      break;
    case Json::booleanValue:
      out += value.asBool() ? "true" : "false";
      break;
    case Json::intValue: {
      const Json::Int64 n = value.asInt64();
      if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max()) {
        AppendInteger(out, n);
      } else {
        AppendReal(out, value.asDouble());
      }
      break;
    }
    case Json::uintValue: {
      const Json::UInt64 n = value.asUInt64();
      if (n <= std::numeric_limits<std::uint32_t>::max()) {
        AppendInteger(out, n);
      } else {
        AppendReal(out, value.asDouble());
      }
      break;
    }
    default:
      AppendReal(out, value.asDouble());
      break;
  }
}

// The module's form of what stands in arrays and objects.
struct ModuleForm {
  StringForm strings;
  void AppendText(std::string& out, const char* begin, const char* end) const { AppendString(out, begin, end, strings); }
  void AppendName(std::string& out, const char* begin, const char* end) const { AppendString(out, begin, end, strings); }
  void AppendScalar(std::string& out, const Json::Value& value) const { AppendScalarValue(out, value); }
};

// True when the text is made of hexadecimal digits only; written without branches, so that the compiler
// compares many bytes at a time (the sealed text of a large request is megabytes).
bool IsHexDigits(const char* begin, const char* end) {
  unsigned bad = 0;
  for (const char* p = begin; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    const auto digit = static_cast<unsigned char>(c - '0');
    const auto letter = static_cast<unsigned char>((c | 0x20) - 'a');
    bad |= static_cast<unsigned>(digit > 9) & static_cast<unsigned>(letter > 5);
  }
  return bad == 0;
}

// The module's form with one string value left out: where its text would stand is recorded instead.
struct FormAroundHole {
  ModuleForm module;
  const char* hole;
  mutable std::size_t holeAt = std::string::npos;
  mutable std::size_t holeLength = 0;
  void AppendText(std::string& out, const char* begin, const char* end) const {
    if (begin == hole && holeAt == std::string::npos && IsHexDigits(begin, end)) {
      out += "\"\"";
      holeAt = out.size() - 1;
      holeLength = static_cast<std::size_t>(end - begin);
      return;
    }
    module.AppendText(out, begin, end);
  }
  void AppendName(std::string& out, const char* begin, const char* end) const { module.AppendName(out, begin, end); }
  void AppendScalar(std::string& out, const Json::Value& value) const { module.AppendScalar(out, value); }
};

}  // namespace

TextAroundHole WriteCompactJsonAround(const Json::Value& value, const char* hole, JsonReader reader,
                                      const LeadBytes& leadBytes) {
  TextAroundHole text;
  const FormAroundHole form{ModuleForm{StringForm{reader, leadBytes}}, hole};
  AppendJsonValue(text.head, value, form);
  if (form.holeAt == std::string::npos) return text;
  text.found = true;
  text.holeLength = form.holeLength;
  text.tail.assign(text.head, form.holeAt, std::string::npos);
  text.head.resize(form.holeAt);
  return text;
}

std::string WriteCompactJson(const Json::Value& value, JsonReader reader, const LeadBytes& leadBytes) {
  std::string out;
  AppendJsonValue(out, value, ModuleForm{StringForm{reader, leadBytes}});
  return out;
}

std::string WriteCompactJson(const Json::Value& value) {
  return WriteCompactJson(value, JsonReader::kGateway, LeadBytes());
}

void AppendCompactString(std::string& out, const char* begin, const char* end, JsonReader reader,
                         const LeadBytes& leadBytes) {
  AppendString(out, begin, end, StringForm{reader, leadBytes});
}
