// bench_main.cpp: lumora-bench, the benchmark driver: whole calls against the gateway simulator,
// then the Google Benchmark cases, then one table with every figure, ratio and target.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/crypto.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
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

namespace {

constexpr const char* kUsage =
    "usage: lumora-bench [--gateway PATH] [--pairs N] [--check] [--benchmark_... options]\n"
    "Measures the SM4 cipher, the sealing, the JSON writer and whole LumoraTrans calls against the\n"
    "gateway simulator on 127.0.0.1, and prints one Markdown table (progress goes to stderr).\n"
    "  --gateway PATH  the lumora-gateway program (default: the one built with this program)\n"
    "  --pairs N       alternated call / bare POST pairs (default 301)\n"
    "  --check         exit with status 1 when a target is missed\n";

// Targets.
constexpr double kSm4RatioTarget = 2.0;         // ours at least twice OpenSSL's speed
constexpr double kCallRatioTarget = 1.10;       // a call at most 1.10 times the bare POST
constexpr double kSmallCallRssTargetKb = 4096;  // 4 MiB
constexpr double kFlatnessTarget = 2.0;         // time per byte within 2x from 64 KiB to 8 MiB

constexpr std::size_t kSmallRequestBytes = 2048;
constexpr std::size_t kAnswerSizes[] = {64 * 1024, 256 * 1024, 1024 * 1024, 4 * 1024 * 1024, 8 * 1024 * 1024};
constexpr std::size_t kRssAnswerSizes[] = {1024 * 1024, 8 * 1024 * 1024};

struct Options {
  std::string gateway = LUMORA_GATEWAY_EXE;
  std::size_t pairs = 301;
  bool check = false;
};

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
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!single && !median && !run.error_occurred) continue;
      MicroResult& result = results[run.run_name.function_name];
      result.failed = run.error_occurred;
      result.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }
  std::map<std::string, MicroResult> results;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--gateway" && i + 1 < argc)
      options.gateway = argv[++i];
    else if (arg == "--pairs" && i + 1 < argc)
      options.pairs = std::strtoul(argv[++i], nullptr, 10);
    else if (arg == "--check")
      options.check = true;
    else
      return false;
  }
  return options.pairs > 0;
}

// Settings of the module for the whole run: demo credentials, the GBK code page of the
// Windows target.
void SetModuleSettings() {
  setenv("LUMORA_APP_ID", kBenchAppId, 1);
  setenv("LUMORA_APP_KEY", kBenchAppKey, 1);
  setenv("LUMORA_CODEPAGE", "GBK", 1);
  unsetenv("LUMORA_CA_BUNDLE");
}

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
  text += std::string("SM4 bulk path: ") +
          (Sm4AesNiAvailable() ? "AES-NI (S-box through AESENCLAST, 16 blocks per pass)" : "plain (no AES-NI)") + "\n";
  return text;
}

// ---- whole calls ---------------------------------------------------------------------------

struct CallFigures {
  std::string problem;
  RssGrowth firstCall;
  std::vector<RssGrowth> rss;
  std::vector<TimePerByte> perByte;
  CallAgainstPost typicalAgainstPost;
  CallAgainstPost smallAgainstPost;
};

