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
};

// Counts the text from `begin` to `end` up to where its root object or array closes (text after it is not read by
// the reader, and not counted).
JsonTextCounts CountJsonText(const char* begin, const char* end);
