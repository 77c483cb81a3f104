// compact_json.h: the module's own JSON text form (no blanks, no final line feed).
#pragma once

#include <json/value.h>
#include <string>

#include "host/codepage.h"

// Who reads a written text, which decides how the second byte 0x5C of a double-byte character is
// written.
enum class JsonReader {
  kGateway,  // the text becomes UTF-8 before it is read (the envelope, the sealed data): every byte
             // of a double-byte character is written as it is
  kHost,     // the host reads it byte by byte in its code page (the result): such a 0x5C byte is
             // written as "\\", so that the host's reader takes it for the byte it is
};

// Writes a value in the module's text form. Numbers outside the 32-bit ranges are
// written as reals; strings holding a quote, a backslash or a control byte are written
// without quotes, control bytes as \u00XX; texts end at their first NUL. The second byte
// of a double-byte character (a lead byte of `leadBytes` and the byte after it) is part of
// its character, never a quote or a backslash of its own.
std::string WriteCompactJson(const Json::Value& value, JsonReader reader, const LeadBytes& leadBytes);

// The text form with every byte taken on its own, as in a single-byte code page.
std::string WriteCompactJson(const Json::Value& value);

// The text form of `value` cut around one string value that is passed through as it stands: the value whose
// text begins at `hole` (the address the value holds, as a Json::StaticString gives it) and is made of
// hexadecimal digits only, which every reader and code page takes as they are. The whole text is `head`, the
// hole's text (`holeLength` bytes), then `tail`, the quotes around it in `head` and `tail`; `found` is false (and
// the text all in `head`) when no such value stands in `value`.
struct TextAroundHole {
  std::string head;
  std::string tail;
  bool found = false;
  std::size_t holeLength = 0;
};
TextAroundHole WriteCompactJsonAround(const Json::Value& value, const char* hole, JsonReader reader,
                                      const LeadBytes& leadBytes);

// Appends one text (a value or a member name) up to its first NUL in the writer's string form for
// `reader`: quoted when it holds no quote, backslash or control byte of its own, else unquoted with
// control bytes as \u00XX.
void AppendCompactString(std::string& out, const char* begin, const char* end, JsonReader reader,
                         const LeadBytes& leadBytes);

// The layout of a value's text form, shared by the module's form and the result's: arrays and objects with
// their separators, and what stands in them written by `form`: form.AppendText(out, begin, end) for a
// string value, form.AppendName(out, begin, end) for a member name, form.AppendScalar(out, value) for null,
// booleans and numbers.
template <typename Form>
void AppendJsonValue(std::string& out, const Json::Value& value, const Form& form) {
  switch (value.type()) {
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      static const char kEmpty[] = "";
      if (!value.getString(&begin, &end)) begin = end = kEmpty;
      form.AppendText(out, begin, end);
      break;
    }
    case Json::arrayValue:
      out += '[';
      for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        if (i > 0) out += ',';
        AppendJsonValue(out, value[i], form);
      }
      out += ']';
      break;
    case Json::objectValue: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(), last = value.end(); it != last; ++it) {
        if (!first) out += ',';
        first = false;
        const char* end = nullptr;
        const char* begin = it.memberName(&end);
        form.AppendName(out, begin, end);
        out += ':';
        AppendJsonValue(out, *it, form);
      }
      out += '}';
      break;
    }
    default:
      form.AppendScalar(out, value);
      break;
  }
}
