// call_measurements.cpp: timed whole calls, bare libcurl POSTs, the peak resident set from /proc/self (VmHWM,
// reset through clear_refs), and system calls counted by strace.
#include "bench/call_measurements.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bench/bare_post.h"
#include "bench/system_call_trace.h"
#include "tests/support/gateway_process.h"
#include "tests/support/process_status_posix.h"
#include "lumora.h"

namespace {

// Sets the library's whole call beside a bare POST of the same envelope in one process, and takes
// time, processor time, memory and system-call figures from it. CaptureEnvelope makes a call
// against a recording simulator and reads back what was posted; that envelope can then fill a
// CallSetting, from which CompareCallWithBarePost and CountSystemCalls drive both sides. One
// CallRunner is passed through these steps and carries the result buffer and the first failure.
// Peak memory figures need the peak reset just before the measured call, so ResetPeakRss comes
// before the readings.
constexpr std::size_t kResultSize = 16u * 1024 * 1024;
constexpr int kWarmUpPairs = 10;

using Clock = std::chrono::steady_clock;

// A steady clock keeps a change of the system time out of the difference.
double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Processor time of the whole process (every thread, e.g. libcurl's resolver), in microseconds.
double ProcessCpuMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  // Seconds and nanoseconds both become microseconds: 2 s and 500,000 ns give 2,000,500.
  return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// Sorts its own copy, so the caller's lists stay in pair order. An even count takes the mean of
// the two middle values: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// CURLOPT_SSL_CTX_FUNCTION of a careful host: the new TLS context gets the store parsed once.
CURLcode GiveKeptStore(CURL*, void* context, void* store) {
  // The set1 form takes a reference of its own, so freeing this context leaves the caller's store
  // alive for the next POST.
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

// The trusted authorities of the bare POST: a store parsed once (libcurl then loads no file and no folder),
// else `postCaFile` for libcurl to parse, else libcurl's default.
void SetTrustedAuthorities(CURL* handle, const CallSetting& setting) {
  if (setting.postStore) {
    // Without these two nulls libcurl would still load its default authorities before the callback
    // replaces them, and that work would be timed as part of the POST.
    curl_easy_setopt(handle, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    curl_easy_setopt(handle, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &GiveKeptStore);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, static_cast<void*>(setting.postStore));
  } else if (!setting.postCaFile.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, setting.postCaFile.c_str());
  }
}

// A bare POST of the envelope with the module's options, verified against the setting's authorities. True
// when it ended with the setting's code (and, for success, an answer).
bool BarePost(const CallSetting& setting, std::string& answer) {
  const CURLcode result = PostEnvelope(setting.url, setting.envelope, answer,
                                       [&setting](CURL* handle) { SetTrustedAuthorities(handle, setting); });
  // A setting may expect a failure: with postResult 60, that code passes even with an empty
  // answer, while with 0 an empty answer counts as failed.
  return static_cast<int>(result) == setting.postResult && (result != CURLE_OK || !answer.empty());
}

// Lets VmHWM start again from the present resident set (Linux 4.0 and later).
bool ResetPeakRss() {
  std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
  if (!file) return false;
  // fputs may only fill the stdio buffer, so a refusal by the kernel can first show at fclose.
  // Both results are needed, and fclose stands first so that the file is closed either way.
  const bool written = std::fputs("5", file) >= 0;
  return std::fclose(file) == 0 && written;
}

// Skips empty lines, so a trailing blank line does not hide the last record. A file that cannot be
// opened gives an empty string, which callers take as no envelope.
std::string LastLineOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

}  // namespace

CallRunner::CallRunner() : result_(kResultSize, '\0') {
  std::memset(result_.data(), 1, result_.size());  // the host's buffer is resident before any call
}

// Keeps only the first failure and never clears it, so loops may ignore the return value and read
// problem() at the end. A runner used again after a failure still reports the old one. The message
// quotes at most 300 characters of the result, and strnlen stops there even without a terminator.
bool CallRunner::Call(const std::string& url, const std::string& request, const std::string& expected) {
  const char* code = LumoraTransEx(url.c_str(), request.c_str(), result_.data(), result_.size());
  if (expected == code) return true;
  if (problem_.empty())
    problem_ =
        "call to " + url + " returned " + code + ": " + std::string(result_.data(), strnlen(result_.data(), 300));
  return false;
}

std::string CaptureEnvelope(CallRunner& runner, const std::string& gatewayExe, const std::string& request,
                            RssGrowth& growth) {
  char folder[] = "/tmp/lumora-bench-record-XXXXXX";
  if (!mkdtemp(folder)) return "";
  const std::string record = std::string(folder) + "/bodies.txt";
  std::string envelope;
  {
    // The inner scope ends the gateway object before the record file and the folder are removed.
    GatewayProcess gateway(gatewayExe, {"--host", "127.0.0.1", "--port", "0", "--quiet", "--record", record},
                           std::string(folder) + "/gateway.out");
    const std::string url = gateway.WaitForUrl();
    const bool peakReset = ResetPeakRss();
    const long before = ProcessStatusValue("VmRSS");
    // The envelope stays empty when the simulator gave no URL or the call did not return "0000".
    if (!url.empty() && runner.Call(url + "/echo", request)) envelope = LastLineOf(record);
    const long peak = ProcessStatusValue("VmHWM");
    // Without a reset, VmHWM could stem from an earlier, higher moment, so growth then keeps its
    // -1.
    if (peakReset && before >= 0 && peak >= 0) growth.growthKb = peak - before;
  }
  std::remove(record.c_str());
  rmdir(folder);
  return envelope;
}

// Runs the warm-up pairs with both results checked and gives up at the first failure, leaving
// pairs at 0. The timed pairs follow, and each figure is a median over them.
CallAgainstPost CompareCallWithBarePost(CallRunner& runner, const CallSetting& setting, std::size_t pairs,
                                        std::size_t warmUps) {
  CallAgainstPost figures;
  figures.requestBytes = setting.request.size();
  figures.envelopeBytes = setting.envelope.size();
  std::string answer;
  for (std::size_t i = 0; i < warmUps; ++i) {
    if (!runner.Call(setting.url, setting.request, setting.callCode) || !BarePost(setting, answer)) {
      figures.problem = runner.problem().empty() ? "the bare POST to " + setting.url + " failed" : runner.problem();
      return figures;
    }
  }
  std::vector<double> calls, posts, ratios, overheads, callCpu, postCpu, cpuRatios, cpuOverheads;
  for (std::size_t i = 0; i < pairs; ++i) {
    double call = 0, post = 0, callProcessor = 0, postProcessor = 0;
    // A B B A: neither side always goes first.
    for (int half = 0; half < 2; ++half) {
      const double processorStart = ProcessCpuMicroseconds();
      const Clock::time_point start = Clock::now();
      // Pair 0 runs call then POST, pair 1 POST then call, as the sum i + half is even for the
      // call.
      if ((i + half) % 2 == 0) {
        runner.Call(setting.url, setting.request, setting.callCode);
        call = MicrosecondsSince(start);
        callProcessor = ProcessCpuMicroseconds() - processorStart;
      } else {
        BarePost(setting, answer);
        post = MicrosecondsSince(start);
        postProcessor = ProcessCpuMicroseconds() - processorStart;
      }
    }
    calls.push_back(call);
    posts.push_back(post);
    // Ratio and difference are taken within a pair, whose halves run back to back, so a slow spell
    // tends to hit both. Pairs of 300/200 and 900/600 µs both give 1.5, though the overheads are
    // 100 and 300.
    ratios.push_back(call / post);
    overheads.push_back(call - post);
    callCpu.push_back(callProcessor);
    postCpu.push_back(postProcessor);
    cpuRatios.push_back(callProcessor / postProcessor);
    cpuOverheads.push_back(callProcessor - postProcessor);
  }
  figures.problem = runner.problem();
  figures.pairs = pairs;
  figures.callMedianUs = Median(calls);
  figures.postMedianUs = Median(posts);
  figures.medianRatio = Median(ratios);
  figures.medianOverheadUs = Median(overheads);
  figures.callCpuMedianUs = Median(callCpu);
  figures.postCpuMedianUs = Median(postCpu);
  figures.cpuMedianRatio = Median(cpuRatios);
  figures.cpuOverheadMedianUs = Median(cpuOverheads);
  return figures;
}

// X509_STORE_free accepts null, so a failed allocation and an unreadable file share one way out.
// The caller owns the returned store.
X509_STORE* ParseCaFile(const std::string& caFile) {
  X509_STORE* store = X509_STORE_new();
  if (store && X509_STORE_load_file(store, caFile.c_str()) == 1) return store;
  X509_STORE_free(store);
  return nullptr;
}

// Warm-up pairs run before the trace attaches, which keeps one-time set-up out of the counts.
// `calls` must be above 0, since the totals are divided by it.
SystemCallsPerCall CountSystemCalls(CallRunner& runner, const CallSetting& setting, std::size_t calls) {
  SystemCallsPerCall figures;
  std::string answer;
  for (int i = 0; i < kWarmUpPairs; ++i) {
    runner.Call(setting.url, setting.request, setting.callCode);
    BarePost(setting, answer);
  }
  SystemCallTrace trace;
  if (!trace.problem().empty()) {
    figures.problem = trace.problem();
    return figures;
  }
  // The two sides run in blocks, not alternated, because a pair of marks bounds one side: 0 to 1
  // the calls, 1 to 2 the POSTs. A total of 2,050 over 50 calls gives 41 per call.
  trace.Mark(0);
  for (std::size_t i = 0; i < calls; ++i) runner.Call(setting.url, setting.request, setting.callCode);
  trace.Mark(1);
  for (std::size_t i = 0; i < calls; ++i) BarePost(setting, answer);
  trace.Mark(2);
  const std::vector<long> counts = trace.Finish();
  if (counts.size() < 2) {
    figures.problem = "the trace held no markers";
    return figures;
  }
  figures.calls = calls;
  figures.call = static_cast<double>(counts[0]) / static_cast<double>(calls);
  figures.post = static_cast<double>(counts[1]) / static_cast<double>(calls);
  return figures;
}

// The warm-up calls let lasting allocations happen first, so the growth shows what one further
// call needs. If the peak cannot be reset, both figures keep their "not measured" values.
RssGrowth MeasureRssGrowth(CallRunner& runner, const std::string& label, const std::string& url,
                           const std::string& request, std::size_t answerBytes, int warmUps) {
  RssGrowth growth;
  growth.label = label;
  growth.answerBytes = answerBytes;
  for (int i = 0; i < warmUps; ++i) runner.Call(url, request);
  if (!ResetPeakRss()) return growth;
  const long before = ProcessStatusValue("VmRSS");
  runner.Call(url, request);
  const long peak = ProcessStatusValue("VmHWM");
  const long after = ProcessStatusValue("VmRSS");
  // With 50,000 kB before, a peak of 66,000 and 50,200 after, growthKb is 16,000 and afterKb 200.
  if (before >= 0 && peak >= 0) growth.growthKb = peak - before;
  if (before >= 0 && after >= 0) growth.afterKb = after - before;
  return growth;
}

// One untimed call goes first. The time covers the whole round trip, simulator included, not just
// the work on the answer.
TimePerByte MeasureTimePerByte(CallRunner& runner, const std::string& url, const std::string& request,
                               std::size_t answerBytes, int calls) {
  runner.Call(url, request);
  std::vector<double> times;
  for (int i = 0; i < calls; ++i) {
    const Clock::time_point start = Clock::now();
    runner.Call(url, request);
    times.push_back(MicrosecondsSince(start));
  }
  TimePerByte figures;
  figures.answerBytes = answerBytes;
  figures.medianMs = Median(times) / 1000;
  // A median of 2,000 µs for 1,000,000 bytes gives 2 ms and 2 ns per byte; answerBytes must not be
  // 0.
  figures.nsPerByte = Median(times) * 1000 / static_cast<double>(answerBytes);
  return figures;
}
