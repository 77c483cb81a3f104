// ca_store_win.cpp: the trusted authorities under Schannel: the system's store, or a bundle libcurl reads
// for each exchange.
//
// Schannel verifies against the system's store without libcurl parsing anything, so there is nothing to
// keep. A bundle is read and decoded by libcurl for each connection; for the one or few certificates a
// bundle holds that costs far less than the exchange (docs/PERFORMANCE.md), so it is not kept either.
#include "transport/ca_store.h"

TrustedAuthorities ChooseTrustedAuthorities(const std::string& bundle) {
  TrustedAuthorities trusted;
  trusted.caFile = bundle;
  return trusted;
}

// A bundle replaces the Windows store; a private authority usually publishes no revocation data, so a check
// that cannot reach any is not a failure (a certificate known to be revoked still is).
CURLcode SetTrustedAuthorities(CURL* handle, const TrustedAuthorities& trusted) {
  if (trusted.caFile.empty()) return CURLE_OK;
  const CURLcode file = curl_easy_setopt(handle, CURLOPT_CAINFO, trusted.caFile.c_str());
  if (file != CURLE_OK) return file;
  return curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
}

void SetUpTlsLibrary() {}

void ReleaseKeptStore() {}  // nothing is kept under Schannel
