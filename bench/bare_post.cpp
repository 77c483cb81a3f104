// bare_post.cpp: the bare POST of the benchmarks: a fresh easy handle, the envelope, the module's options.
#include "bench/bare_post.h"

namespace {

constexpr const char* kContentTypeLine = "Content-Type:application/json; charset=UTF-8";

// libcurl hands over the body in pieces, so each one is appended. Returning any count other than
// the one received would end the transfer with a write error.
std::size_t AppendAnswer(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

void SetTheModulesOptions(CURL* handle, const std::string& url) {
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 13L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // An https address may be redirected to https only, so a redirect cannot move the envelope onto
  // plain http; an http address may go to either.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, url.compare(0, 6, "https:") == 0 ? "https" : "http,https");
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 30L);
}

}  // namespace

CURLcode PostEnvelope(const std::string& url, const std::string& envelope, std::string& answer,
                      const std::function<void(CURL*)>& trust) {
  answer.clear();
  CURL* handle = curl_easy_init();
  if (!handle) return CURLE_FAILED_INIT;
  curl_slist* headers = curl_slist_append(nullptr, kContentTypeLine);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  SetTheModulesOptions(handle, url);
  // Runs after the shared options, so it can override them, but before the body, headers and write
  // callback, which it cannot replace.
  if (trust) trust(handle);
  // libcurl keeps this pointer without copying the text, so the envelope must stay unchanged until
  // the transfer ends.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, envelope.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendAnswer);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(&answer));
  const CURLcode result = curl_easy_perform(handle);
  curl_easy_cleanup(handle);
  // The handle refers to this list without owning it, so it is freed only after the handle is
  // gone.
  curl_slist_free_all(headers);
  return result;
}
