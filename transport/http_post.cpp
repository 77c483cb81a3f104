// http_post.cpp: one HTTP POST of the envelope to the gateway over libcurl's easy interface,
// the write callback that puts the answer into the caller's buffer, and the table of error texts.
#include "transport/http_post.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include <curl/curl.h>

#include "host/codepage.h"
#include "host/limits.h"
#include "host/platform.h"
#include "transport/ca_store.h"

namespace {

// The one header line of every request (no blank after the colon).
constexpr const char* kContentTypeLine = "Content-Type:application/json; charset=UTF-8";

// The setting that names a PEM file of trusted certificate authorities.
constexpr const char* kCaBundleSetting = "LUMORA_CA_BUNDLE";

constexpr long kConnectTimeoutSeconds = 13;
constexpr long kExchangeTimeoutSeconds = 30;

// The schemes an exchange may use, for the host's URL and every redirect; an https exchange is
// redirected only to https. libcurl's own limit of redirects (none by default) is set to 30.
constexpr const char* kAllowedProtocols = "http,https";
constexpr const char* kSecureRedirectProtocols = "https";
constexpr long kMostRedirects = 30;

// The room for "host:port" of a failed exchange in its detail (longer host names are cut).
constexpr std::size_t kEndpointSize = 320;

// The texts shown to the host for transport results (UTF-8 here, converted where used).
struct ErrorText {
  int code;
  const char* utf8Text;
};

constexpr ErrorText kErrorTexts[] = {
    {CURLE_OK, "通讯成功"},
    {CURLE_COULDNT_CONNECT, "服务器连接失败。"},
    {CURLE_OPERATION_TIMEDOUT, "连接超时。"},
    {CURLE_SSL_CERTPROBLEM, "服务端验证客户端证书失败。"},
    {CURLE_PEER_FAILED_VERIFICATION, "客户端验证服务端证书失败。"},
    {kAnswerTooLarge, "网关应答报文过长(超过10485759字节)"},
};

static_assert(kTextBlockSize == 10485760, "the too-large text names the limit");

// True when libcurl takes the URL as https (its scheme names are not case-sensitive).
bool IsHttpsUrl(const char* url) {
  const char kScheme[] = "https:";
  for (std::size_t i = 0; i + 1 < sizeof kScheme; ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  return true;
}

// Limits the exchange to http and https, its redirects to at most 30 and, for an https URL, to https.
CURLcode LimitProtocols(CURL* handle, const char* url) {
  const char* redirects = IsHttpsUrl(url) ? kSecureRedirectProtocols : kAllowedProtocols;
  CURLcode result = curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  if (result == CURLE_OK) result = curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, redirects);
  if (result == CURLE_OK) result = curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMostRedirects);
  return result;
}

// Sets the options of one exchange, in the order the gateway contract fixes, then the limits of
// protocols and redirects. Answers CURLE_OK, or the failure of setting the trusted authorities or
// the limits, without which the exchange must not run.
CURLcode SetExchangeOptions(CURL* handle, const char* url, AnswerSink& answer, const char* envelope,
                            curl_slist* headers, const TrustedAuthorities& trusted) {
  curl_easy_setopt(handle, CURLOPT_URL, url);
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, envelope);
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlWriteToBuffer);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(&answer));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  const CURLcode authorities = SetTrustedAuthorities(handle, trusted);
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, kExchangeTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  const CURLcode limited = LimitProtocols(handle, url);
  return authorities != CURLE_OK ? authorities : limited;
}

// The host and port of the URL an exchange last used (a redirect's target included) as "host:port", with
// the scheme's port when the URL names none; empty when libcurl cannot tell. Throws nothing.
void DescribeEndpoint(CURL* handle, char* endpoint, std::size_t size) {
  endpoint[0] = '\0';
  char* url = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) return;
  CURLU* parts = curl_url();
  char* host = nullptr;
  char* port = nullptr;
  if (parts && curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    std::snprintf(endpoint, size, "%s:%s", host, port);
  }
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(parts);
}

