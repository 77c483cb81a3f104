// bare_post.h: the reference of the whole-call measurements on both builds: one libcurl POST of the envelope
// from a fresh handle, with the options the module sets on its own exchange.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <string>

// POSTs `envelope` to `url` with the module's content type and options (no signals: libcurl otherwise sets
// and restores SIGPIPE's handling around every transfer; gzip accepted; the timeouts; redirects limited to
// http and https, as transport/http_post.cpp sets them) and collects the answer. `trust`, when given, sets
// the trusted authorities on the handle. Answers libcurl's code.
CURLcode PostEnvelope(const std::string& url, const std::string& envelope, std::string& answer,
                      const std::function<void(CURL*)>& trust = nullptr);
