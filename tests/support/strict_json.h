// strict_json.h: JSON as a Unicode host or a gateway handles it with a standard library: written with standard
// quoting and UTF-8 as it is, read strictly (one value, no comments, each name once).
#pragma once

#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <string>

inline std::string StandardJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

inline bool ReadStrictly(const std::string& text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
}
