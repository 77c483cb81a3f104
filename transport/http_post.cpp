// http_post.cpp: one HTTP POST of the envelope to the gateway over libcurl's easy interface,
// the write callback that collects the answer, and the table of error texts.
#include "transport/http_post.h"

#include <cstring>
#include <new>

#include <curl/curl.h>

#include "host/codepage.h"
#include "host/limits.h"
#include "host/platform.h"

namespace {

// The one header line of every request (no blank after the colon).
constexpr const char* kContentTypeLine = "Content-Type:application/json; charset=UTF-8";

// The setting that names a PEM file of trusted certificate authorities.
constexpr const char* kCaBundleSetting = "LUMORA_CA_BUNDLE";

constexpr long kConnectTimeoutSeconds = 13;
constexpr long kExchangeTimeoutSeconds = 30;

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

// Sets the options of one exchange, in the order the gateway contract fixes. Answers CURLE_OK, or
// the failure of setting the trusted authorities, without which the exchange must not run on
// libcurl's default store.
CURLcode SetExchangeOptions(CURL* handle, const char* url, AnswerSink& answer, const char* envelope,
                            curl_slist* headers, const std::string& caBundle) {
  curl_easy_setopt(handle, CURLOPT_URL, url);
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, envelope);
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlWriteToString);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(&answer));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  const CURLcode trusted = caBundle.empty() ? CURLE_OK : curl_easy_setopt(handle, CURLOPT_CAINFO, caBundle.c_str());
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, kExchangeTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  return trusted;
}

// Copies the text up to its first NUL, and a NUL, into a buffer of `size` bytes, cutting it to fit.
void CopyTextWithin(char* buffer, std::size_t size, const char* text) {
  const std::size_t length = strnlen(text, size - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

}  // namespace

int PostToUrl(const char* url, char* message, const char* envelope, char* answer) {
  AnswerSink sink;
  const int result = CurlPost(url, sink, envelope);
  // Exhausted memory, ours or libcurl's, ends the call as every other exhaustion does (the handle
  // and the header list are released by now).
  if (result == CURLE_OUT_OF_MEMORY) throw std::bad_alloc();
  if (result != 0) {
    CopyTextWithin(message, kMessageSize, CurlErrorText(result).c_str());
  } else {
    // CurlWriteToString keeps the answer below kTextBlockSize, so nothing is cut here.
    CopyTextWithin(answer, kTextBlockSize, sink.text.c_str());
  }
  return result;
}

int CurlPost(const char* url, AnswerSink& answer, const char* envelope) {
  answer.text.clear();
  answer.tooLarge = false;
  answer.outOfMemory = false;
  // Read before the handle exists: nothing may throw while the handle and the list are held.
  const std::string caBundle = ReadSetting(kCaBundleSetting);
  CURL* handle = curl_easy_init();
  if (!handle) return CURLE_FAILED_INIT;
  curl_slist* headers = curl_slist_append(nullptr, kContentTypeLine);
  if (!headers) {
    // Without its Content-Type line the request would differ from what the gateway expects.
    curl_easy_cleanup(handle);
    return CURLE_OUT_OF_MEMORY;
  }
  const CURLcode set = SetExchangeOptions(handle, url, answer, envelope, headers, caBundle);
  const CURLcode result = set == CURLE_OK ? curl_easy_perform(handle) : set;
  curl_easy_cleanup(handle);
  curl_slist_free_all(headers);
  if (answer.outOfMemory) return CURLE_OUT_OF_MEMORY;
  if (answer.tooLarge) return kAnswerTooLarge;
  return result;
}

std::string CurlErrorText(int code) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code == code) return FixedText(entry.utf8Text);
  }
  return curl_easy_strerror(static_cast<CURLcode>(code));
}

std::size_t CurlWriteToString(char* data, std::size_t size, std::size_t count, void* target) {
  if (!target || !data) return static_cast<std::size_t>(-1);
  AnswerSink& sink = *static_cast<AnswerSink*>(target);
  const std::size_t bytes = size * count;
  if (sink.tooLarge || bytes >= kTextBlockSize - sink.text.size()) {
    // The answer and its NUL would no longer fit the caller's buffer: end the exchange.
    sink.tooLarge = true;
    std::string().swap(sink.text);
    return 0;
  }
  try {
    sink.text.append(data, bytes);
  } catch (const std::bad_alloc&) {
    // No exception may cross libcurl's C frames: end the exchange instead.
    sink.outOfMemory = true;
    std::string().swap(sink.text);
    return 0;
  }
  return count;
}
