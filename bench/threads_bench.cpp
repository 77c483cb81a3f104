// threads_bench.cpp: lumora-threads-bench, calls from several threads at once against the gateway simulator on
// loopback: the wall time of 1, 4 and 16 threads against a gateway that answers in 200 ms, calls per second of
// 1, 4 and 16 threads beside bare libcurl POSTs at the same thread count (with the fewest and most calls one
// thread made), and the processor time of one thread's call. Run it with bench/run-bench.sh; it is no test.
//
//   lumora-threads-bench [--seconds S] [--cpu-calls N] [--check]   (--check: exit 1 on a missed target)
#include <curl/curl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bare_post.h"
#include "bench/bench_texts.h"
#include "lumora.h"
#include "tests/support/gateway_process.h"

namespace {

constexpr int kThreadCounts[] = {1, 4, 16};
constexpr int kSlowGatewayMs = 200;
constexpr int kSlowCallsPerThread = 3;
constexpr double kWallRatioTarget = 1.2;       // T threads' wall against one thread's, same calls per thread
constexpr double kThroughputRatioTarget = 0.6;  // calls per second against bare libcurl's, where there are cores

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The simulator on a free loopback port, answering after `latencyMs`, recording bodies into `record` if given.
struct Gateway {
  Gateway(int latencyMs, const std::string& record)
      : process(LUMORA_GATEWAY_EXE, Options(latencyMs, record), FreshOutputFile(latencyMs)),
        url(process.WaitForUrl()) {}
  // The simulator's output file, removed first: a line of an earlier run would give an old URL.
  static std::string FreshOutputFile(int latencyMs) {
    const std::string file = "lumora-threads-bench-gateway-" + std::to_string(latencyMs) + ".out";
    std::remove(file.c_str());
    return file;
  }
  static std::vector<std::string> Options(int latencyMs, const std::string& record) {
    std::vector<std::string> options = {"--host", "127.0.0.1", "--port", "0", "--quiet", "--latency",
                                        std::to_string(latencyMs)};
    if (!record.empty()) options.insert(options.end(), {"--record", record});
    return options;
  }
  GatewayProcess process;
  std::string url;
};

bool ModuleCall(const std::string& url, const std::string& request) {
  std::vector<char> result(1 << 16, '\0');
  const char* code = LumoraTrans(url.c_str(), request.c_str(), result.data());
  static std::atomic<bool> told{false};
  if (std::strcmp(code, "0000") != 0 && !told.exchange(true)) std::fprintf(stderr, "a call: %s %s\n", code, result.data());
  return std::strcmp(code, "0000") == 0;
}

bool BarePost(const std::string& url, const std::string& envelope) {
  std::string answer;
  return PostEnvelope(url, envelope, answer) == CURLE_OK && !answer.empty();
}

// What `threads` threads did, each calling `call` `calls` times or (calls 0) until `seconds` had passed.
struct Run {
  double wallSeconds = 0;
  long total = 0;
  long fewest = 0;
  long most = 0;
  long failed = 0;
};

template <typename Call>
Run RunThreads(int threads, int calls, double seconds, Call call) {
  std::vector<long> counts(static_cast<std::size_t>(threads), 0);
  std::atomic<long> failed{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> pool;
  const auto deadline = [&] { return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)); };
  Clock::time_point end;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (long i = 0; calls > 0 ? i < calls : Clock::now() < end; ++i) {
        if (!call()) ++failed;
        ++counts[static_cast<std::size_t>(t)];
      }
    });
  }
  const Clock::time_point start = Clock::now();
  end = deadline();
  go.store(true);
  for (std::thread& thread : pool) thread.join();
  Run run;
  run.wallSeconds = SecondsSince(start);
  for (long count : counts) run.total += count;
  run.fewest = *std::min_element(counts.begin(), counts.end());
  run.most = *std::max_element(counts.begin(), counts.end());
  run.failed = failed.load();
  return run;
}

