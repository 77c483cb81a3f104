// trust_win.cpp: the bundle replaces the Windows store on Schannel; a private authority usually
// publishes no revocation data, so a check that cannot reach any is not a failure (a certificate
// that is known to be revoked still is).
#include "transport/trust.h"

CURLcode TrustOnlyBundle(CURL* handle, const char* caBundle) {
  const CURLcode file = curl_easy_setopt(handle, CURLOPT_CAINFO, caBundle);
  if (file != CURLE_OK) return file;
  return curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
}
