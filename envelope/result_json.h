// result_json.h: the text form of the result JSON written into the host's buffer, and the test of
// whether a text is JSON that a host can parse.
#pragma once

#include <json/value.h>
#include <string>

#include "host/codepage.h"

// Writes the result for the host, which reads it byte by byte in its code page (`leadBytes` start its
// double-byte characters). A result that the module's own text form for the host (WriteCompactJson
// with JsonReader::kHost) writes as valid JSON is written exactly so. Otherwise every string is written in that form
// when the form alone is valid JSON; else, when its bytes are one JSON object or array, as
// those bytes; else as a standard quoted JSON string (\" \\ and \u00XX for control bytes).
// Member names are written quoted, in the standard form when they need escaping.
std::string WriteResultJson(const Json::Value& value, const LeadBytes& leadBytes);

// The same with every byte taken on its own, as in a single-byte code page.
std::string WriteResultJson(const Json::Value& value);

// True when the text is one JSON value (blanks around it allowed) by the standard grammar, with
// bytes from 0x80 up taken as they are, no control byte inside a string, no lone surrogate
// escape, no number beyond 1e308, nesting within the reader's limit, and each member name once
// in every object and without a NUL.
bool IsJsonText(const std::string& text);
