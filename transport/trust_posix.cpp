// trust_posix.cpp: the bundle replaces libcurl's default store on OpenSSL: both its CA file and its
// CA folder (which would otherwise keep every system authority trusted beside the bundle).
#include "transport/trust.h"

CURLcode TrustOnlyBundle(CURL* handle, const char* caBundle) {
  const CURLcode file = curl_easy_setopt(handle, CURLOPT_CAINFO, caBundle);
  if (file != CURLE_OK) return file;
  return curl_easy_setopt(handle, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
}
