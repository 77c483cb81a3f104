// json_rules.h: how the module parses JSON texts and reads values as text or integer.
#pragma once

#include <json/value.h>
#include <string>

#include "host/codepage.h"

// How ConvertTexts converts a text: a function of the text, or a call's code page from UTF-8 into the host's.
class TextConversion {
 public:
  TextConversion(std::string (*convert)(const std::string&)) : convert_(convert) {}  // NOLINT: implicit by design
  TextConversion(const CallCodePage& page) : page_(&page) {}                          // NOLINT: implicit by design
  std::string operator()(const std::string& text) const { return page_ ? page_->FromUtf8(text) : convert_(text); }

 private:
  std::string (*convert_)(const std::string&) = nullptr;
  const CallCodePage* page_ = nullptr;
};

// Parses with JsonCpp's Json::Reader and its default features (comments allowed, any
// root, text after the first value ignored). False on a syntax error, an empty text, or a
// member name that holds a NUL byte at any depth.
bool ParseJson(const char* text, Json::Value& root);

// Parses a host's request as ParseJson does; false too when a string value holds a NUL byte ("\u0000"), which
// every text written from it would end at, so that the gateway would get less than the host sent.
bool ParseRequestJson(const char* text, Json::Value& root);

// Whether the \u escapes in the strings of the text spell Unicode text: no escaped UTF-16 surrogate without its
// pair (see JsonTextCounts::unpairedSurrogate). A host's request that fails this is refused, not sent as "?".
bool EscapesSpellUnicode(const char* text);

// Reads a value as text: null gives "", a string its bytes up to its first NUL, a
// boolean "true" or "false". False (and `out` untouched) for every other kind.
bool ReadAsText(const Json::Value& value, std::string& out);

// Reads a value as a 32-bit integer: null 0, an integer in range its value, a real in
// range truncated toward zero, a boolean 0 or 1. False for every other kind.
bool ReadAsInt(const Json::Value& value, int& out);

// The value with every string and every member name passed through `convert`: the gateway's answer,
// parsed in the UTF-8 it is written in, then given the texts of the ANSI code page. Members whose
// converted names meet are one member: the one that stood later in the text the value was parsed
// from, as the reader keeps the later of two equal names (a value made otherwise: the later by name).
Json::Value ConvertTexts(const Json::Value& value, TextConversion convert);
// The same over a value it may take apart (left in an unspecified state): its texts are converted
// where it holds them, without a second tree.
Json::Value ConvertTexts(Json::Value&& value, TextConversion convert);

// Reads the gateway's answer: parses the UTF-8 text as ParseJson does and converts its texts with
// `convert` into `answer`. False, a malformed answer, when the text does not parse, when it holds
// more than kMostAnswerValues values (counted before it is parsed, so that no answer can make a
// call's memory grow without bound), when its escapes spell no Unicode text (EscapesSpellUnicode), or
// when its root object names a member twice, compared as the reader decodes the names ("\u0063ode" is
// "code") or as they read after conversion.
bool ParseAnswerJson(const char* utf8Text, TextConversion convert, Json::Value& answer);
