// micro_benchmarks.h: the Google Benchmark cases of the cipher, the sealing and the JSON writer.
#pragma once

#include <cstddef>
#include <string>

// Names of the registered cases; a case's full name is NAME/SIZE.
constexpr const char* kSm4Ours = "Sm4EcbOurs";
constexpr const char* kSm4Plain = "Sm4EcbPlain";
constexpr const char* kSm4OpenSsl = "Sm4EcbOpenSsl";
constexpr const char* kSeal = "SealPayload";
constexpr const char* kOpen = "OpenPayload";
constexpr const char* kWriteTypical = "WriteCompactJsonTypicalRequest";
constexpr const char* kWriteLarge = "WriteCompactJsonObject";
constexpr const char* kHexPlain = "HexDecodePlain";
constexpr const char* kHexSsse3 = "HexDecodeSsse3";

// The sizes the cases run at.
constexpr std::size_t kSm4Sizes[] = {16 * 1024, 400 * 1024};
constexpr std::size_t kPayloadSizes[] = {1024, 64 * 1024, 399999};
constexpr std::size_t kLargeObjectSize = 1024 * 1024;
constexpr std::size_t kHexTextSize = 8 * 1024 * 1024;  // characters, as in the largest answers measured

// Keeps the processor busy for about a second so that the first case does not run while its
// clock is still rising (measured here: the first ~0.5 s run 25% slower).
void WarmUpProcessor();

// Registers every case with Google Benchmark.
void RegisterMicroBenchmarks();

std::string CaseName(const char* name, std::size_t size);
