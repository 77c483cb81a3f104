// ca_store.h: the certificate authorities an exchange trusts, kept between calls where the TLS library allows.
#pragma once

#include <cstddef>
#include <string>

#include <curl/curl.h>

// Which authorities verify the server: a PEM file and a folder of hashed certificates; either may be empty.
struct TrustedAuthorities {
  std::string caFile;
  std::string caPath;
  // Why the file cannot be used (ReadCaFile's reason), when it cannot: set where that was found (POSIX: by the
  // exchange's TLS set-up), for the failure's detail.
  mutable std::string refusal;
};

// The largest CA file taken: far above any bundle of authorities, so that no setting can make a call read
// without end.
constexpr std::size_t kMostCaFileBytes = 16u * 1024 * 1024;

// Reads the CA file at `path` without waiting: opened without blocking (a FIFO has no writer to wait for) and
// taken only when it is a regular file of at most kMostCaFileBytes bytes. False, with `reason` saying why ("CA
// file PATH is not a regular file", ...) when it cannot be read so; `text` then holds nothing. Throws
// std::bad_alloc only.
bool ReadCaFile(const std::string& path, std::string& text, std::string& reason);

// The authorities of one exchange: the PEM file `bundle`, or the system's store when `bundle` is empty.
// May throw std::bad_alloc; call it before the exchange's handle exists. Win32: the bundle is read here
// (ReadCaFile), and one that cannot be read is refused in `refusal`.
TrustedAuthorities ChooseTrustedAuthorities(const std::string& bundle);

// Sets the chosen authorities on `handle`; `trusted` must outlive the exchange. Answers CURLE_OK, or the
// failure of setting them, without which the exchange must not run. Throws nothing. A CA file that cannot be
// used fails the exchange's TLS verification (never a plain http exchange) with CURLE_SSL_CACERT_BADFILE, its
// reason in `trusted.refusal`.
CURLcode SetTrustedAuthorities(CURL* handle, const TrustedAuthorities& trusted);

// Sets libcurl and its TLS library up for the module's life, at load. On POSIX this makes OpenSSL register its
// own clean-up for the process's end before the module registers its unload, so that ReleaseKeptStore, run
// at unload and so also at the process's end, always comes first. Win32: nothing (Winsock may not be started
// while the loader runs the DLL's entry point): SetUpTransportOnce does it at the first call.
void SetUpTlsLibrary();

// Makes sure libcurl's global set-up has run, once, before a call's first exchange: libcurl's own set-up inside
// curl_easy_init is not safe when two threads run it at once. At every call's start; after the first, a read of
// a flag without a lock. Throws nothing.
void SetUpTransportOnce();

// Frees the store kept between exchanges and ends what SetUpTlsLibrary set up (at unload); the next exchange
// parses the store again. Throws nothing.
void ReleaseKeptStore();