class AnswerFolder {
 public:
  AnswerFolder() {
    char folder[] = "/tmp/lumora-bench-answers-XXXXXX";
    if (mkdtemp(folder)) path_ = folder;
  }
  ~AnswerFolder() {
    for (const std::string& file : files_) std::remove(file.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }
  // Writes a file and answers its size.
  std::size_t Write(const std::string& name, const std::string& bytes) {
    const std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    files_.push_back(file);
    return bytes.size();
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

std::string AnswerName(std::size_t bytes) { return "answer-" + std::to_string(bytes) + ".json"; }

CallFigures MeasureCalls(const Options& options) {
  CallFigures figures;
  CallRunner runner;
  const std::string smallRequest = MakeRequest(kSmallRequestBytes);
  const std::string typicalRequest = MakeRequest();

  std::cerr << "whole calls: capturing the envelopes (the first call of the process: a 2 KiB request)\n";
  figures.firstCall.label = "first call of the process, 2 KiB request";
  const std::string smallEnvelope = CaptureEnvelope(runner, options.gateway, smallRequest, figures.firstCall);
  RssGrowth unused;
  const std::string typicalEnvelope = CaptureEnvelope(runner, options.gateway, typicalRequest, unused);
  if (smallEnvelope.empty() || typicalEnvelope.empty()) {
    figures.problem = "could not capture the envelopes: " + runner.problem();
    return figures;
  }

  AnswerFolder answers;
  std::map<std::size_t, std::size_t> answerBytes;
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

  std::cerr << "whole calls: peak RSS growth\n";
  figures.rss.push_back(
      MeasureRssGrowth(runner, "2 KiB request to /echo, after 3 such calls", echo, smallRequest, 0, 3));
  for (std::size_t size : kRssAnswerSizes) {
    figures.rss.push_back(MeasureRssGrowth(runner, FormatBytes(size) + " answer, after 1 such call",
                                           url + "/file/" + AnswerName(size), typicalRequest,
                                           answerBytes[size], 1));
  }
  std::cerr << "whole calls: time per answer byte\n";
  for (std::size_t size : kAnswerSizes) {
    const int calls = size <= 256 * 1024 ? 31 : size <= 1024 * 1024 ? 11 : 5;
    figures.perByte.push_back(MeasureTimePerByte(runner, url + "/file/" + AnswerName(size), typicalRequest,
                                                 answerBytes[size], calls));
  }
  std::cerr << "whole calls: " << options.pairs << " alternated pairs of a call and a bare POST, twice\n";
  figures.typicalAgainstPost =
      CompareCallWithBarePost(runner, url + "/", typicalRequest, typicalEnvelope, options.pairs);
  figures.smallAgainstPost = CompareCallWithBarePost(runner, echo, smallRequest, smallEnvelope, options.pairs);
  if (!runner.problem().empty()) figures.problem = runner.problem();
  return figures;
}

// ---- the table ------------------------------------------------------------------------------

void AddMicroRows(Report& report, const std::map<std::string, MicroResult>& results) {
  auto find = [&results](const std::string& name) -> const MicroResult* {
    const auto found = results.find(name);
    return found == results.end() || found->second.failed ? nullptr : &found->second;
  };
  for (std::size_t size : kSm4Sizes) {
    const MicroResult* ours = find(CaseName(kSm4Ours, size));
    const MicroResult* openSsl = find(CaseName(kSm4OpenSsl, size));
    const MicroResult* plain = find(CaseName(kSm4Plain, size));
    if (!ours || !openSsl) {
      report.AddWithTarget(
          {"SM4-ECB " + FormatBytes(size) + ", ours / OpenSSL EVP_sm4_ecb", "n/a", "n/a", "", "≥ 2×", ""}, false);
      continue;
    }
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
      if (!result) continue;
      report.Add({std::string(name) + ", " + FormatBytes(size) + " of text", FormatDuration(result->seconds),
                  FormatRate(size / result->seconds), "", "", ""});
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

std::string FormatKb(long kb) {
  if (kb < 0) return "n/a";
  return kb < 1024 ? std::to_string(kb) + " KiB" : FormatFixed(kb / 1024.0, 2) + " MiB";
}

void AddCallAgainstPostRows(Report& report, const std::string& what, const CallAgainstPost& post) {
  const std::string name =
      "LumoraTrans / bare libcurl POST, " + what + ", median of " + std::to_string(post.pairs) + " pairs";
  if (post.pairs == 0) {
    report.AddWithTarget({name, "n/a", "n/a", "", "≤ 1.10×", ""}, false);
    return;
  }
  report.AddWithTarget({name, FormatDuration(post.callMedianUs / 1e6), FormatDuration(post.postMedianUs / 1e6),
                        FormatFixed(post.medianRatio, 2) + "×", "≤ 1.10×", ""},
                       post.medianRatio <= kCallRatioTarget);
  report.Add({"  own work of the call (median of call − POST), " + what, FormatDuration(post.medianOverheadUs / 1e6),
              "", "", "", ""});
}

void AddCallRows(Report& report, const CallFigures& figures) {
  AddCallAgainstPostRows(report, "typical request (" + FormatBytes(figures.typicalAgainstPost.requestBytes) + ") to /",
                         figures.typicalAgainstPost);
  AddCallAgainstPostRows(report, "2 KiB request (" + FormatBytes(figures.smallAgainstPost.requestBytes) + ") to /echo",
                         figures.smallAgainstPost);
  std::vector<RssGrowth> rss = figures.rss;
  rss.insert(rss.begin(), figures.firstCall);
  for (const RssGrowth& growth : rss) {
    ReportRow row{"Peak RSS growth, " + growth.label, FormatKb(growth.growthKb), "", "", "", ""};
    if (growth.answerBytes == 0) {
      row.target = "≤ 4 MiB";
      report.AddWithTarget(row, growth.growthKb >= 0 && growth.growthKb <= kSmallCallRssTargetKb);
    } else {
      report.Add(row);
    }
  }
  double low = 0, high = 0;
  for (const TimePerByte& size : figures.perByte) {
    report.Add({"Time per answer byte, " + FormatBytes(size.answerBytes) + " answer",
                FormatFixed(size.nsPerByte, 2) + " ns/B", FormatFixed(size.medianMs, 2) + " ms per call", "", "", ""});
    low = low == 0 ? size.nsPerByte : std::min(low, size.nsPerByte);
    high = std::max(high, size.nsPerByte);
  }
  if (!figures.perByte.empty()) {
    report.AddWithTarget({"Time per answer byte, highest / lowest, 64 KiB to 8 MiB", "", "",
                          FormatFixed(high / low, 2) + "×", "≤ 2×", ""},
                         high / low <= kFlatnessTarget);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  SetModuleSettings();
  WarmUpProcessor();

  const CallFigures calls = MeasureCalls(options);
  if (!calls.problem.empty()) std::cerr << "whole calls: " << calls.problem << "\n";

  RegisterMicroBenchmarks();
  WarmUpProcessor();
  CollectingReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);

  Report report;
  AddMicroRows(report, reporter.results);
  AddCallRows(report, calls);
  std::cout << DescribeMachine() << "\n" << report.Format();
  if (!calls.problem.empty()) std::cout << "\nProblem in the whole calls: " << calls.problem << "\n";
  std::cout << "\nAll targets " << (report.AllTargetsMet() && calls.problem.empty() ? "met." : "NOT met.") << "\n";
  return options.check && !(report.AllTargetsMet() && calls.problem.empty()) ? 1 : 0;
}
