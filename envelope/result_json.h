// result_json.h: the text form of the result JSON written into the host's buffer, and the test of
// whether a text is JSON that a host can parse.
#pragma once

#include <json/value.h>
#include <string>

#include "host/codepage.h"

// Writes the result for the host. Every string and member name is a standard quoted JSON string (\" and
// \\, control bytes as \u00XX with upper-case digits, bytes from 0x80 up as they are: every byte 0x5C, the
// second byte of a double-byte character included, is written as \\, for a host that reads its code page
// byte by byte); null, booleans and numbers as the module's text form writes them (a real of 16 integer
// digits gets the 0 after its point). No text can add, remove or repeat a member: the result is JSON
// whatever its texts.
std::string WriteResultJson(const Json::Value& value);

// The success result: written as above, except its top-level string `data`, the opened answer data, which
// stands in it as nested JSON when its text holds a quote, a backslash or a control byte and is exactly one
// JSON object or array, each name once (`leadBytes` start the host's double-byte characters, whose second
// byte is no syntax): in the module's text form when that form is such JSON, else as its own bytes (its
// second bytes 0x5C doubled) when those are (line breaks between its tokens). Any other opened text is a
// quoted string.
std::string WriteSuccessResultJson(const Json::Value& value, const LeadBytes& leadBytes);

// True when the text is one JSON value (blanks around it allowed) by the standard grammar, with
// bytes from 0x80 up taken as they are, no control byte inside a string, no lone surrogate
// escape, no number beyond 1e308, nesting within the reader's limit, and each member name once
// in every object and without a NUL.
bool IsJsonText(const std::string& text);
