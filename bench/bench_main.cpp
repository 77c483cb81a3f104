// bench_main.cpp: lumora-bench, the benchmark driver: whole calls against the gateway simulator,
// then the Google Benchmark cases, then one table with every figure, ratio and target.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/crypto.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_texts.h"
#include "bench/call_measurements.h"
#include "tests/support/gateway_process.h"
#include "bench/micro_benchmarks.h"
#include "bench/report.h"
#include "crypto/sm4_bulk.h"
#include "tests/fixtures/tls_certificate.h"

namespace {

constexpr const char* kUsage =
    "usage: lumora-bench [--gateway PATH] [--pairs N] [--check] [--benchmark_... options]\n"
    "Measures the SM4 cipher, the sealing, the JSON writer and whole LumoraTrans calls against the\n"
    "gateway simulator on 127.0.0.1, and prints one Markdown table (progress goes to stderr).\n"
    "  --gateway PATH  the lumora-gateway program (default: the one built with this program)\n"
    "  --pairs N       alternated call / bare POST pairs over http (default 301; over https a fifth)\n"
    "  --check         exit with status 1 when a target is missed\n"
    "  --large-requests-only  only the own processor time per request byte (no other call, no micro cases)\n"
    "  --https-only    only the https calls (no other call, no micro cases)\n"
    "  --tls-label TEXT  names the TLS settings in the https rows (e.g. when OPENSSL_CONF names another file)\n";

// Targets; the bare POST has the module's options (CURLOPT_NOSIGNAL among them).
constexpr double kSm4RatioTarget = 2.0;         // ours at least twice OpenSSL's speed
constexpr double kCallRatioTarget = 1.6;        // http: a call at most 1.6 times the bare POST's wall time
constexpr double kCallCpuRatioTarget = 1.6;     // http: and at most 1.6 times its processor time
constexpr double kKeptStoreCpuTarget = 1.10;    // https: at most 1.1 times a bare POST that keeps its store
constexpr double kSystemStoreCpuTarget = 0.07;  // https on the system's store: against a fresh store per POST
constexpr double kSystemCallRatioTarget = 1.3;  // http: system calls per call at most 1.3 times the bare POST's
constexpr std::size_t kTracedCalls = 200;       // calls and bare POSTs whose system calls are counted
constexpr double kNsPerByteTarget = 12;         // answers of 1 MiB and more
// AddCallRows compares with >=, so the 1 MiB answer itself is held to kNsPerByteTarget, while
// those of 64 KiB and 256 KiB get a row without a target.
constexpr std::size_t kNsPerByteFrom = 1024 * 1024;
constexpr double kSmallCallRssTargetKb = 4096;  // 4 MiB
constexpr double kFlatnessTarget = 2.0;         // time per byte within 2x from 64 KiB to 8 MiB
constexpr double kRequestNsPerByteTarget = 20;  // the call's own processor time per request byte

constexpr std::size_t kSmallRequestBytes = 2048;
constexpr std::size_t kAnswerSizes[] = {64 * 1024, 256 * 1024, 1024 * 1024, 4 * 1024 * 1024, 8 * 1024 * 1024};
// Each size here must also stand in kAnswerSizes: MeasureCalls writes the answer files and fills
// answerBytes from that list alone. A size missing there would ask the simulator for a file that
// was not written, and answerBytes[size] would insert and give 0.
constexpr std::size_t kRssAnswerSizes[] = {1024 * 1024, 8 * 1024 * 1024};
// Requests of business records (numbers, Chinese texts); the sealed data of 4 MiB is some 8 MiB of digits.
constexpr std::size_t kRequestSizes[] = {256 * 1024, 1024 * 1024, 4 * 1024 * 1024};

// What the command line chose. When both --large-requests-only and --https-only are given, https
// wins: MeasureCalls tests httpsOnly first, and main picks the rows in the same order.
struct Options {
  // The default path is a macro that the build has to define as a string literal.
  std::string gateway = LUMORA_GATEWAY_EXE;
  std::size_t pairs = 301;
  bool check = false;
  bool largeRequestsOnly = false;
  bool httpsOnly = false;
  std::string tlsLabel;  // names the TLS settings in the https rows
};

// One figure of a micro case. It starts as failed, so an entry counts as usable once ReportRuns
// has stored a run without an error.
struct MicroResult {
  double seconds = 0;  // real time per iteration
  bool failed = true;
};

// Keeps every Google Benchmark result by name while printing the usual console output.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // One figure per case: the median when the case was repeated, else its one run.
    for (const Run& run : runs) {
      // A case run once reports a plain iteration with repetitions of at most 1. A repeated case
      // reports its single runs too, and those are passed over in favour of the aggregate named
      // "median"; the mean and the deviation are passed over as well.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // A run that ended in an error is let through whatever its type, so that its entry is marked
      // failed and AddMicroRows leaves the figure out.
      if (!single && !median && !run.error_occurred) continue;
      // The key is the bare function name, without the suffixes Google Benchmark appends for
      // settings such as repetitions. AddMicroRows looks up the same names through CaseName, so
      // registration and lookup must agree on them.
      MicroResult& result = results[run.run_name.function_name];
      result.failed = run.error_occurred;
      // GetAdjustedRealTime answers in the case's own time unit, and the multiplier is the number
      // of such units in a second. A case reported in nanoseconds with 1,000,000 per iteration
      // gives 1e6 / 1e9 = 0.001 s, so cases of different units can be compared.
      result.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }
  // Read by main after RunSpecifiedBenchmarks has returned; empty when the micro cases were not
  // run.
  std::map<std::string, MicroResult> results;
};

