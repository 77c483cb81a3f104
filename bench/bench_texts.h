// bench_texts.h: the texts and values the benchmarks work on: requests, plain texts, JSON objects
// and sealed gateway answers of given sizes.
#pragma once

#include <json/value.h>

#include "tests/support/demo_credentials.h"

#include <cstddef>
#include <string>

// The demo credentials the gateway simulator knows by default (public test values, not secrets).
constexpr const char* kBenchAppId = kDemoAppId;
constexpr const char* kBenchAppKey = kDemoAppKey;

// A host's request (ANSI code page) with the voucher code given, so that no scan window opens;
// padded with business members to at least `bytes` bytes (0: the plain typical request).
std::string MakeRequest(std::size_t bytes = 0);

// An ASCII text of exactly `bytes` bytes shaped like compact JSON business data.
std::string MakePlainText(std::size_t bytes);

// A JSON object whose compact text is about `bytes` bytes: records of strings, numbers,
// booleans and nested arrays, with some Chinese text (ANSI code page).
Json::Value MakeJsonObject(std::size_t bytes);

// The data key of the demo credentials.
std::string DemoDataKey();

// A gateway success answer (UTF-8) of about `bytes` bytes whose encData is business data
// sealed under `dataKey`, as the simulator would send it.
std::string MakeSealedAnswer(const std::string& dataKey, std::size_t bytes);
