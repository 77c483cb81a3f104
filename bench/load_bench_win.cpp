// load_bench_win.cpp: lumora-load-bench-win: Lumora.dll as a host loads it at run time (LoadLibraryA,
// GetProcAddress): the load, the first call, steady calls and FreeLibrary, in this one (fresh) process, which
// imports nothing of the DLL. bench/run-bench-win.sh runs it under Wine in several fresh processes against the
// gateway simulator on 127.0.0.1 and prints the table of their medians.
//
//   lumora-load-bench-win PATH_OF_Lumora.dll URL [--calls N]
// Prints one line of figures (microseconds, and KiB of the working set): load, first call, steady median,
// unload, the working set's growth at the load and over the first call.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Entry = const char*(__stdcall*)(const char*, const char*, char*, std::size_t);

constexpr std::size_t kResultSize = 1u << 20;
// The typical request of the benchmarks, in UTF-8 (the call goes through LumoraTransUtf8).
constexpr const char* kRequest =
    "{\"transType\":\"ec.query\",\"data\":{\"QrMode\":\"1\",\"ecQrCode\":\"6C2E0A10F1B34D5A8E97C3D2B1A0\","
    "\"orgCode\":\"H99990000001\",\"orgName\":\"演示医院\",\"operatorCode\":\"0001\",\"operatorName\":\"李四\","
    "\"deptCode\":\"0301\",\"deptName\":\"内科门诊\",\"businessType\":\"01101\"},"
    "\"extra\":{\"clientVersion\":\"3.2.1\"}}";

double NowMicroseconds() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

double WorkingSetKb() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<double>(counters.WorkingSetSize) / 1024;
}

double PeakWorkingSetKb() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<double>(counters.PeakWorkingSetSize) / 1024;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t calls = 31;
  if (argc == 5 && std::string(argv[3]) == "--calls") calls = std::strtoul(argv[4], nullptr, 10);
  if ((argc != 3 && argc != 5) || calls == 0) {
    std::fputs("usage: lumora-load-bench-win PATH_OF_Lumora.dll URL [--calls N]\n", stderr);
    return 2;
  }
  const std::string url = argv[2];
  std::vector<char> result(kResultSize, 1);  // the host's buffer is resident before the load
  const double setBefore = WorkingSetKb();
  double start = NowMicroseconds();
  const HMODULE library = LoadLibraryA(argv[1]);
  const double load = NowMicroseconds() - start;
  if (!library) {
    std::fprintf(stderr, "LoadLibraryA(%s) failed: %lu\n", argv[1], GetLastError());
    return 1;
  }
  const double loadGrowth = WorkingSetKb() - setBefore;
  const auto call = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "LumoraTransUtf8")));
  if (!call) return 1;
  const double setBeforeCall = WorkingSetKb();
  start = NowMicroseconds();
  bool ok = std::strcmp(call(url.c_str(), kRequest, result.data(), result.size()), "0000") == 0;
  const double first = NowMicroseconds() - start;
  // The peak since the process started: at least the growth over the first call, the load's included.
  const double firstGrowth = PeakWorkingSetKb() - setBeforeCall;
  std::vector<double> steady;
  for (std::size_t i = 0; i < calls; ++i) {
    start = NowMicroseconds();
    ok = std::strcmp(call(url.c_str(), kRequest, result.data(), result.size()), "0000") == 0 && ok;
    steady.push_back(NowMicroseconds() - start);
  }
  start = NowMicroseconds();
  FreeLibrary(library);
  const double unload = NowMicroseconds() - start;
  if (!ok) {
    std::fprintf(stderr, "a call did not return 0000: %.200s\n", result.data());
    return 1;
  }
  std::printf("%.1f %.1f %.1f %.1f %.0f %.0f\n", load, first, Median(steady), unload, loadGrowth, firstGrowth);
  return 0;
}