// Fills `options` from what benchmark::Initialize left in argv. An option that needs a value but
// stands last fails its `i + 1 < argc` test, falls through to the final else and is refused like
// an unknown one.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--gateway" && i + 1 < argc)
      options.gateway = argv[++i];
    else if (arg == "--pairs" && i + 1 < argc)
      options.pairs = std::strtoul(argv[++i], nullptr, 10);
    else if (arg == "--check")
      options.check = true;
    else if (arg == "--large-requests-only")
      options.largeRequestsOnly = true;
    else if (arg == "--https-only")
      options.httpsOnly = true;
    else if (arg == "--tls-label" && i + 1 < argc)
      options.tlsLabel = argv[++i];
    else
      return false;
  }
  // strtoul answers 0 for text that is not a number, so `--pairs abc` is refused here together
  // with `--pairs 0`.
  return options.pairs > 0;
}

// Settings of the module for the whole run: demo credentials, the GBK code page of the
// Windows target.
void SetModuleSettings() {
  // The last argument 1 overwrites what the caller's environment holds, so a run does not depend
  // on the shell it starts from. The answers made by MakeSealedAnswer are sealed under a key
  // derived from these same two constants, so id and key must stay in step with DemoDataKey.
  setenv("LUMORA_APP_ID", kBenchAppId, 1);
  setenv("LUMORA_APP_KEY", kBenchAppKey, 1);
  setenv("LUMORA_CODEPAGE", "GBK", 1);
  // The runs over http need no bundle, and MeasureHttpsCalls sets this variable itself before the
  // comparisons that use one.
  unsetenv("LUMORA_CA_BUNDLE");
}

// Answers the text after the first colon, without leading blanks, of the first line that starts
// with `prefix`: "MemTotal:       16000000 kB" gives "16000000 kB". A line without a colon comes
// back whole; a file that cannot be opened, or has no such line, gives "unknown".
std::string FirstMatchingLine(const char* path, const char* prefix) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, std::strlen(prefix), prefix) == 0) {
      const std::size_t colon = line.find(':');
      return colon == std::string::npos ? line : line.substr(line.find_first_not_of(" \t", colon + 1));
    }
  }
  return "unknown";
}

// Builds the lines printed above the table, so that figures of two runs can be told apart by
// machine, build type, library versions and the SM4 path chosen at run time.
std::string DescribeMachine() {
  utsname system{};
  uname(&system);
  char when[64] = {};
  const std::time_t now = std::time(nullptr);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", std::localtime(&now));
  std::string text;
  text += "Run: " + std::string(when) + ", build " + LUMORA_BENCH_BUILD_TYPE + "\n";
  text += "CPU: " + FirstMatchingLine("/proc/cpuinfo", "model name") + ", " +
          std::to_string(std::thread::hardware_concurrency()) + " logical CPUs; memory " +
          FirstMatchingLine("/proc/meminfo", "MemTotal") + "\n";
  text += "System: " + std::string(system.sysname) + " " + system.release + " " + system.machine + "; compiler g++ " +
          __VERSION__ + "; " + OpenSSL_version(OPENSSL_VERSION) + "; libcurl " +
          curl_version_info(CURLVERSION_NOW)->version + "\n";
  text += std::string("SM4 bulk path: ") + Sm4ChosenPath().description + "\n";
  return text;
}

// ---- whole calls ---------------------------------------------------------------------------

struct CallFigures {
  // The first failure met. When it is not empty, main reports the targets as not met even if the
  // rows that were measured pass.
  std::string problem;
  RssGrowth firstCall;
  std::vector<RssGrowth> rss;
  std::vector<TimePerByte> perByte;
  std::vector<CallAgainstPost> perRequestByte;  // large requests: the call's own processor time
  CallAgainstPost typicalAgainstPost;
  CallAgainstPost smallAgainstPost;
  CallAgainstPost httpsSystemSized;  // a bundle of the system's authorities and the loopback one
  CallAgainstPost httpsSystemSizedKept;  // the same, against a bare POST given a store parsed once
  CallAgainstPost httpsOneCertificate;
  CallAgainstPost httpsSystemStore;  // the system's store itself: verification fails on both sides
  std::size_t systemSizedCertificates = 0;
  SystemCallsPerCall systemCalls;  // typical request over http
};