std::string Fixed(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2.0;
  long cpuCalls = 3000;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--cpu-calls") == 0 && i + 1 < argc) cpuCalls = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "--check") == 0) check = true;
  }
  setenv("LUMORA_APP_ID", kBenchAppId, 1);
  setenv("LUMORA_APP_KEY", kBenchAppKey, 1);
  setenv("LUMORA_CODEPAGE", "GBK", 1);  // the request's Chinese texts are GBK
  unsetenv("LUMORA_CA_BUNDLE");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string request = MakeRequest();
  const unsigned cores = std::thread::hardware_concurrency();
  bool met = true;

  std::printf("| threads x calls each | wall | against 1 thread | target |\n|---|---|---|---|\n");
  {
    Gateway slow(kSlowGatewayMs, "");
    if (slow.url.empty()) return std::fprintf(stderr, "no gateway simulator\n"), 2;
    double oneThread = 0;
    for (int threads : kThreadCounts) {
      const Run run = RunThreads(threads, kSlowCallsPerThread, 0, [&] { return ModuleCall(slow.url, request); });
      if (threads == 1) oneThread = run.wallSeconds;
      const double ratio = run.wallSeconds / oneThread;
      const bool ok = run.failed == 0 && ratio <= kWallRatioTarget;
      met = met && ok;
      std::printf("| %d x %d against a %d ms gateway | %s s | %s× | ≤ %s× %s |\n", threads, kSlowCallsPerThread,
                  kSlowGatewayMs, Fixed(run.wallSeconds, 3).c_str(), Fixed(ratio, 2).c_str(),
                  Fixed(kWallRatioTarget, 1).c_str(), ok ? "met" : "MISSED");
    }
  }

  // The envelope a call posts, as the simulator recorded it, for the bare POSTs.
  const std::string record = "lumora-threads-bench-record.txt";
  std::remove(record.c_str());
  Gateway fast(0, record);
  if (fast.url.empty()) return std::fprintf(stderr, "no gateway simulator\n"), 2;
  ModuleCall(fast.url, request);
  std::string envelope;
  {
    std::ifstream recorded(record);
    std::getline(recorded, envelope);
  }
  std::printf("\n| threads | module calls/s (fewest–most per thread) | bare libcurl POSTs/s (fewest–most) | "
              "module / libcurl | target |\n|---|---|---|---|---|\n");
  for (int threads : kThreadCounts) {
    const Run module = RunThreads(threads, 0, seconds, [&] { return ModuleCall(fast.url, request); });
    const Run bare = RunThreads(threads, 0, seconds, [&] { return BarePost(fast.url, envelope); });
    const double moduleRate = static_cast<double>(module.total) / module.wallSeconds;
    const double bareRate = static_cast<double>(bare.total) / bare.wallSeconds;
    const double ratio = moduleRate / bareRate;
    // Each call and each POST keeps a thread of the simulator busy too: two cores per thread of the host.
    const bool hasCores = static_cast<unsigned>(2 * threads) <= cores;
    const bool ok = module.failed == 0 && module.fewest > 0 && (!hasCores || ratio >= kThroughputRatioTarget);
    met = met && ok;
    std::printf("| %d | %s (%ld–%ld) | %s (%ld–%ld) | %s× | ≥ %s×%s %s |\n", threads, Fixed(moduleRate, 0).c_str(),
                module.fewest, module.most, Fixed(bareRate, 0).c_str(), bare.fewest, bare.most, Fixed(ratio, 2).c_str(),
                Fixed(kThroughputRatioTarget, 1).c_str(), hasCores ? "" : " (fewer cores than 2 per thread)",
                ok ? "met" : "MISSED");
  }

  // Processor time of this process per call on one thread (the simulator runs in a process of its own).
  for (int i = 0; i < 200; ++i) ModuleCall(fast.url, request);
  const double cpuStart = ProcessCpuSeconds();
  long failures = 0;
  for (long i = 0; i < cpuCalls; ++i) failures += ModuleCall(fast.url, request) ? 0 : 1;
  const double cpuPerCall = (ProcessCpuSeconds() - cpuStart) / static_cast<double>(cpuCalls);
  std::printf("\none thread: %s µs of processor time per call (%ld calls, %ld failed)\n",
              Fixed(cpuPerCall * 1e6, 1).c_str(), cpuCalls, failures);
  std::remove(record.c_str());
  curl_global_cleanup();
  return check && !met ? 1 : 0;
}
