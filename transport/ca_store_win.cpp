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

CURLcode SetTrustedAuthorities(CURL* handle, const TrustedAuthorities& trusted) {
  return trusted.caFile.empty() ? CURLE_OK : curl_easy_setopt(handle, CURLOPT_CAINFO, trusted.caFile.c_str());
}