// Owns a temporary folder for the length of the measurements. The destructor deletes the files it
// was told of and then the folder; rmdir removes an empty folder only, so a file that other code
// puts here has to be passed to Remember.
class AnswerFolder {
 public:
  AnswerFolder() {
    char folder[] = "/tmp/lumora-bench-answers-XXXXXX";
    // mkdtemp replaces the XXXXXX in the array with a unique ending and creates the folder. On
    // failure path_ stays empty, which the destructor takes as having no folder to remove.
    if (mkdtemp(folder)) path_ = folder;
  }
  ~AnswerFolder() {
    for (const std::string& file : files_) std::remove(file.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }
  // Writes a file and answers its size.
  std::size_t Write(const std::string& name, const std::string& bytes) {
    const std::string file = path_ + "/" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be opened by another process once Write returns.
    std::ofstream(file, std::ios::binary) << bytes;
    files_.push_back(file);
    return bytes.size();
  }
  // Removes this file with the folder.
  void Remember(const std::string& file) { files_.push_back(file); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// A file that cannot be opened gives an empty string. MeasureHttpsCalls relies on this: where
// libcurl names no system bundle, the combined bundle simply holds the loopback certificate alone.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Used both for writing the files and for the /file/ URLs that ask for them, so the two cannot
// drift apart.
std::string AnswerName(std::size_t bytes) { return "answer-" + std::to_string(bytes) + ".json"; }

// The system's bundle of authorities, as libcurl names it by default.
std::string SystemCaFile() {
  std::string file;
  if (CURL* handle = curl_easy_init()) {
    char* text = nullptr;
    // The text belongs to libcurl, so it is copied before the handle is cleaned up. Without a
    // built-in default path the pointer is null and the answer stays empty.
    if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &text) == CURLE_OK && text) file = text;
    curl_easy_cleanup(handle);
  }
  return file;
}

// Counts the opening markers, which is enough for the row's label; the certificates themselves are
// not parsed.
std::size_t CountCertificates(const std::string& pem) {
  std::size_t count = 0;
  for (std::size_t at = pem.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
       at = pem.find("-----BEGIN CERTIFICATE-----", at + 1))
    ++count;
  return count;
}

// Calls and bare POSTs over https to the simulator on loopback, whose certificate for "localhost" is its own
// authority: trusted through a one-certificate bundle, through a bundle as large as the system's store (the
// system's authorities and that one), and not trusted by the system's store itself, where both sides pay
// for the store and the handshake and end in the verification failure.
void MeasureHttpsCalls(const Options& options, CallRunner& runner, const std::string& request,
                       const std::string& envelope, AnswerFolder& folder, CallFigures& figures) {
  TlsCertificate certificate;
  if (!MakeSelfSignedCertificate(folder.path() + "/", "loopback", certificate)) {
    figures.problem = "could not make a certificate with the openssl command";
    return;
  }
  folder.Remember(certificate.certFile);
  folder.Remember(certificate.keyFile);
  // The folder can be removed only when the simulator's output file is gone too. The simulator
  // below is a local of this function and the folder belongs to the caller, so the process object
  // is destroyed first.
  folder.Remember(folder.path() + "/gateway-https.out");
  const std::string own = ReadFile(certificate.certFile);
  const std::string systemSized = ReadFile(SystemCaFile()) + own;
  figures.systemSizedCertificates = CountCertificates(systemSized);
  const std::string systemSizedFile = folder.path() + "/system-sized.pem";
  folder.Write("system-sized.pem", systemSized);

  // Port 0 lets the system pick a free port; the one chosen is learned from WaitForUrl.
  GatewayProcess gateway(options.gateway,
                         {"--host", "127.0.0.1", "--port", "0", "--quiet", "--https", certificate.certFile,
                          certificate.keyFile},
                         folder.path() + "/gateway-https.out");  // the http simulator writes gateway.out
  const std::string url = gateway.WaitForUrl();
  if (url.empty()) {
    figures.problem = "the https gateway simulator did not start";
    return;
  }
  CallSetting setting;
  setting.url = "https://localhost:" + url.substr(url.rfind(':') + 1) + "/";
  setting.request = request;
  setting.envelope = envelope;
  // The default of 301 gives 60 pairs. The floor of 11 keeps a median meaningful for small values:
  // --pairs 20 would give 4 and runs 11.
  const std::size_t pairs = std::max<std::size_t>(options.pairs / 5, 11);

  std::cerr << "whole calls: " << pairs << " pairs over https, four ways\n";
  setting.postCaFile = systemSizedFile;
  // The same bundle has to reach both sides by different ways: the bare POST takes it from the
  // setting, the module from its environment variable. Both are changed together before each
  // comparison that names another bundle.
  setenv("LUMORA_CA_BUNDLE", systemSizedFile.c_str(), 1);
  figures.httpsSystemSized = CompareCallWithBarePost(runner, setting, pairs);
  // Parsed here, outside the measured pairs, so that the POST no longer pays for reading the
  // bundle. This function owns the store and frees it after the comparison.
  setting.postStore = ParseCaFile(systemSizedFile);
  if (!setting.postStore) {
    figures.problem = "could not parse " + systemSizedFile;
    return;
  }
  figures.httpsSystemSizedKept = CompareCallWithBarePost(runner, setting, pairs);
  X509_STORE_free(setting.postStore);
  // The setting is reused for the next two comparisons, which must not see the freed store.
  setting.postStore = nullptr;
  setting.postCaFile = certificate.certFile;
  setenv("LUMORA_CA_BUNDLE", certificate.certFile.c_str(), 1);
  figures.httpsOneCertificate = CompareCallWithBarePost(runner, setting, pairs);
  setting.postCaFile.clear();
  // The loopback certificate is in neither side's trust now, so failure is the expected outcome:
  // "-3" from the call, libcurl's verification error from the POST. The cleared postCaFile and the
  // unset variable leave both sides without a bundle of their own.
  setting.callCode = "-3";
  setting.postResult = CURLE_PEER_FAILED_VERIFICATION;
  unsetenv("LUMORA_CA_BUNDLE");
  figures.httpsSystemStore = CompareCallWithBarePost(runner, setting, pairs);
  for (const CallAgainstPost* measured : {&figures.httpsSystemSized, &figures.httpsSystemSizedKept,
                                          &figures.httpsOneCertificate, &figures.httpsSystemStore}) {
    // Keeps the first problem in the order of the measurements; later ones are often its
    // consequences.
    if (figures.problem.empty() && !measured->problem.empty()) figures.problem = measured->problem;
  }
}

// The call's own processor time per request byte: calls with large requests against bare POSTs of their
// envelopes, alternated; the bare POST sends the same envelope, so the difference is the module's work.
void MeasureLargeRequests(const Options& options, CallRunner& runner, const std::string& url, CallFigures& figures) {
  for (std::size_t size : kRequestSizes) {
    std::cerr << "whole calls: own processor time per request byte, " << FormatBytes(size) << " request\n";
    CallSetting setting;
    setting.url = url;
    setting.request = MakeRequest(size);
    RssGrowth unused;
    // CaptureEnvelope answers an empty string when it fails. That size is then skipped and the
    // next is still tried, with the first failure kept as the problem.
    setting.envelope = CaptureEnvelope(runner, options.gateway, setting.request, unused);
    if (setting.envelope.empty()) {
      if (figures.problem.empty()) figures.problem = "could not capture a large envelope: " + runner.problem();
      continue;
    }
    // Larger requests take longer, so they get fewer pairs: 31 for 256 KiB, 11 for 1 MiB, 7 for 4
    // MiB. The --pairs option has no effect here.
    const std::size_t pairs = size <= 256 * 1024 ? 31 : size <= 1024 * 1024 ? 11 : 7;
    figures.perRequestByte.push_back(CompareCallWithBarePost(runner, setting, pairs, 2));
  }
}

// Runs the whole calls in a fixed order: the envelopes, then memory, time per byte, the pairs over
// http, the system calls, the large requests and https last. The two narrow modes leave early,
// once they have what they need. A failure that makes the rest pointless returns the figures
// gathered so far with `problem` set.
CallFigures MeasureCalls(const Options& options) {
  CallFigures figures;
  CallRunner runner;
  const std::string smallRequest = MakeRequest(kSmallRequestBytes);
  const std::string typicalRequest = MakeRequest();

  std::cerr << "whole calls: capturing the envelopes (the first call of the process: a 2 KiB request)\n";
  figures.firstCall.label = "first call of the process, 2 KiB request";
  // Must stay ahead of any other call of the runner: its memory growth is reported as that of the
  // first call in the process, which a later call would no longer show.
  const std::string smallEnvelope = CaptureEnvelope(runner, options.gateway, smallRequest, figures.firstCall);
  RssGrowth unused;
  const std::string typicalEnvelope = CaptureEnvelope(runner, options.gateway, typicalRequest, unused);
  if (smallEnvelope.empty() || typicalEnvelope.empty()) {
    figures.problem = "could not capture the envelopes: " + runner.problem();
    return figures;
  }

  // Declared before the simulator so that it is destroyed after it; the files are deleted once the
  // process object that serves them is gone.
  AnswerFolder answers;
  // The https part starts its own simulator, so this mode can leave before the large answers are
  // sealed and written.
  if (options.httpsOnly) {
    MeasureHttpsCalls(options, runner, typicalRequest, typicalEnvelope, answers, figures);
    return figures;
  }
  std::map<std::size_t, std::size_t> answerBytes;
  // The key derived from the demo credentials that SetModuleSettings put in the environment, so
  // the module can open the answers sealed with it.
  const std::string dataKey = DemoDataKey();
  for (std::size_t size : kAnswerSizes)
    answerBytes[size] = answers.Write(AnswerName(size), MakeSealedAnswer(dataKey, size));
  GatewayProcess gateway(options.gateway, {"--host", "127.0.0.1", "--port", "0", "--quiet", "--answers", answers.path()},
                         answers.path() + "/gateway.out");
  const std::string url = gateway.WaitForUrl();
  if (url.empty()) {
    figures.problem = "the gateway simulator did not start: " + options.gateway;
    return figures;
  }
  const std::string echo = url + "/echo";
  if (options.largeRequestsOnly) {
    MeasureLargeRequests(options, runner, url + "/", figures);
    return figures;
  }

  std::cerr << "whole calls: peak RSS growth\n";
  // The three calls beforehand let one-time costs settle, so the row shows what a further small
  // call adds. The first call is reported apart, in figures.firstCall.
  figures.rss.push_back(
      MeasureRssGrowth(runner, "2 KiB request to /echo, after 3 such calls", echo, smallRequest, 0, 3));
  for (std::size_t size : kRssAnswerSizes) {
    figures.rss.push_back(MeasureRssGrowth(runner, FormatBytes(size) + " answer, after 1 such call",
                                           url + "/file/" + AnswerName(size), typicalRequest,
                                           answerBytes[size], 1));
  }
  std::cerr << "whole calls: time per answer byte\n";
  for (std::size_t size : kAnswerSizes) {
    // Fewer repeats as the answers grow: 31 up to 256 KiB, 11 for 1 MiB, 5 for 4 MiB and 8 MiB.
    const int calls = size <= 256 * 1024 ? 31 : size <= 1024 * 1024 ? 11 : 5;
    figures.perByte.push_back(MeasureTimePerByte(runner, url + "/file/" + AnswerName(size), typicalRequest,
                                                 answerBytes[size], calls));
  }
  std::cerr << "whole calls: " << options.pairs << " alternated pairs of a call and a bare POST, twice\n";
  CallSetting typical;
  typical.url = url + "/";
  typical.request = typicalRequest;
  typical.envelope = typicalEnvelope;
  figures.typicalAgainstPost = CompareCallWithBarePost(runner, typical, options.pairs);
  CallSetting small;
  small.url = echo;
  small.request = smallRequest;
  small.envelope = smallEnvelope;
  figures.smallAgainstPost = CompareCallWithBarePost(runner, small, options.pairs);
  std::cerr << "whole calls: system calls of " << kTracedCalls << " calls and " << kTracedCalls
            << " bare POSTs (strace)\n";
  // Uses the same setting as the typical pairs above, so the count of system calls and the time
  // ratios describe the same exchange.
  figures.systemCalls = CountSystemCalls(runner, typical, kTracedCalls);
  MeasureLargeRequests(options, runner, url + "/", figures);
  MeasureHttpsCalls(options, runner, typicalRequest, typicalEnvelope, answers, figures);
  // An earlier, more specific problem takes precedence over the runner's own.
  if (figures.problem.empty() && !runner.problem().empty()) figures.problem = runner.problem();
  return figures;
}

// ---- the table ------------------------------------------------------------------------------

void AddMicroRows(Report& report, const std::map<std::string, MicroResult>& results) {
  // Null stands for both a case that did not run and one that failed, so the code below has a
  // single test for "no figure".
  auto find = [&results](const std::string& name) -> const MicroResult* {
    const auto found = results.find(name);
    return found == results.end() || found->second.failed ? nullptr : &found->second;
  };
  for (std::size_t size : kSm4Sizes) {
    const MicroResult* ours = find(CaseName(kSm4Ours, size));
    const MicroResult* openSsl = find(CaseName(kSm4OpenSsl, size));
    const MicroResult* plain = find(CaseName(kSm4Plain, size));
    // Without both sides there is no ratio, and the target counts as missed rather than skipped. A
    // --benchmark_filter that leaves out the SM4 cases therefore ends in "NOT met", and in status
    // 1 with --check.
    if (!ours || !openSsl) {
      report.AddWithTarget(
          {"SM4-ECB " + FormatBytes(size) + ", ours / OpenSSL EVP_sm4_ecb", "n/a", "n/a", "", "≥ 2×", ""}, false);
      continue;
    }
    // The times are inverted to compare speeds: 4 µs for OpenSSL against 1.6 µs for ours is 2.5×,
    // which meets the target of 2.
    const double ratio = openSsl->seconds / ours->seconds;
    report.AddWithTarget(
        {"SM4-ECB " + FormatBytes(size) + ", ours / OpenSSL EVP_sm4_ecb", FormatRate(size / ours->seconds),
         FormatRate(size / openSsl->seconds), FormatFixed(ratio, 2) + "×", "≥ 2×", ""},
        ratio >= kSm4RatioTarget);
    if (plain) {
      report.Add({"SM4-ECB " + FormatBytes(size) + ", plain path / OpenSSL", FormatRate(size / plain->seconds),
                  FormatRate(size / openSsl->seconds), FormatFixed(openSsl->seconds / plain->seconds, 2) + "×", "",
                  ""});
    }
  }
  for (const char* name : {kSeal, kOpen}) {
    for (std::size_t size : kPayloadSizes) {
      const MicroResult* result = find(CaseName(name, size));
      // These rows have no target, so a case without a figure is left out of the table instead of
      // being shown as n/a.
      if (!result) continue;
      report.Add({std::string(name) + ", " + FormatBytes(size) + " of text", FormatDuration(result->seconds),
                  FormatRate(size / result->seconds), "", "", ""});
    }
  }
  for (const char* name : {kHexPlain, kHexSsse3}) {
    if (const MicroResult* result = find(CaseName(name, kHexTextSize))) {
      // This compares addresses, not characters. It works because `name` was copied from the very
      // pointers in the loop's list; a name built at run time would need a text comparison.
      const std::string what = name == kHexPlain ? "table" : "SSSE3";
      report.Add({"Hexadecimal decoding (" + what + "), " + FormatBytes(kHexTextSize) + " of digits",
                  FormatDuration(result->seconds),
                  FormatFixed(result->seconds * 1e9 / kHexTextSize, 3) + " ns/digit", "", "", ""});
    }
  }
  if (const MicroResult* typical = find(kWriteTypical)) {
    report.Add({"WriteCompactJson, typical request", FormatDuration(typical->seconds), "", "", "", ""});
  }
  if (const MicroResult* large = find(CaseName(kWriteLarge, kLargeObjectSize))) {
    report.Add({"WriteCompactJson, 1 MiB object", FormatDuration(large->seconds),
                FormatRate(kLargeObjectSize / large->seconds), "", "", ""});
  }
}

// A negative value means not measured, so a real decrease must be passed without its sign, as
// AddCallRows does. From 1024 on the unit changes: 1023 gives "1023 KiB", 1536 gives 1.5 MiB with
// two decimals.
std::string FormatKb(long kb) {
  if (kb < 0) return "n/a";
  return kb < 1024 ? std::to_string(kb) + " KiB" : FormatFixed(kb / 1024.0, 2) + " MiB";
}

// The wall-time row of a call against the bare POST, then its processor-time row and, where the two do the
// same work (`sameWork`), the call's own work. Targets: `wallTarget` and `cpuTarget` (0: none) on the ratios.
void AddCallAgainstPostRows(Report& report, const std::string& what, const CallAgainstPost& post, double wallTarget,
                            double cpuTarget, bool sameWork = true) {
  const std::string name =
      "LumoraTrans / bare libcurl POST, " + what + ", median of " + std::to_string(post.pairs) + " pairs";
  // A target of 0 leaves the column empty, and the row below is then added without a verdict.
  const std::string wallText = wallTarget > 0 ? "≤ " + FormatFixed(wallTarget, 2) + "×" : "";
  const std::string cpuText = cpuTarget > 0 ? "≤ " + FormatFixed(cpuTarget, 2) + "×" : "";
  const std::string cpuName = "  client CPU per call (this process), " + what;
  // No pairs means the comparison was not made. Both rows still appear, and each one that has a
  // target counts as missed, so a failed measurement cannot pass for a good one.
  if (post.pairs == 0) {
    ReportRow row{name, "n/a", "n/a", "", wallText, ""};
    wallTarget > 0 ? report.AddWithTarget(row, false) : report.Add(row);
    ReportRow cpuRow{cpuName, "n/a", "n/a", "", cpuText, ""};
    cpuTarget > 0 ? report.AddWithTarget(cpuRow, false) : report.Add(cpuRow);
    return;
  }
  // The figures are held in microseconds while FormatDuration takes seconds, hence the division by
  // 1e6.
  ReportRow row{name, FormatDuration(post.callMedianUs / 1e6), FormatDuration(post.postMedianUs / 1e6),
                FormatFixed(post.medianRatio, 2) + "×", wallText, ""};
  // The verdict rests on medianRatio, not on the quotient of the two medians printed beside it, so
  // the columns of a row need not divide exactly to the ratio shown.
  wallTarget > 0 ? report.AddWithTarget(row, post.medianRatio <= wallTarget) : report.Add(row);
  ReportRow cpuRow{cpuName, FormatDuration(post.callCpuMedianUs / 1e6), FormatDuration(post.postCpuMedianUs / 1e6),
                   FormatFixed(post.cpuMedianRatio, 2) + "×", cpuText, ""};
  cpuTarget > 0 ? report.AddWithTarget(cpuRow, post.cpuMedianRatio <= cpuTarget) : report.Add(cpuRow);
  // Where the POST parses a large store each time, or both sides fail, the difference of the two
  // times would not be the module's own work, so the row is left out.
  if (!sameWork) return;
  report.Add({"  own work of the call (median of call − POST), " + what, FormatDuration(post.medianOverheadUs / 1e6),
              "", "", "", ""});
}

void AddSystemCallRow(Report& report, const SystemCallsPerCall& counted) {
  const std::string name = "System calls per call / bare POST, typical request to /, " +
                           std::to_string(counted.calls) + " of each (strace -f)";
  // The second test also protects the division below. The reason for a missing count goes into the
  // bare POST's column.
  if (!counted.problem.empty() || counted.post <= 0) {
    report.AddWithTarget({name, "n/a", counted.problem, "", "≤ 1.30×", ""}, false);
    return;
  }
  const double ratio = counted.call / counted.post;
  report.AddWithTarget({name, FormatFixed(counted.call, 1), FormatFixed(counted.post, 1), FormatFixed(ratio, 2) + "×",
                        "≤ " + FormatFixed(kSystemCallRatioTarget, 2) + "×", ""},
                       ratio <= kSystemCallRatioTarget);
}

// Own processor time per request byte: the median of call − POST processor time over the request's bytes.
void AddRequestByteRows(Report& report, const std::vector<CallAgainstPost>& sizes) {
  for (const CallAgainstPost& size : sizes) {
    const std::string name = "Own CPU per request byte, " + FormatBytes(size.requestBytes) + " request (envelope " +
                             FormatBytes(size.envelopeBytes) + "), median of " + std::to_string(size.pairs) + " pairs";
    const std::string target = "≤ " + FormatFixed(kRequestNsPerByteTarget, 0) + " ns/B";
    if (size.pairs == 0 || size.requestBytes == 0) {
      report.AddWithTarget({name, "n/a", size.problem, "", target, ""}, false);
      continue;
    }
    // Microseconds times 1000 are nanoseconds: an overhead of 2621.44 µs for a request of 262,144
    // bytes gives 10 ns/B, within the target of 20. The divisor is the request's size, not that of
    // the larger envelope.
    const double nsPerByte = size.cpuOverheadMedianUs * 1000 / static_cast<double>(size.requestBytes);
    report.AddWithTarget({name, FormatFixed(nsPerByte, 2) + " ns/B",
                          FormatDuration(size.callCpuMedianUs / 1e6) + " against " +
                              FormatDuration(size.postCpuMedianUs / 1e6) + " CPU",
                          "", target, ""},
                         nsPerByte <= kRequestNsPerByteTarget);
  }
}

// Adds the four https comparisons, judged on processor time alone: each wall target is 0, and the
// one-certificate case has no target at all. The label goes into the row names, so tables made
// under different TLS settings can be set side by side.
void AddHttpsRows(Report& report, const CallFigures& figures, const std::string& tlsLabel) {
  const std::string https = tlsLabel.empty() ? "https" : "https (" + tlsLabel + ")";
  const std::string systemSized = https + ", a bundle the size of the system's store (" +
                                  std::to_string(figures.systemSizedCertificates) + " certificates), typical request";
  // The POST builds a fresh store for each transfer, hence a target far below 1: a call costing 5
  // ms against 100 ms for the POST gives 0.05×, under the limit of 0.07.
  AddCallAgainstPostRows(report, systemSized + ", POST parsing it each time (naive host)", figures.httpsSystemSized, 0,
                         kSystemStoreCpuTarget, false);
  AddCallAgainstPostRows(report, systemSized + ", POST keeping its store (careful host)", figures.httpsSystemSizedKept,
                         0, kKeptStoreCpuTarget);
  AddCallAgainstPostRows(report, https + ", a one-certificate bundle, typical request", figures.httpsOneCertificate, 0,
                         0);
  AddCallAgainstPostRows(report, https + ", the system's store, both sides failing verification",
                         figures.httpsSystemStore, 0, kSystemStoreCpuTarget, false);
}

// Turns the figures of a whole run into rows, in the order they are read rather than measured.
// Those with a target decide the verdict; the others are there to explain them.
void AddCallRows(Report& report, const CallFigures& figures, const std::string& tlsLabel) {
  AddCallAgainstPostRows(report, "typical request (" + FormatBytes(figures.typicalAgainstPost.requestBytes) + ") to /",
                         figures.typicalAgainstPost, kCallRatioTarget, kCallCpuRatioTarget);
  AddCallAgainstPostRows(report, "2 KiB request (" + FormatBytes(figures.smallAgainstPost.requestBytes) + ") to /echo",
                         figures.smallAgainstPost, 0, 0);
  AddHttpsRows(report, figures, tlsLabel);
  AddSystemCallRow(report, figures.systemCalls);
  std::vector<RssGrowth> rss = figures.rss;
  // The figures are const, so the first call is put ahead of the others in a copy.
  rss.insert(rss.begin(), figures.firstCall);
  for (const RssGrowth& growth : rss) {
    ReportRow row{"Peak RSS growth, " + growth.label, FormatKb(growth.growthKb), "", "", "", ""};
    // An answer size of 0 marks a small call, whose peak growth is judged. With a large answer the
    // peak has to hold that answer, so the memory still kept after the call is judged instead.
    if (growth.answerBytes == 0) {
      row.target = "≤ 4 MiB";
      // A negative growth means not measured and misses the target.
      report.AddWithTarget(row, growth.growthKb >= 0 && growth.growthKb <= kSmallCallRssTargetKb);
    } else {
      report.Add(row);
      const bool measured = growth.afterKb != kRssNotMeasured;
      // A process may hold less memory after a call than before it, so a negative value is a real
      // figure here and the unmeasured case has its own marker. FormatKb would print n/a for a
      // negative number, so the sign is put in front by hand: -512 gives "-512 KiB", which meets
      // the target.
      const std::string afterText = !measured ? "n/a"
                                    : growth.afterKb < 0 ? "-" + FormatKb(-growth.afterKb)
                                                         : FormatKb(growth.afterKb);
      ReportRow after{"  RSS after the call less before it, " + growth.label, afterText, "", "", "≤ 4 MiB", ""};
      report.AddWithTarget(after, measured && growth.afterKb <= kSmallCallRssTargetKb);
    }
  }
  double low = 0, high = 0, largeLow = 0, largeHigh = 0;
  for (const TimePerByte& size : figures.perByte) {
    ReportRow row{"Time per answer byte, " + FormatBytes(size.answerBytes) + " answer",
                  FormatFixed(size.nsPerByte, 2) + " ns/B", FormatFixed(size.medianMs, 2) + " ms per call", "", "", ""};
    if (size.answerBytes >= kNsPerByteFrom) {
      row.target = "≤ " + FormatFixed(kNsPerByteTarget, 0) + " ns/B";
      report.AddWithTarget(row, size.nsPerByte <= kNsPerByteTarget);
    } else {
      report.Add(row);
    }
    // A low of 0 means no figure yet, so the first size sets it; starting std::min from 0 would
    // leave it at 0.
    low = low == 0 ? size.nsPerByte : std::min(low, size.nsPerByte);
    high = std::max(high, size.nsPerByte);
    if (size.answerBytes >= kNsPerByteFrom) {
      largeLow = largeLow == 0 ? size.nsPerByte : std::min(largeLow, size.nsPerByte);
      largeHigh = std::max(largeHigh, size.nsPerByte);
    }
  }
  // Given without a target: it shows how flat the time is among the large answers alone, where
  // fixed costs per call weigh little. The test also keeps a zero out of the divisor.
  if (largeLow > 0) {
    report.Add({"Time per answer byte, highest / lowest, 1 MiB to 8 MiB", "", "", FormatFixed(largeHigh / largeLow, 2) + "×",
                "", ""});
  }
  // With 15 ns/B at the worst size and 9 at the best the ratio is 1.67 and passes. The list is
  // empty when MeasureCalls returned early; the row is then missing, but the problem it recorded
  // still fails the run.
  if (!figures.perByte.empty()) {
    report.AddWithTarget({"Time per answer byte, highest / lowest, 64 KiB to 8 MiB", "", "",
                          FormatFixed(high / low, 2) + "×", "≤ 2×", ""},
                         high / low <= kFlatnessTarget);
  }
  AddRequestByteRows(report, figures.perRequestByte);
}

}  // namespace

