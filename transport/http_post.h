// http_post.h: the HTTP POST of the envelope to the gateway, over libcurl.
#pragma once

#include <cstddef>
#include <string>

#include <curl/curl.h>

#include "host/codepage.h"
#include "host/limits.h"
#include "host/text_block.h"

// The result CurlPost gives when the answer reached kTextBlockSize bytes (not a libcurl code).
constexpr int kAnswerTooLarge = 10001;
// The result CurlPost gives when the module's own memory ran out (not a libcurl code).
constexpr int kModuleOutOfMemory = 10002;

// Where CurlWriteToBuffer puts the answer: straight into the caller's buffer, as it arrives.
struct AnswerSink {
  char* buffer = nullptr;  // kTextBlockSize bytes, or the data of `block`
  // When set, the block the answer is received into, grown as the answer needs (`buffer` follows it).
  TextBlock* block = nullptr;
  std::size_t length = 0;  // the bytes received into it so far
  bool tooLarge = false;   // the answer and its NUL would not fit: the exchange ended
  bool outOfMemory = false;  // the block could not grow: the exchange ended
  // After a libcurl failure: why, as libcurl's error buffer tells it, and the host and port concerned
  // ("SSL certificate problem: self-signed certificate (localhost:8443)"); empty when libcurl said nothing.
  std::string failure;
};

// Posts the envelope (UTF-8) to `url`, receiving the answer straight into `answer` (a kTextBlockSize-byte
// buffer). 0: the answer stands in `answer` up to its first NUL, with a NUL after it (what followed a NUL
// inside the answer is zeroed again); otherwise the error text stands in `message` (kMessageSize bytes), every
// byte of `answer` that received part of an answer is zeroed again (a zero-filled buffer stays zero-filled,
// the rest as it was) and, when `detail` is not null, the failure's detail (AnswerSink::failure, cut to
// kMessageSize bytes with its NUL) stands in `detail`. The module's own exhausted memory throws
// std::bad_alloc; libcurl's CURLE_OUT_OF_MEMORY is a failure with libcurl's text.
int PostToUrl(const char* url, char* message, const char* envelope, char* answer, char* detail = nullptr);

// PostToUrl as a call makes it: the answer received into its block, grown as far as the answer needs (and
// recorded as written there), the error text in the call's code page.
int PostToUrl(const char* url, char* message, const char* envelope, TextBlock& answer, char* detail,
              const CallCodePage& page);

// Runs the exchange, receiving the answer into the sink's buffer; answers libcurl's result code.
int CurlPost(const char* url, AnswerSink& answer, const char* envelope);

// Connects to `url` and, for https, completes the TLS handshake with the exchange's own verification and
// trusted authorities (LUMORA_CA_BUNDLE, else the system's store), within `timeoutSeconds`; sends no request.
// Answers libcurl's result code; on a failure `failure` says why, as AnswerSink::failure does.
int ShakeHands(const char* url, long timeoutSeconds, std::string& failure);

// The text shown to the host for a transport result, in the host's code page of `page`.
std::string CurlErrorText(int code, const CallCodePage& page = CallCodePage(HostCodePage::kAnsi));

// libcurl's write callback: appends the received bytes to the AnswerSink's buffer (growing its block, when it
// has one), keeping room for a NUL.
std::size_t CurlWriteToBuffer(char* data, std::size_t size, std::size_t count, void* target);