// What a failed exchange leaves for its description: libcurl's error buffer and the endpoint it last used.
struct FailureNotes {
  char errorBuffer[CURL_ERROR_SIZE] = {};
  char endpoint[kEndpointSize] = {};
};

// Runs the exchange when its options are set (`set` is CURLE_OK), with libcurl's error buffer in `notes`, and
// notes the endpoint when it fails. Throws nothing: the caller still holds the handle.
CURLcode PerformNoting(CURL* handle, CURLcode set, FailureNotes& notes) {
  if (set == CURLE_OK) set = curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, notes.errorBuffer);
  if (set == CURLE_OK) set = curl_easy_perform(handle);
  if (set != CURLE_OK) DescribeEndpoint(handle, notes.endpoint, sizeof notes.endpoint);
  return set;
}

// libcurl's error buffer, or why the trusted authorities' file was refused (when the failure is that file's),
// and the endpoint, as AnswerSink::failure holds them, on one line (a control byte, which a host name could
// bring, becomes a blank); empty when the buffer is and nothing was refused.
std::string DescribeFailure(CURLcode result, const FailureNotes& notes, const TrustedAuthorities& trusted) {
  const bool refused = result == CURLE_SSL_CACERT_BADFILE && !trusted.refusal.empty();
  std::string failure = refused ? trusted.refusal : std::string(notes.errorBuffer);
  while (!failure.empty() && (failure.back() == '\n' || failure.back() == '\r')) failure.pop_back();
  if (!failure.empty() && notes.endpoint[0] != '\0') failure.append(" (").append(notes.endpoint).append(")");
  for (char& c : failure) c = static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  return failure;
}