// Measures first and prints afterwards: the whole calls, then the micro cases, then one report on
// stdout. The exit status is 2 for a wrong command line, 1 for a missed target or a problem under
// --check, and 0 otherwise.
int main(int argc, char** argv) {
  // Has to come before ParseOptions: it takes the --benchmark_ options it knows out of argv, and
  // ParseOptions refuses whatever it does not know.
  benchmark::Initialize(&argc, argv);
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Set before the first call, which must already find the demo credentials.
  SetModuleSettings();
  WarmUpProcessor();

  // Ahead of the micro cases, so that the call reported as the first of the process has not been
  // preceded by their work and memory.
  const CallFigures calls = MeasureCalls(options);
  if (!calls.problem.empty()) std::cerr << "whole calls: " << calls.problem << "\n";

  const bool wholeRun = !options.largeRequestsOnly && !options.httpsOnly;
  if (wholeRun) RegisterMicroBenchmarks();
  WarmUpProcessor();
  CollectingReporter reporter;
  // Both streams of the reporter go to stderr, which leaves stdout to the machine's description,
  // the table and the verdict, ready to be redirected into a file.
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  if (wholeRun) benchmark::RunSpecifiedBenchmarks(&reporter);

  Report report;
  // Only the rows of the chosen mode are added. Rows for parts that were skipped on purpose would
  // show n/a and count as missed targets.
  if (wholeRun) {
    AddMicroRows(report, reporter.results);
    AddCallRows(report, calls, options.tlsLabel);
  } else if (options.httpsOnly) {
    AddHttpsRows(report, calls, options.tlsLabel);
  } else {
    AddRequestByteRows(report, calls.perRequestByte);
  }
  std::cout << DescribeMachine() << "\n" << report.Format();
  if (!calls.problem.empty()) std::cout << "\nProblem in the whole calls: " << calls.problem << "\n";
  // A problem overrides the rows: a run that broke off early may have no missed target in its
  // table and still must not be reported as met. The exit status below uses the same condition.
  std::cout << "\nAll targets " << (report.AllTargetsMet() && calls.problem.empty() ? "met." : "NOT met.") << "\n";
  return options.check && !(report.AllTargetsMet() && calls.problem.empty()) ? 1 : 0;
}
