// soak_test.cpp: many calls against the gateway simulator: 10,000 in a row with the resident memory
// and the open file descriptors sampled (both stay flat), and eight host threads at once whose
// overlapping calls all get their own correct results.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/platform.h"
#include "lumora.h"
#include "tests/support/day_file.h"
#include "tests/support/process_status_posix.h"
#include "tests/support/simulator_process.h"
#include "tests/support/test_support.h"

// Under AddressSanitizer freed blocks wait in a quarantine of up to 256 MiB before they are reused,
// which would show as growth; a small one lets the resident size show the module's own use (measured:
// the sanitized run's growth after the warm-up is about 1.8 MiB with 1 MiB, 2.9 MiB with 8 MiB).
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=1"; }

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSequentialCalls = 10000;
// Calls before the resident size is taken: the module's kept state, and under AddressSanitizer its allocator's
// caches and quarantine, settle within them (with 200 and 8 MiB, a sanitized run once grew 4,100 kB after).
constexpr int kWarmUpCalls = 1000;
constexpr int kSampleEvery = 1000;
constexpr int kThreads = 8;
constexpr int kCallsPerThread = 200;
// Growth of the resident size allowed over the 10,000 calls after the warm-up.
constexpr long kRssSlackKb = 4096;


long ResidentKb() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A request whose data carries a tag; /echo seals the data back, so the result shows the tag.
std::string TaggedRequest(const std::string& tag) {
  return "{\"transType\":\"ec.query\",\"data\":{\"QrMode\":1,\"tag\":\"" + tag + "\"}}";
}

bool CallGetsItsOwnResult(const std::string& url, const std::string& tag, std::vector<char>& result) {
  const std::string code = LumoraTrans(url.c_str(), TaggedRequest(tag).c_str(), result.data());
  return code == "0000" && std::string(result.data()).find("\"tag\":\"" + tag + "\"") != std::string::npos;
}

std::string TodaysLogFile() { return TestLogFolder() + TodaysDayFileName(); }

class SoakTest : public ::testing::Test {
 protected:
  // The log these calls write in the test's own folder goes with the test.
  ~SoakTest() override { std::remove(TodaysLogFile().c_str()); }

  ScopedSetting page_{"LUMORA_CODEPAGE", "GBK"};
  ScopedSetting appId_{"LUMORA_APP_ID", kDemoAppId};
  ScopedSetting appKey_{"LUMORA_APP_KEY", kDemoAppKey};
  TempFolder folder_;
  SimulatorProcess simulator_{folder_, {"--port", "0", "--quiet"}};
  const std::string gatewayUrl_ = simulator_.WaitForUrl();
};

TEST_F(SoakTest, TenThousandCallsInARowKeepMemoryAndDescriptorsFlat) {
  ASSERT_FALSE(gatewayUrl_.empty());
  const std::string url = gatewayUrl_ + "/echo";
  std::vector<char> result(1 << 16, '\0');
  for (int i = 0; i < kWarmUpCalls; ++i) ASSERT_TRUE(CallGetsItsOwnResult(url, "w" + std::to_string(i), result));

  const long rssBefore = ResidentKb();
  const int fdsBefore = OpenDescriptorCount();
  long rssPeak = rssBefore;
  std::string samples;  // the resident size in kB after every kSampleEvery calls
  int wrong = 0;
  const auto start = Clock::now();
  for (int i = 1; i <= kSequentialCalls; ++i) {
    if (!CallGetsItsOwnResult(url, std::to_string(i), result)) ++wrong;
    if (i % kSampleEvery == 0) {
      const long rss = ResidentKb();
      rssPeak = rss > rssPeak ? rss : rssPeak;
      samples += " " + std::to_string(rss);
      EXPECT_EQ(OpenDescriptorCount(), fdsBefore) << "after " << i << " calls";
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long rssAfter = ResidentKb();
  const int fdsAfter = OpenDescriptorCount();
  std::printf("soak: %d calls in %.1f s; RSS before %ld kB, after %ld kB, peak %ld kB; open fds before %d, after %d\n",
              kSequentialCalls, seconds, rssBefore, rssAfter, rssPeak, fdsBefore, fdsAfter);
  std::printf("soak: RSS every %d calls (kB):%s\n", kSampleEvery, samples.c_str());
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(fdsAfter, fdsBefore);
  EXPECT_LE(rssPeak - rssBefore, kRssSlackKb);
}

TEST_F(SoakTest, EightThreadsAtOnceAllGetTheirOwnResults) {
  ASSERT_FALSE(gatewayUrl_.empty());
  const std::string url = gatewayUrl_ + "/echo";
  std::atomic<int> wrong{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<char> result(1 << 16, '\0');
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kCallsPerThread; ++i) {
        if (!CallGetsItsOwnResult(url, std::to_string(t) + "-" + std::to_string(i), result)) ++wrong;
      }
    });
  }
  const auto start = Clock::now();
  go = true;
  for (std::thread& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("threads: %d x %d calls in %.1f s, %d wrong\n", kThreads, kCallsPerThread, seconds, wrong.load());
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
