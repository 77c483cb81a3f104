// ca_store.h: the certificate authorities an exchange trusts, kept between calls where the TLS library allows.
#pragma once

#include <string>

#include <curl/curl.h>

// Which authorities verify the server: a PEM file and a folder of hashed certificates; either may be empty.
struct TrustedAuthorities {
  std::string caFile;
  std::string caPath;
};

// The authorities of one exchange: the PEM file `bundle`, or the system's store when `bundle` is empty.
// May throw std::bad_alloc; call it before the exchange's handle exists.
TrustedAuthorities ChooseTrustedAuthorities(const std::string& bundle);

// Sets the chosen authorities on `handle`; `trusted` must outlive the exchange. Answers CURLE_OK, or the
// failure of setting them, without which the exchange must not run. Throws nothing.
CURLcode SetTrustedAuthorities(CURL* handle, const TrustedAuthorities& trusted);
