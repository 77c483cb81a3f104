// compact_json.cpp: the module's JSON writer: compact, with its own rules for reals and strings.
#include "envelope/compact_json.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "%#.16g", then trailing zeros after the decimal point cut down to one.
std::string RealText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%#.16g", value);
  std::string text = buffer;
  if (text.empty() || text.back() != '0') return text;
  const std::size_t last = text.find_last_not_of('0');
  if (last == std::string::npos) return text;
  std::size_t k = last;
  if (text[k] != '.') {
    while (k > 0 && IsDigit(text[k - 1])) --k;
    if (k == 0 || text[k - 1] != '.') return text;  // e.g. an exponent stands between
  }
  text.resize(last + 2);
  return text;
}

bool IsControl(unsigned char c) { return c >= 0x01 && c <= 0x1F; }

bool NeedsEscaping(const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || IsControl(c)) return true;
  }
  return false;
}

// A text (value or member name) up to its first NUL, by the writer's string rule. The text goes out in
// runs, not character by character.
void AppendString(std::string& out, const char* begin, const char* end) {
  const char* nul = static_cast<const char*>(std::memchr(begin, 0, static_cast<std::size_t>(end - begin)));
  if (nul) end = nul;
  if (!NeedsEscaping(begin, end)) {
    out += '"';
    out.append(begin, end);
    out += '"';
    return;
  }
  static const char kHex[] = "0123456789ABCDEF";
  const char* run = begin;
  for (const char* p = begin; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!IsControl(c)) continue;
    out.append(run, p);
    const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F]};
    out.append(escape, sizeof escape);
    run = p + 1;
  }
  out.append(run, end);
}

void AppendValue(std::string& out, const Json::Value& value);

void AppendNumber(std::string& out, const Json::Value& value) {
  // Integers outside the 32-bit ranges are reals in the module's value model.
  if (value.type() == Json::intValue) {
    const Json::Int64 n = value.asInt64();
    if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max()) {
      out += std::to_string(n);
      return;
    }
  } else if (value.type() == Json::uintValue) {
    const Json::UInt64 n = value.asUInt64();
    if (n <= std::numeric_limits<std::uint32_t>::max()) {
      out += std::to_string(n);
      return;
    }
  }
  out += RealText(value.asDouble());
}

void AppendValue(std::string& out, const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      out += "null";
      break;
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      AppendNumber(out, value);
      break;
    case Json::booleanValue:
      out += value.asBool() ? "true" : "false";
      break;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      static const char kEmpty[] = "";
      if (!value.getString(&begin, &end)) begin = end = kEmpty;
      AppendString(out, begin, end);
      break;
    }
    case Json::arrayValue: {
      out += '[';
      for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        if (i > 0) out += ',';
        AppendValue(out, value[i]);
      }
      out += ']';
      break;
    }
    case Json::objectValue: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        const char* end = nullptr;
        const char* begin = it.memberName(&end);
        AppendString(out, begin, end);
        out += ':';
        AppendValue(out, *it);
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string WriteCompactJson(const Json::Value& value) {
  std::string out;
  AppendValue(out, value);
  return out;
}
