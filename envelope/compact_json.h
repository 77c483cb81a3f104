// compact_json.h: the module's own JSON text form (no blanks, no final line feed).
#pragma once

#include <json/value.h>
#include <string>

// Writes a value in the module's text form. Numbers outside the 32-bit ranges are
// written as reals; strings holding a quote, a backslash or a control byte are written
// without quotes, control bytes as \u00XX; texts end at their first NUL.
std::string WriteCompactJson(const Json::Value& value);

// Appends one text (a value or a member name) up to its first NUL in the writer's string form:
// quoted when it holds no quote, backslash or control byte, else unquoted with control bytes as \u00XX.
void AppendCompactString(std::string& out, const char* begin, const char* end);
