// gzip.h: gzip through the compressor the HTTP library ships with (the simulator's /gzip answers, and
// the tests' servers).
#pragma once

#include <httplib.h>

#include <string>

inline std::string GzipBytes(const std::string& bytes) {
  std::string out;
  httplib::detail::gzip_compressor compressor;
  compressor.compress(bytes.data(), bytes.size(), true, [&out](const char* data, std::size_t length) {
    out.append(data, length);
    return true;
  });
  return out;
}
