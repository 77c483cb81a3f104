// micro_benchmarks.cpp: SM4-ECB (ours, the plain path, OpenSSL's in the same binary), SealPayload
// and OpenPayload, and WriteCompactJson, as Google Benchmark cases.
#include "bench/micro_benchmarks.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bench_texts.h"
#include "crypto/payload.h"
#include "crypto/sm4.h"
#include "crypto/sm4_bulk.h"
#include "envelope/compact_json.h"
#include "envelope/json_rules.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Our cipher and OpenSSL's run under this same key, so their cases do equal work.
const unsigned char kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

Bytes PatternBytes(std::size_t count) {
  Bytes bytes(count);
  // The cast keeps the low eight bits: the bytes start 7, 138, 13 (269 - 256). The same count
  // always gives the same input, so runs are comparable.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i * 131 + 7);
  return bytes;
}

void FinishBytes(benchmark::State& state, std::size_t bytes) {
  // `bytes` is the amount for one iteration. Called after the timing loop, when the iteration
  // count is final.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Our ECB over the buffer with one of our bulk functions; the key is expanded once, outside.
template <void (*Crypt)(const std::uint32_t*, const unsigned char*, unsigned char*, std::size_t)>
void EncryptOurs(benchmark::State& state, std::size_t size) {
  const Bytes input = PatternBytes(size);
  Bytes output(size);
  std::uint32_t roundKeys[32];
  Sm4SetKey(roundKeys, kKey);
  for (auto _ : state) {
    // The functions count in blocks of 16 bytes: 16 KiB are 1024 blocks. A size that is not a
    // multiple of 16 would leave its tail unprocessed.
    Crypt(roundKeys, input.data(), output.data(), size / 16);
    // These two make the compiler treat the output as used; otherwise it could drop the work being
    // timed.
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  FinishBytes(state, size);
}

// OpenSSL's EVP_sm4_ecb over the same buffer, without padding; the key is set once, outside.
void EncryptOpenSsl(benchmark::State& state, std::size_t size) {
  const Bytes input = PatternBytes(size);
  Bytes output(size);
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!context || EVP_EncryptInit_ex(context.get(), EVP_sm4_ecb(), nullptr, kKey, nullptr) != 1) {
    state.SkipWithError("OpenSSL has no SM4");
    return;
  }
  // The registered sizes are whole blocks, so nothing needs padding and no final call is made. ECB
  // carries no state from block to block, so one context can serve every iteration with the same
  // work.
  EVP_CIPHER_CTX_set_padding(context.get(), 0);
  for (auto _ : state) {
    int written = 0;
    EVP_EncryptUpdate(context.get(), output.data(), &written, input.data(), static_cast<int>(size));
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  FinishBytes(state, size);
}

// The length is raised to the next multiple of 16, by a full block when it already is one, and
// then doubled. 1024 gives 2 * 65 * 16 = 2080, and 399,999 gives 800,000. Callers add one more for
// the terminator.
std::size_t SealedLength(std::size_t plainBytes) { return 2 * (plainBytes / 16 + 1) * 16; }

void Seal(benchmark::State& state, std::size_t size) {
  const std::string dataKey = DemoDataKey();
  const std::string plain = MakePlainText(size);
  std::vector<char> sealed(SealedLength(size) + 1, '\0');
  for (auto _ : state) {
    // Key and text are prepared outside the loop, so only the sealing is timed.
    SealPayload(dataKey.c_str(), plain.c_str(), static_cast<int>(plain.size()), sealed.data(), sealed.size());
    benchmark::DoNotOptimize(sealed.data());
  }
  FinishBytes(state, size);
}

void Open(benchmark::State& state, std::size_t size) {
  const std::string dataKey = DemoDataKey();
  const std::string plain = MakePlainText(size);
  std::vector<char> sealed(SealedLength(size) + 1, '\0');
  // Sealed once, untimed, to give the loop its input.
  SealPayload(dataKey.c_str(), plain.c_str(), static_cast<int>(plain.size()), sealed.data(), sealed.size());
  // The buffer was filled with zeros, so the length is found by the terminator and not taken from
  // SealedLength.
  const int length = static_cast<int>(std::char_traits<char>::length(sealed.data()));
  std::vector<char> opened(length + 1, '\0');
  for (auto _ : state) {
    OpenPayload(dataKey.c_str(), sealed.data(), length, opened.data());
    benchmark::DoNotOptimize(opened.data());
  }
  // Credits the plain size and not the longer sealed length, which makes the rate directly
  // comparable with that of Seal.
  FinishBytes(state, size);
}

void WriteJson(benchmark::State& state, const Json::Value& value) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The string is created and destroyed in each iteration, so its memory handling is part of the
    // measured time.
    const std::string text = WriteCompactJson(value);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // The value does not change, so the size of the last text holds for all iterations.
  FinishBytes(state, bytes);
  // The typical request's case has no size in its name, so this counter is what shows it.
  state.counters["text_bytes"] = static_cast<double>(bytes);
}

Json::Value ParsedTypicalRequest() {
  Json::Value request;
  // The request goes through the parser, so the writer is timed on a parsed value.
  ParseJson(MakeRequest().c_str(), request);
  return request;
}

// Every case runs three times; the table takes the median.
void Register(const std::string& name, void (*run)(benchmark::State&, std::size_t), std::size_t size) {
  benchmark::RegisterBenchmark(name.c_str(), run, size)->Repetitions(3)->ReportAggregatesOnly(true);
}

}  // namespace

void WarmUpProcessor() {
  Bytes bytes = PatternBytes(64 * 1024);
  std::uint32_t roundKeys[32];
  Sm4SetKey(roundKeys, kKey);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < end)
    Sm4CryptBlocks(roundKeys, bytes.data(), bytes.data(), bytes.size() / 16);
  benchmark::DoNotOptimize(bytes.data());
}

std::string CaseName(const char* name, std::size_t size) { return std::string(name) + "/" + std::to_string(size); }

void RegisterMicroBenchmarks() {
  for (std::size_t size : kSm4Sizes) {
    // Ours and OpenSSL's alternate, so that both see the same state of the machine.
    Register(CaseName(kSm4Ours, size), EncryptOurs<&Sm4CryptBlocks>, size);
    Register(CaseName(kSm4OpenSsl, size), EncryptOpenSsl, size);
    Register(CaseName(kSm4Plain, size), EncryptOurs<&Sm4CryptBlocksPlain>, size);
  }
  for (std::size_t size : kPayloadSizes) {
    Register(CaseName(kSeal, size), Seal, size);
    Register(CaseName(kOpen, size), Open, size);
  }
  // Both values are built here, at registration, so neither parsing nor building enters the timed
  // loops.
  static const Json::Value typical = ParsedTypicalRequest();
  static const Json::Value large = MakeJsonObject(kLargeObjectSize);
  benchmark::RegisterBenchmark(kWriteTypical, WriteJson, typical)->Repetitions(3)->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark(CaseName(kWriteLarge, kLargeObjectSize).c_str(), WriteJson, large)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
}
