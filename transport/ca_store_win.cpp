// ca_store_win.cpp: the trusted authorities under Schannel: the system's store, or a bundle libcurl reads
// for each exchange.
//
// Schannel verifies against the system's store without libcurl parsing anything, so there is nothing to
// keep. A bundle is read and decoded by libcurl for each connection; for the one or few certificates a
// bundle holds that costs far less than the exchange (docs/PERFORMANCE.md), so it is not kept either.
#include "transport/ca_store.h"

#include <windows.h>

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

namespace {

// libcurl's global set-up, run once by the first call (not at load: it starts Winsock) and ended at unload.
INIT_ONCE g_setUp = INIT_ONCE_STATIC_INIT;
bool g_setUpDone = false;  // written inside the one-time function, read after it or at unload

BOOL CALLBACK SetUpLibcurl(PINIT_ONCE, PVOID, PVOID*) {
  g_setUpDone = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return TRUE;
}

}  // namespace

void SetUpTlsLibrary() {}

void SetUpTransportOnce() { InitOnceExecuteOnce(&g_setUp, &SetUpLibcurl, nullptr, nullptr); }

// Nothing is kept under Schannel; libcurl's set-up is ended, and the next call (after a new load) sets it up.
void ReleaseKeptStore() {
  if (g_setUpDone) curl_global_cleanup();
  g_setUpDone = false;
  InitOnceInitialize(&g_setUp);
}
