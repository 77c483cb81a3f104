// call_measurements.h: whole LumoraTrans calls against the gateway simulator: the call against a
// bare libcurl POST of the same envelope with the module's options, peak RSS growth, time per answer byte,
// and system calls per call.
#pragma once

#include <openssl/x509.h>

#include <cstddef>
#include <string>
#include <vector>

struct CallAgainstPost {
  std::string problem;  // empty when measured
  std::size_t pairs = 0;
  std::size_t requestBytes = 0;
  std::size_t envelopeBytes = 0;
  double callMedianUs = 0;
  double postMedianUs = 0;
  double medianRatio = 0;       // the median of call / POST over the alternated pairs
  double medianOverheadUs = 0;  // the median of call - POST: the module's own work
  double callCpuMedianUs = 0;   // processor time of this process (all its threads) per call
  double postCpuMedianUs = 0;
  double cpuMedianRatio = 0;    // the median of call / POST processor time over the pairs
  double cpuOverheadMedianUs = 0;  // the median of call - POST processor time: the module's own processor time
};

// What a measured call and its bare POST are given and must end with.
struct CallSetting {
  std::string url;
  std::string request;
  std::string envelope;          // what the bare POST sends
  std::string postCaFile;        // CURLOPT_CAINFO of the bare POST; empty: libcurl's default
  X509_STORE* postStore = nullptr;  // or a store parsed once, which every bare POST is given (a careful host)
  std::string callCode = "0000"; // the code every call must return
  int postResult = 0;            // the CURLcode every bare POST must end with
};

// A store of the authorities in `caFile`, parsed once, for CallSetting::postStore; nullptr when it cannot be
// read. Freed with X509_STORE_free.
X509_STORE* ParseCaFile(const std::string& caFile);

struct SystemCallsPerCall {
  std::string problem;  // empty when counted
  std::size_t calls = 0;
  double call = 0;
  double post = 0;
};

constexpr long kRssNotMeasured = -(1L << 40);

struct RssGrowth {
  std::string label;
  std::size_t answerBytes = 0;
  long growthKb = -1;  // -1: the peak could not be measured
  long afterKb = kRssNotMeasured;  // VmRSS after the call less VmRSS before it (below 0: it shrank)
};

struct TimePerByte {
  std::size_t answerBytes = 0;
  double medianMs = 0;
  double nsPerByte = 0;
};

// Makes calls through LumoraTransEx into a large result buffer of its own. Every call must
// answer "0000"; the first failure is kept as the problem.
class CallRunner {
 public:
  CallRunner();
  // false on any code but `expected`
  bool Call(const std::string& url, const std::string& request, const std::string& expected = "0000");
  const std::string& problem() const { return problem_; }

 private:
  std::vector<char> result_;
  std::string problem_;
};

// The envelope the module posts for `request`: one call to a simulator started with --record.
// When this is the process's first call, `growth` receives the peak RSS growth of that call.
std::string CaptureEnvelope(CallRunner& runner, const std::string& gatewayExe, const std::string& request,
                            RssGrowth& growth);

// `pairs` alternated calls and bare POSTs of the envelope to the same URL, after `warmUps` pairs.
CallAgainstPost CompareCallWithBarePost(CallRunner& runner, const CallSetting& setting, std::size_t pairs,
                                        std::size_t warmUps = 10);

// The system calls of `calls` calls and of as many bare POSTs, counted by strace attached to this process.
SystemCallsPerCall CountSystemCalls(CallRunner& runner, const CallSetting& setting, std::size_t calls);

// The growth of the peak resident set over one call, measured after `warmUps` calls of the same kind.
RssGrowth MeasureRssGrowth(CallRunner& runner, const std::string& label, const std::string& url,
                           const std::string& request, std::size_t answerBytes, int warmUps);

// The median time of calls whose answer is `answerBytes` long, per answer byte.
TimePerByte MeasureTimePerByte(CallRunner& runner, const std::string& url, const std::string& request,
                               std::size_t answerBytes, int calls);
