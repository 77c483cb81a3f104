// http_post.h: the HTTP POST of the envelope to the gateway, over libcurl.
#pragma once

#include <cstddef>
#include <string>

#include "host/limits.h"

// The result CurlPost gives when the answer reached kTextBlockSize bytes (not a libcurl code).
constexpr int kAnswerTooLarge = 10001;

// Where CurlWriteToString collects the answer.
struct AnswerSink {
  std::string text;
  bool tooLarge = false;
  bool outOfMemory = false;  // the answer could not be stored: the exchange ends with CURLE_OUT_OF_MEMORY
};

// Posts the envelope (UTF-8) to `url`. 0: the answer stands in `answer` (a kTextBlockSize-byte
// buffer) up to its first NUL; otherwise the error text stands in `message` (kMessageSize bytes)
// and `answer` is untouched. Exhausted memory throws std::bad_alloc.
int PostToUrl(const char* url, char* message, const char* envelope, char* answer);

// Runs the exchange and collects the answer; answers libcurl's result code.
int CurlPost(const char* url, AnswerSink& answer, const char* envelope);

// The text shown to the host for a transport result, in the ANSI code page.
std::string CurlErrorText(int code);

// libcurl's write callback: appends the received bytes to the AnswerSink.
std::size_t CurlWriteToString(char* data, std::size_t size, std::size_t count, void* target);
