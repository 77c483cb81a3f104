// json_text_counts.h: what a JSON text holds, counted before it is parsed, as the module's reader splits it into
// strings, comments and the rest.
#pragma once

#include <cstddef>

struct JsonTextCounts {
  // At least as many as the values a parse of the text makes, whether it succeeds or fails midway, and exactly as
  // many for a text that parses with each name once in each object: one for the root, one for each "{" or "["
  // that does not close at once (its first member or element) and one for each "," (every further one),
  // outside strings and comments.
  std::size_t values = 0;
  // The members the root object names in the text (its ":" at the first level), a name given twice counted twice;
  // 0 when the root is no object. Of a text that parses, each member has exactly one.
  std::size_t rootMembers = 0;
  // Whether a string's escapes spell no Unicode text: a \u escape of a UTF-16 surrogate that is not one half
  // of a pair (a high one followed by anything but the escape of a low one, a low one without a high one before
  // it). The reader would take the first for the character its arithmetic makes of any next escape, and keep the
  // second as a code that no UTF-8 text holds.
  bool unpairedSurrogate = false;
};

// Counts the text from `begin` to `end` up to where its root object or array closes (text after it is not read by
// the reader, and not counted), and looks at the escapes of its strings on the way.
JsonTextCounts CountJsonText(const char* begin, const char* end);
