// json_rules.cpp: parsing with Json::Reader and the module's rules for reading values.
#include "envelope/json_rules.h"

#include <json/reader.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "envelope/json_text_counts.h"
#include "host/codepage.h"
#include "host/limits.h"

namespace {
// The words of JsonCpp's error when a string value cannot be allocated.
constexpr const char* kJsonAllocationFailure = "Failed to allocate";

// Whether the text holds the escape "\u0000", without which no parsed name or text holds a NUL (the text
// itself ends at its first NUL).
bool MayHoldNul(const char* begin, const char* end) {
  static const char kEscape[] = "\\u0000";
  const std::size_t length = sizeof kEscape - 1;
  for (const char* at = begin; static_cast<std::size_t>(end - at) >= length; ++at) {
    at = static_cast<const char*>(std::memchr(at, '\\', static_cast<std::size_t>(end - at)));
    if (!at || static_cast<std::size_t>(end - at) < length) return false;
    if (std::memcmp(at, kEscape, length) == 0) return true;
  }
  return false;
}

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

// True when a string anywhere in the value holds a NUL byte.
bool HasNulInText(const Json::Value& value) {
  if (value.isString()) {
    const char* begin = nullptr;
    const char* end = nullptr;
    return value.getString(&begin, &end) && begin && std::memchr(begin, 0, static_cast<std::size_t>(end - begin));
  }
  if (!value.isObject() && !value.isArray()) return false;
  for (const Json::Value& member : value) {
    if (HasNulInText(member)) return true;
  }
  return false;
}
}  // namespace

bool ParseJson(const char* text, Json::Value& root) {
  if (!text) return false;
  try {
    Json::Reader reader;  // default features: comments allowed, any root, trailing text ignored
    // Every text is written up to its first NUL, so such a name would be written as a second
    // member of the name before the NUL: the text is not taken as JSON. Comments are read and
    // dropped: nothing writes them, and kept they would cost memory for every value they precede.
    const char* const end = text + std::strlen(text);
    return reader.parse(text, end, root, false) && !(MayHoldNul(text, end) && HasNulInMemberName(root));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // JsonCpp reports a string it could not allocate as a runtime error of its own: that is
    // exhausted memory, not a text that is not JSON.
    if (std::strstr(e.what(), kJsonAllocationFailure)) throw std::bad_alloc();
    return false;  // the reader throws on nesting deeper than its limit
  }
}

bool ParseRequestJson(const char* text, Json::Value& root) {
  if (!ParseJson(text, root)) return false;
  return !(MayHoldNul(text, text + std::strlen(text)) && HasNulInText(root));
}

bool EscapesSpellUnicode(const char* text) {
  return !text || !CountJsonText(text, text + std::strlen(text)).unpairedSurrogate;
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

using Convert = TextConversion;

// Whether `convert` gives ASCII as it is: then texts of ASCII alone are kept without a conversion.
bool KeepsAscii(Convert convert) {
  std::string ascii;
  for (char c = 1; c > 0; ++c) ascii += c;
  return convert(ascii) == ascii;
}

bool IsAscii(const char* begin, const char* end) {
  const auto length = static_cast<std::size_t>(end - begin);
  return AsciiRunLength(reinterpret_cast<const unsigned char*>(begin), length) == length;
}

// Whether every member name of an object stays as it is under the conversion.
bool NamesStay(const Json::Value& object, bool keepsAscii) {
  if (!keepsAscii) return object.empty();
  for (auto it = object.begin(); it != object.end(); ++it) {
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    if (!IsAscii(begin, end)) return false;
  }
  return true;
}

// The members of an object in the order they stand in the text it was parsed from (the reader records where
// each value starts); in a value made otherwise every offset is 0 and the members keep the order of their names.
std::vector<Json::ValueIterator> InOrderOfAppearance(Json::Value& object) {
  std::vector<Json::ValueIterator> members;
  members.reserve(object.size());
  for (auto it = object.begin(); it != object.end(); ++it) members.push_back(it);
  std::stable_sort(members.begin(), members.end(), [](const Json::ValueIterator& a, const Json::ValueIterator& b) {
    return a->getOffsetStart() < b->getOffsetStart();
  });
  return members;
}

void ConvertInPlace(Json::Value& value, Convert convert, bool keepsAscii);

// An object whose names all stay keeps its members; one whose names change is made again from its members in
// their order of appearance, so that of two names that meet after conversion the later one in the text stays.
// Each member leaves the old object as it enters the new one: the two never hold the members twice.
void ConvertObject(Json::Value& object, Convert convert, bool keepsAscii) {
  if (NamesStay(object, keepsAscii)) {
    for (Json::Value& member : object) ConvertInPlace(member, convert, keepsAscii);
    return;
  }
  Json::Value converted(Json::objectValue);
  for (const Json::ValueIterator& it : InOrderOfAppearance(object)) {
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    const std::string name = convert(std::string(begin, end));
    Json::Value& member = converted[name];
    object.removeMember(begin, end, &member);
    ConvertInPlace(member, convert, keepsAscii);
  }
  object.swapPayload(converted);
}

// Converts the texts where the value holds them: a tree converted as a copy would double the call's memory.
void ConvertInPlace(Json::Value& value, Convert convert, bool keepsAscii) {
  switch (value.type()) {
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      if (!value.getString(&begin, &end) || !begin || (keepsAscii && IsAscii(begin, end))) return;
      Json::Value converted(convert(std::string(begin, end)));
      value.swapPayload(converted);
      return;
    }
    case Json::arrayValue:
      for (Json::Value& element : value) ConvertInPlace(element, convert, keepsAscii);
      return;
    case Json::objectValue:
      ConvertObject(value, convert, keepsAscii);
      return;
    default:
      return;
  }
}

}  // namespace

Json::Value ConvertTexts(Json::Value&& value, Convert convert) {
  ConvertInPlace(value, convert, KeepsAscii(convert));
  return std::move(value);
}

Json::Value ConvertTexts(const Json::Value& value, Convert convert) {
  return ConvertTexts(Json::Value(value), convert);
}

bool ParseAnswerJson(const char* utf8Text, Convert convert, Json::Value& answer) {
  if (!utf8Text) return false;
  // Counted before anything is parsed: a value of the tree costs some hundred bytes, a "{}" of the text two.
  const JsonTextCounts counts = CountJsonText(utf8Text, utf8Text + std::strlen(utf8Text));
  if (counts.values > kMostAnswerValues || counts.unpairedSurrogate) return false;
  Json::Value parsed;
  if (!ParseJson(utf8Text, parsed)) return false;
  answer = ConvertTexts(std::move(parsed), convert);
  // The reader keeps one member of a name given twice, and so does the conversion of names that meet: fewer
  // members than the text names means a member named twice, as the reader decodes names or as the host reads them.
  return !answer.isObject() || answer.size() == counts.rootMembers;
}
