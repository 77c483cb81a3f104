// load_bench_posix.cpp: lumora-load-bench: liblumora.so as a host loads it (dlopen, dlsym): the load, the first
// call, steady calls and the unload, each run in a fresh process that holds nothing of libcurl, OpenSSL or
// JsonCpp before the dlopen, against the gateway simulator on loopback. Prints one Markdown table.
#include <dlfcn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/report.h"
#include "tests/fixtures/tls_certificate.h"
#include "tests/support/gateway_process.h"
#include "tests/support/process_status_posix.h"

namespace {

// Measures what a host pays to load the shared library, make a first call, go on calling and
// unload it. main starts a simulator for http and then one for https, and passes settings through
// environment variables that the child processes inherit. MeasureRuns forks one child per run,
// RunOnce measures in it, and the figures return through a pipe to become table rows in AddRows.
// The parent must not load the library itself, or the children would inherit it and no load would
// be fresh. Variables must be set before the fork that needs them.
constexpr const char* kUsage =
    "usage: lumora-load-bench [--library PATH] [--gateway PATH] [--runs N] [--calls N] [--label TEXT]\n"
    "Loads liblumora.so in N fresh processes (default 7) as a host does, and measures the dlopen, the first\n"
    "call, the median of steady calls (default 101 per process) and the dlclose, over http and over https\n"
    "(a one-certificate bundle) against the gateway simulator on 127.0.0.1. --label names the TLS settings\n"
    "in the https rows (e.g. when OPENSSL_CONF names another configuration).\n";

constexpr std::size_t kResultSize = 1u << 20;
constexpr const char* kAppId = "DEMO0000000000000000000000000001";  // the simulator's demo credentials
constexpr const char* kAppKey = "00112233445566778899AABBCCDDEEFF";
// The typical request of lumora-bench, in UTF-8 (the call goes through LumoraTransUtf8).
constexpr const char* kRequest =
    "{\"transType\":\"ec.query\",\"data\":{\"QrMode\":\"1\",\"ecQrCode\":\"6C2E0A10F1B34D5A8E97C3D2B1A0\","
    "\"orgCode\":\"H99990000001\",\"orgName\":\"演示医院\",\"operatorCode\":\"0001\",\"operatorName\":\"李四\","
    "\"deptCode\":\"0301\",\"deptName\":\"内科门诊\",\"businessType\":\"01101\"},"
    "\"extra\":{\"clientVersion\":\"3.2.1\"}}";

using Entry = const char* (*)(const char*, const char*, char*, std::size_t);

struct Options {
  // Both default paths are macros that the build has to define.
  std::string library = LUMORA_LIBRARY;
  std::string gateway = LUMORA_GATEWAY_EXE;
  std::size_t runs = 7;
  std::size_t calls = 101;
  std::string label;
};

// What one fresh process measured.
struct RunFigures {
  // Times are in microseconds and memory in KiB. The struct crosses the pipe as raw bytes, so it
  // must stay free of strings, vectors and pointers.
  double loadUs = 0, loadCpuUs = 0, loadRssKb = 0;
  double firstUs = 0, firstCpuUs = 0, firstPeakKb = 0;
  double steadyUs = 0, steadyCpuUs = 0;
  double unloadUs = 0, unloadRssKb = 0;  // VmRSS after dlclose less before dlopen
  // Stays false after an early return or a failed call, and MeasureRuns then drops the run.
  bool ok = false;
};
constexpr std::size_t kFigureCount = 10;

// Counts the processor time of all threads but no waiting, so a call that waits for the simulator
// can show far less here than on the wall clock.
double ProcessCpuMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// The clock's starting point is arbitrary, so only differences between two readings mean
// something.
double WallMicroseconds() {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Works on a copy. With the default 7 runs the middle index is 3, the fourth smallest value; an
// even count averages the middle two.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// True only if both the write and the close succeed, since a buffered write can fail as late as
// fclose.
bool ResetPeakRss() {
  std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
  if (!file) return false;
  const bool written = std::fputs("5", file) >= 0;
  return std::fclose(file) == 0 && written;
}

// One host's life in this (fresh) process: load, first call, steady calls, unload.
RunFigures RunOnce(const Options& options, const std::string& url) {
  RunFigures figures;
  std::vector<char> result(kResultSize, 1);  // the host's buffer is resident before the load
  // Serves as the baseline for both the growth at load and what is left after the unload.
  const double rssBefore = static_cast<double>(ProcessStatusValue("VmRSS"));
  double wall = WallMicroseconds(), cpu = ProcessCpuMicroseconds();
  // RTLD_NOW resolves the library's undefined functions here, so that their binding counts as load
  // time and not as part of the first call. RTLD_LOCAL keeps its symbols from serving libraries
  // loaded later.
  void* library = dlopen(options.library.c_str(), RTLD_NOW | RTLD_LOCAL);
  figures.loadUs = WallMicroseconds() - wall;
  figures.loadCpuUs = ProcessCpuMicroseconds() - cpu;
  if (!library) return figures;
  figures.loadRssKb = static_cast<double>(ProcessStatusValue("VmRSS")) - rssBefore;
  // dlsym checks no types, so Entry must match the exported function's signature.
  const auto call = reinterpret_cast<Entry>(dlsym(library, "LumoraTransUtf8"));
  if (!call) return figures;

  // Comes after the load, so that a peak reached inside dlopen is not charged to the first call.
  ResetPeakRss();
  const double rssBeforeCall = static_cast<double>(ProcessStatusValue("VmRSS"));
  wall = WallMicroseconds();
  cpu = ProcessCpuMicroseconds();
  bool ok = std::strcmp(call(url.c_str(), kRequest, result.data(), result.size()), "0000") == 0;
  figures.firstUs = WallMicroseconds() - wall;
  figures.firstCpuUs = ProcessCpuMicroseconds() - cpu;
  figures.firstPeakKb = static_cast<double>(ProcessStatusValue("VmHWM")) - rssBeforeCall;

  std::vector<double> walls, cpus;
  for (std::size_t i = 0; i < options.calls; ++i) {
    wall = WallMicroseconds();
    cpu = ProcessCpuMicroseconds();
    // The call stands left of `&& ok`, so it still runs after an earlier failure and each round is
    // timed; once false, ok stays false.
    ok = std::strcmp(call(url.c_str(), kRequest, result.data(), result.size()), "0000") == 0 && ok;
    walls.push_back(WallMicroseconds() - wall);
    cpus.push_back(ProcessCpuMicroseconds() - cpu);
  }
  // This reduces one process to one value; Spread later takes the median across processes.
  figures.steadyUs = Median(walls);
  figures.steadyCpuUs = Median(cpus);

  wall = WallMicroseconds();
  dlclose(library);
  figures.unloadUs = WallMicroseconds() - wall;
  // Measured from before dlopen, so it shows what loading, calling and unloading together left
  // resident.
  figures.unloadRssKb = static_cast<double>(ProcessStatusValue("VmRSS")) - rssBefore;
  figures.ok = ok;
  return figures;
}

// Runs RunOnce in a child process, its figures sent back through a pipe.
RunFigures RunInFreshProcess(const Options& options, const std::string& url) {
  RunFigures figures;
  int channel[2];
  // Without a pipe, default figures go back with ok false, as they do when fork fails.
  if (pipe(channel) != 0) return figures;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const RunFigures measured = RunOnce(options, url);
    const ssize_t written = write(channel[1], &measured, sizeof measured);
    // _exit ends the child on the spot. Returning would let it carry on the parent's loop and run
    // the destructor of the inherited gateway object, and exit would flush stdio buffers copied
    // from the parent.
    _exit(written == static_cast<ssize_t>(sizeof measured) ? 0 : 1);
  }
  // The parent must drop its write end before reading; otherwise a child that died without writing
  // would leave the read waiting for ever.
  close(channel[1]);
  if (child > 0) {
    // The struct is far smaller than a pipe's atomic write size, so it arrives whole or not at
    // all. A short read resets the figures, leaving ok false.
    if (read(channel[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) figures = RunFigures();
    int status = 0;
    // Reaps the child so no zombie stays behind; the exit status is not needed, as ok already
    // tells the outcome.
    waitpid(child, &status, 0);
  }
  close(channel[0]);
  return figures;
}

// "median (min–max)" of one figure over the runs.
std::string Spread(const std::vector<RunFigures>& runs, double RunFigures::*field, bool kb) {
  // The field pointer picks one figure from each run. `runs` must not be empty, because front()
  // and back() are read below; AddRows returns before that case.
  std::vector<double> values;
  for (const RunFigures& run : runs) values.push_back(run.*field);
  std::sort(values.begin(), values.end());
  auto text = [kb](double value) {
    // The size is judged without its sign, as memory may shrink: -300 stays in KiB, while 1,536 is
    // shown as 1.5 MiB.
    if (kb) return std::abs(value) < 1024 ? FormatFixed(value, 0) + " KiB" : FormatFixed(value / 1024, 2) + " MiB";
    return FormatDuration(value / 1e6);
  };
  return text(Median(values)) + " (" + text(values.front()) + " – " + text(values.back()) + ")";
}

void AddRows(Report& report, const std::string& what, const std::vector<RunFigures>& runs, std::size_t calls) {
  // An explicit row keeps the failed setting visible in the table and protects Spread from an
  // empty list.
  if (runs.empty()) {
    report.Add({"liblumora.so, " + what, "n/a", "no run succeeded", "", "", ""});
    return;
  }
  const std::string of = ", median (min – max) of " + std::to_string(runs.size()) + " fresh processes";
  report.Add({"dlopen of liblumora.so, wall (processor time in the reference), " + what + of,
              Spread(runs, &RunFigures::loadUs, false), Spread(runs, &RunFigures::loadCpuUs, false), "", "", ""});
  report.Add({"  RSS growth at dlopen, " + what, Spread(runs, &RunFigures::loadRssKb, true), "", "", "", ""});
  report.Add({"First call after dlopen, wall (processor time), " + what, Spread(runs, &RunFigures::firstUs, false),
              Spread(runs, &RunFigures::firstCpuUs, false), "", "", ""});
  report.Add({"  peak RSS growth of the first call, " + what, Spread(runs, &RunFigures::firstPeakKb, true), "", "", "",
              ""});
  report.Add({"Steady call, median of " + std::to_string(calls) + " per process, wall (processor time), " + what,
              Spread(runs, &RunFigures::steadyUs, false), Spread(runs, &RunFigures::steadyCpuUs, false), "", "", ""});
  report.Add({"dlclose, wall, " + what, Spread(runs, &RunFigures::unloadUs, false), "", "", "", ""});
  report.Add({"  RSS after dlclose less before dlopen, " + what, Spread(runs, &RunFigures::unloadRssKb, true), "", "",
              "", ""});
}

// Failed runs are left out, not retried, so the table may speak of 6 processes when 7 were asked
// for.
std::vector<RunFigures> MeasureRuns(const Options& options, const std::string& url) {
  std::vector<RunFigures> runs;
  for (std::size_t i = 0; i < options.runs; ++i) {
    const RunFigures run = RunInFreshProcess(options, url);
    if (run.ok) runs.push_back(run);
  }
  return runs;
}

// Each option takes a value, so a name in last place is refused before ++i could step past the
// end.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    if (arg == "--library") options.library = argv[++i];
    else if (arg == "--gateway") options.gateway = argv[++i];
    else if (arg == "--runs") options.runs = std::strtoul(argv[++i], nullptr, 10);
    else if (arg == "--calls") options.calls = std::strtoul(argv[++i], nullptr, 10);
    else if (arg == "--label") options.label = argv[++i];
    else return false;
  }
  // strtoul gives 0 for text that is no number, so "--runs abc" ends here and main prints the
  // usage.
  return options.runs > 0 && options.calls > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  setenv("LUMORA_APP_ID", kAppId, 1);
  setenv("LUMORA_APP_KEY", kAppKey, 1);
  // A bundle left in the user's environment must not reach the http runs.
  unsetenv("LUMORA_CA_BUNDLE");
  char folder[] = "/tmp/lumora-load-bench-XXXXXX";
  // mkdtemp writes the final name into the array itself, which is why folder is no pointer to a
  // literal.
  if (!mkdtemp(folder)) return 1;
  const std::string work = std::string(folder) + "/";
  setenv("LUMORA_LOG_DIR", (work + "log").c_str(), 1);

  Report report;
  {
    GatewayProcess gateway(options.gateway, {"--host", "127.0.0.1", "--port", "0", "--quiet"}, work + "gateway.out");
    const std::string url = gateway.WaitForUrl();
    std::fprintf(stderr, "load bench: %zu fresh processes over http\n", options.runs);
    // Without a URL no rows are added for http, and the https part still runs.
    if (!url.empty()) AddRows(report, "http", MeasureRuns(options, url + "/"), options.calls);
  }
  TlsCertificate certificate;
  // If the certificate cannot be made, the https part is skipped and the http rows are still
  // printed.
  if (MakeSelfSignedCertificate(work, "loopback", certificate)) {
    GatewayProcess gateway(options.gateway,
                           {"--host", "127.0.0.1", "--port", "0", "--quiet", "--https", certificate.certFile,
                            certificate.keyFile},
                           work + "gateway-https.out");
    const std::string url = gateway.WaitForUrl();
    // Set only now, after the http children have ended, so just the https children inherit the
    // bundle.
    setenv("LUMORA_CA_BUNDLE", certificate.certFile.c_str(), 1);
    std::fprintf(stderr, "load bench: %zu fresh processes over https\n", options.runs);
    const std::string what = "https, a one-certificate bundle" + (options.label.empty() ? "" : ", " + options.label);
    if (!url.empty()) {
      AddRows(report, what, MeasureRuns(options, "https://localhost:" + url.substr(url.rfind(':') + 1) + "/"),
              options.calls);
    }
    std::remove(certificate.certFile.c_str());
    std::remove(certificate.keyFile.c_str());
  }
  std::printf("%s\n", report.Format().c_str());
  // The folder name is the fixed prefix plus characters chosen by mkdtemp, so single quotes are
  // enough. Removing the whole tree also takes the log folder and the simulators' output files.
  const std::string cleanup = "rm -rf '" + std::string(folder) + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
