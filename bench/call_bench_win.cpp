// call_bench_win.cpp: lumora-bench-win, Lumora.dll's whole calls against a bare libcurl POST of the same
// envelope through the same static libcurl, alternated in one process, printed as rows of the performance
// table (bench/run-bench-win.sh runs it under Wine against the gateway simulator on 127.0.0.1).
//
//   lumora-bench-win URL RECORD_FILE [--pairs N]
// The simulator at URL records every envelope into RECORD_FILE (--record): the first call's envelope is read
// back from it for the bare POST. Progress goes to stderr.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/bare_post.h"
#include "bench/bench_texts.h"
#include "bench/report.h"
#include "lumora.h"

namespace {

constexpr const char* kUsage = "usage: lumora-bench-win URL RECORD_FILE [--pairs N]\n";
constexpr double kWallRatioTarget = 1.6;  // the DLL's call at most 1.6 times the bare POST's wall time
constexpr int kWarmUpPairs = 10;
constexpr std::size_t kResultSize = 1024 * 1024;

double NowMicroseconds() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string LastLineOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  if (!last.empty() && last.back() == '\r') last.pop_back();
  return last;
}

// Wine's version when the program runs under Wine, else "Windows".
std::string DescribeSystem() {
  using VersionFunction = const char*(__cdecl*)();
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  const auto version =
      ntdll ? reinterpret_cast<VersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))
            : nullptr;
  return version ? std::string("Wine ") + version() : "Windows";
}

class Pairs {
 public:
  Pairs(std::string url, std::string request) : url_(std::move(url)), request_(std::move(request)), result_(kResultSize) {}

  // The first call: its code, and the envelope the simulator recorded.
  bool Start(const std::string& recordFile, std::string& problem) {
    if (!Call()) {
      problem = "the first call returned " + code_ + ": " + std::string(result_.data(), strnlen(result_.data(), 300));
      return false;
    }
    envelope_ = LastLineOf(recordFile);
    if (envelope_.empty()) problem = "no envelope in " + recordFile;
    return !envelope_.empty();
  }

  bool Call() {
    code_ = LumoraTransEx(url_.c_str(), request_.c_str(), result_.data(), result_.size());
    return code_ == "0000";
  }

  bool Post() { return PostEnvelope(url_, envelope_, answer_) == CURLE_OK && !answer_.empty(); }

  // `count` pairs in the order A B B A (neither side always first); false on the first failure.
  bool Measure(std::size_t count, std::vector<double>& calls, std::vector<double>& posts) {
    for (std::size_t i = 0; i < count; ++i) {
      double call = 0, post = 0;
      for (int half = 0; half < 2; ++half) {
        const double start = NowMicroseconds();
        const bool ok = (i + half) % 2 == 0 ? Call() : Post();
        ((i + half) % 2 == 0 ? call : post) = NowMicroseconds() - start;
        if (!ok) return false;
      }
      calls.push_back(call);
      posts.push_back(post);
    }
    return true;
  }

 private:
  std::string url_, request_, envelope_, answer_, code_;
  std::vector<char> result_;
};

}  // namespace

int main(int argc, char** argv) {
  std::size_t pairs = 101;
  if (argc == 5 && std::string(argv[3]) == "--pairs") pairs = std::strtoul(argv[4], nullptr, 10);
  if ((argc != 3 && argc != 5) || pairs == 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Pairs measured(argv[1], MakeRequest());
  std::string problem;
  std::vector<double> calls, posts;
  std::cerr << "lumora-bench-win: " << kWarmUpPairs << " warm-up pairs, then " << pairs << " pairs\n";
  if (measured.Start(argv[2], problem) && measured.Measure(kWarmUpPairs, calls, posts)) {
    calls.clear();
    posts.clear();
    if (!measured.Measure(pairs, calls, posts)) problem = "a call or a bare POST failed";
  } else if (problem.empty()) {
    problem = "a warm-up call or bare POST failed";
  }
  std::vector<double> ratios, overheads;
  for (std::size_t i = 0; i < calls.size() && i < posts.size(); ++i) {
    ratios.push_back(calls[i] / posts[i]);
    overheads.push_back(calls[i] - posts[i]);
  }
  Report report;
  const double ratio = Median(ratios);
  report.AddWithTarget({"Lumora.dll / bare libcurl POST in the same process (the same static libcurl), typical request (" +
                            FormatBytes(static_cast<double>(MakeRequest().size())) + ") to /, median of " +
                            std::to_string(calls.size()) + " pairs",
                        FormatDuration(Median(calls) / 1e6), FormatDuration(Median(posts) / 1e6),
                        FormatFixed(ratio, 2) + "×", "≤ " + FormatFixed(kWallRatioTarget, 2) + "×", ""},
                       problem.empty() && ratio <= kWallRatioTarget);
  report.Add({"  own work of the call (median of call − POST)", FormatDuration(Median(overheads) / 1e6), "", "", "", ""});
  std::cout << "System: " << DescribeSystem() << ", ANSI code page " << GetACP() << "; libcurl "
            << curl_version_info(CURLVERSION_NOW)->version << "\n\n"
            << report.Format() << "\n";
  if (!problem.empty()) std::cout << "\nProblem: " << problem << "\n";
  return problem.empty() ? 0 : 1;
}
