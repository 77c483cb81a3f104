// json_rules.cpp: parsing with Json::Reader and the module's rules for reading values.
#include "envelope/json_rules.h"

#include <json/reader.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "host/codepage.h"

namespace {
// The words of JsonCpp's error when a string value cannot be allocated.
constexpr const char* kJsonAllocationFailure = "Failed to allocate";

// True when a member name anywhere in the value holds a NUL byte ("\u0000" in the text).
bool HasNulInMemberName(const Json::Value& value) {
  if (!value.isObject() && !value.isArray()) return false;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (value.isObject()) {
      const char* end = nullptr;
      const char* begin = it.memberName(&end);
      if (std::memchr(begin, 0, static_cast<std::size_t>(end - begin))) return true;
    }
    if (HasNulInMemberName(*it)) return true;
  }
  return false;
}
}  // namespace

bool ParseJson(const char* text, Json::Value& root) {
  if (!text) return false;
  try {
    Json::Reader reader;  // default features: comments allowed, any root, trailing text ignored
    // Every text is written up to its first NUL, so such a name would be written as a second
    // member of the name before the NUL: the text is not taken as JSON.
    return reader.parse(text, text + std::strlen(text), root, true) && !HasNulInMemberName(root);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // JsonCpp reports a string it could not allocate as a runtime error of its own: that is
    // exhausted memory, not a text that is not JSON.
    if (std::strstr(e.what(), kJsonAllocationFailure)) throw std::bad_alloc();
    return false;  // the reader throws on nesting deeper than its limit
  }
}

bool ReadAsText(const Json::Value& value, std::string& out) {
  switch (value.type()) {
    case Json::nullValue:
      out.clear();
      return true;
    case Json::booleanValue:
      out = value.asBool() ? "true" : "false";
      return true;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      if (!begin) { out.clear(); return true; }
      const char* nul = static_cast<const char*>(std::memchr(begin, 0, static_cast<std::size_t>(end - begin)));
      out.assign(begin, nul ? nul : end);
      return true;
    }
    default:
      return false;
  }
}

bool ReadAsInt(const Json::Value& value, int& out) {
  constexpr double kMin = std::numeric_limits<int>::min();
  constexpr double kMax = std::numeric_limits<int>::max();
  switch (value.type()) {
    case Json::nullValue:
      out = 0;
      return true;
    case Json::booleanValue:
      out = value.asBool() ? 1 : 0;
      return true;
    case Json::intValue: {
      const Json::Int64 n = value.asInt64();
      if (n < kMin || n > kMax) return false;  // a real outside the range
      out = static_cast<int>(n);
      return true;
    }
    case Json::uintValue: {
      const Json::UInt64 n = value.asUInt64();
      if (n > static_cast<Json::UInt64>(kMax)) return false;  // unsigned, or a real outside the range
      out = static_cast<int>(n);
      return true;
    }
    case Json::realValue: {
      const double d = value.asDouble();
      if (!(d >= kMin && d <= kMax)) return false;
      out = static_cast<int>(std::trunc(d));
      return true;
    }
    default:
      return false;
  }
}

namespace {

// Whether `convert` gives ASCII as it is: then texts of ASCII alone are kept without a conversion.
bool KeepsAscii(std::string (*convert)(const std::string&)) {
  std::string ascii;
  for (char c = 1; c > 0; ++c) ascii += c;
  return convert(ascii) == ascii;
}

bool IsAscii(const char* begin, const char* end) {
  const auto length = static_cast<std::size_t>(end - begin);
  return AsciiRunLength(reinterpret_cast<const unsigned char*>(begin), length) == length;
}

// ConvertTexts over a value it may take apart: strings that stay as they are move into the result.
Json::Value ConvertTaken(Json::Value&& value, std::string (*convert)(const std::string&), bool keepsAscii) {
  switch (value.type()) {
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      if (!value.getString(&begin, &end) || !begin) return std::move(value);
      if (keepsAscii && IsAscii(begin, end)) return std::move(value);
      return Json::Value(convert(std::string(begin, end)));
    }
    case Json::arrayValue: {
      Json::Value converted(Json::arrayValue);
      for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        converted.append(ConvertTaken(std::move(value[i]), convert, keepsAscii));
      }
      return converted;
    }
    case Json::objectValue: {
      Json::Value converted(Json::objectValue);
      for (auto it = value.begin(); it != value.end(); ++it) {
        const char* end = nullptr;
        const char* begin = it.memberName(&end);
        converted[convert(std::string(begin, end))] = ConvertTaken(std::move(*it), convert, keepsAscii);
      }
      return converted;
    }
    default:
      return std::move(value);
  }
}

}  // namespace

Json::Value ConvertTexts(Json::Value&& value, std::string (*convert)(const std::string&)) {
  return ConvertTaken(std::move(value), convert, KeepsAscii(convert));
}

Json::Value ConvertTexts(const Json::Value& value, std::string (*convert)(const std::string&)) {
  return ConvertTexts(Json::Value(value), convert);
}