// Copies the text up to its first NUL, and a NUL, into a buffer of `size` bytes, cutting it to fit.
void CopyTextWithin(char* buffer, std::size_t size, const char* text) {
  const std::size_t length = strnlen(text, size - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

// Ends the received answer at its first NUL: the NUL after it, and zeros over whatever followed a NUL inside it.
void EndAnswerText(char* answer, std::size_t length) {
  const char* nul = static_cast<const char*>(std::memchr(answer, 0, length));
  const std::size_t text = nul ? static_cast<std::size_t>(nul - answer) : length;
  std::memset(answer + text, 0, length + 1 - text);
}

}  // namespace

namespace {

// PostToUrl over a sink whose buffer (or block) is set.
int PostInto(const char* url, char* message, const char* envelope, AnswerSink& sink, char* detail,
             const CallCodePage& page) {
  int result = 0;
  try {
    result = CurlPost(url, sink, envelope);
  } catch (...) {
    std::memset(sink.buffer, 0, sink.length);  // an exhausted memory after the exchange leaves no part of its answer
    throw;
  }
  if (result == 0) {
    EndAnswerText(sink.buffer, sink.length);  // CurlWriteToBuffer left room for the NUL
    return result;
  }
  if (sink.buffer) std::memset(sink.buffer, 0, sink.length);  // no part of an answer is left behind a failure
  // The module's own exhausted memory ends the call as every other exhaustion does (the handle and
  // the header list are released by now). libcurl's CURLE_OUT_OF_MEMORY, which also stands for a
  // header line over its limit from the server, is a transport failure like any other.
  if (result == kModuleOutOfMemory) throw std::bad_alloc();
  CopyTextWithin(message, kMessageSize, CurlErrorText(result, page).c_str());
  if (detail) CopyTextWithin(detail, kMessageSize, sink.failure.c_str());
  return result;
}

}  // namespace

int PostToUrl(const char* url, char* message, const char* envelope, char* answer, char* detail) {
  AnswerSink sink;
  sink.buffer = answer;
  return PostInto(url, message, envelope, sink, detail, CallCodePage(HostCodePage::kAnsi));
}

int PostToUrl(const char* url, char* message, const char* envelope, TextBlock& answer, char* detail,
              const CallCodePage& page) {
  AnswerSink sink;
  sink.block = &answer;
  sink.buffer = answer.data();
  return PostInto(url, message, envelope, sink, detail, page);
}

int CurlPost(const char* url, AnswerSink& answer, const char* envelope) {
  answer.length = 0;
  answer.failure.clear();
  answer.tooLarge = false;
  answer.outOfMemory = false;
  // Read before the handle exists: nothing may throw while the handle and the list are held.
  const TrustedAuthorities trusted = ChooseTrustedAuthorities(ReadSetting(kCaBundleSetting));
  CURL* handle = curl_easy_init();
  if (!handle) return CURLE_FAILED_INIT;
  curl_slist* headers = curl_slist_append(nullptr, kContentTypeLine);
  if (!headers) {
    // Without its Content-Type line the request would differ from what the gateway expects.
    curl_easy_cleanup(handle);
    return kModuleOutOfMemory;
  }
  FailureNotes notes;
  const CURLcode result =
      PerformNoting(handle, SetExchangeOptions(handle, url, answer, envelope, headers, trusted), notes);
  curl_easy_cleanup(handle);
  curl_slist_free_all(headers);
  if (answer.outOfMemory) return kModuleOutOfMemory;
  if (answer.tooLarge) return kAnswerTooLarge;
  if (result != CURLE_OK) answer.failure = DescribeFailure(result, notes, trusted);
  return result;
}

int ShakeHands(const char* url, long timeoutSeconds, std::string& failure) {
  failure.clear();
  const TrustedAuthorities trusted = ChooseTrustedAuthorities(ReadSetting(kCaBundleSetting));
  CURL* handle = curl_easy_init();
  if (!handle) return CURLE_FAILED_INIT;
  FailureNotes notes;
  CURLcode result = curl_easy_setopt(handle, CURLOPT_URL, url);
  if (result == CURLE_OK) result = curl_easy_setopt(handle, CURLOPT_CONNECT_ONLY, 1L);
  if (result == CURLE_OK) result = curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  if (result == CURLE_OK) result = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  if (result == CURLE_OK) result = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (result == CURLE_OK) result = SetTrustedAuthorities(handle, trusted);
  if (result == CURLE_OK) result = curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
  if (result == CURLE_OK) result = LimitProtocols(handle, url);
  result = PerformNoting(handle, result, notes);
  curl_easy_cleanup(handle);
  if (result != CURLE_OK) failure = DescribeFailure(result, notes, trusted);
  return result;
}

std::string CurlErrorText(int code, const CallCodePage& page) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code == code) return page.Fixed(entry.utf8Text);
  }
  return curl_easy_strerror(static_cast<CURLcode>(code));
}

std::size_t CurlWriteToBuffer(char* data, std::size_t size, std::size_t count, void* target) {
  if (!target || !data || !static_cast<AnswerSink*>(target)->buffer) return static_cast<std::size_t>(-1);
  AnswerSink& sink = *static_cast<AnswerSink*>(target);
  const std::size_t bytes = size * count;
  if (sink.tooLarge || bytes >= kTextBlockSize - sink.length) {
    // The answer and its NUL would no longer fit the caller's buffer: end the exchange.
    sink.tooLarge = true;
    return 0;
  }
  if (sink.block) {
    // An overlapping call's block grows as the answer arrives; no exception may cross libcurl's C frames.
    try {
      sink.block->Reserve(sink.length + bytes + 1);
    } catch (...) {
      sink.outOfMemory = true;
      return 0;
    }
    sink.buffer = sink.block->data();
    sink.block->Wrote(sink.length + bytes);
  }
  std::memcpy(sink.buffer + sink.length, data, bytes);
  sink.length += bytes;
  return count;
}
