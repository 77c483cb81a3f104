// trust.h: making a given PEM bundle the only trusted certificate authorities of an exchange, in
// the form each platform's TLS back end needs (trust_posix.cpp / trust_win.cpp).
#pragma once

#include <curl/curl.h>

// Trusts only the authorities of the bundle file for this handle; answers libcurl's result of
// setting that, which must be CURLE_OK for the exchange to run.
CURLcode TrustOnlyBundle(CURL* handle, const char* caBundle);
