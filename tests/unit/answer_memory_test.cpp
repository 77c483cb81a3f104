// answer_memory_test.cpp: the peak memory of one call whatever a 10 MiB answer of the gateway simulator holds:
// each call made in a forked child, a host process of its own, whose peak resident set is read when it ends.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/codepage.h"
#include "host/limits.h"
#include "lumora.h"
#include "tests/support/child_process.h"
#include "tests/support/demo_seal.h"
#include "tests/support/process_status_posix.h"
#include "tests/support/simulator_process.h"
#include "tests/support/test_support.h"

// Under AddressSanitizer freed blocks wait in a quarantine of up to 256 MiB, which would show as the call's own
// memory; a small one leaves the sanitizer's shadow and red zones as the only addition.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=1"; }

namespace {

// What one call may take at its peak, the host process's own few MiB included.
constexpr long kPeakLimitKb = 256 * 1024;
// An answer fills the module's block to the last byte before its NUL.
constexpr std::size_t kAnswerBytes = kTextBlockSize - 1;
constexpr std::size_t kResultBytes = kTextBlockSize;

// `{"code":0,"x":[` then `count` times `unit`, joined by ",", then `]}`.
std::string Elements(std::size_t count, const std::string& unit) {
  std::string text = "{\"code\":0,\"x\":[";
  text.reserve(text.size() + count * (unit.size() + 1) + 2);
  for (std::size_t i = 0; i < count; ++i) text.append(i ? "," : "").append(unit);
  return text + "]}";
}

// As many elements as fill an answer.
std::size_t Filling(const std::string& unit) { return (kAnswerBytes - 20) / (unit.size() + 1); }

// `{"code":0,"x":{` then `count` members named by `name` (given the member's number), each 0.
std::string Members(std::size_t count, std::string (*name)(std::size_t)) {
  std::string text = "{\"code\":0,\"x\":{";
  for (std::size_t i = 0; i < count; ++i) text.append(i ? ",\"" : "\"").append(name(i)).append("\":0");
  return text + "}}";
}

std::string HexName(std::size_t i) {
  char name[24];
  std::snprintf(name, sizeof name, "%zx", i);
  return name;
}
std::string ChineseName(std::size_t i) { return "\xe4\xb8\xad\xe6\x96\x87" + HexName(i); }  // 中文 and a number
std::string QuotedName(std::size_t i) { return "q\\\"" + HexName(i); }                    // a quote in each

// The members or elements of "x" at the limit: with the root, "code" and "x", the most values an answer may hold.
constexpr std::size_t kAtTheLimit = kMostAnswerValues - 3;

std::string LongNames() {
  std::string text = "{\"code\":0,\"x\":{";
  for (char letter = 'a'; letter < 'a' + 10; ++letter) {
    text.append(letter == 'a' ? "\"" : ",\"").append(1000000, letter).append("\":0");
  }
  return text + "}}";
}

// Ordinary large answers: the data sealed, one text of 8 MiB.
std::string SealedAnswer(const std::string& ansiData) {
  return "{\"code\":0,\"message\":\"ok\",\"encData\":\"" + Seal(ansiData) + "\"}";
}
std::string Records(std::size_t bytes) {
  const std::string record = "{\"id\":1,\"name\":\"" + FixedText("张三") + "\",\"paid\":true,\"amount\":12.5}";
  std::string text = "{\"rows\":[" + record;
  while (text.size() + record.size() + 3 < bytes) text += "," + record;
  return text + "]}";
}

class AnswerMemoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    mkdir((folder_->path() + "answers").c_str(), 0700);
    simulator_ = new SimulatorProcess(*folder_, {"--port", "0", "--answers", folder_->path() + "answers"});
    url_ = simulator_->WaitForUrl();
  }
  static void TearDownTestSuite() {
    delete simulator_;
    delete folder_;
  }
  void SetUp() override { ASSERT_FALSE(url_.empty()); }

  struct Outcome {
    std::string code;
    long growthKb = -1;  // the call's peak resident set less the resident set before it
    long peakKb = -1;    // the child's peak resident set, what it shares with this process included
    std::string resultStart;
  };

  // One call in a forked child, a host process of its own: its code, the growth of its peak resident set over
  // the call (VmHWM, started again from the resident set just before it), and the start of its result.
  static Outcome CallInChild(std::string answer) {
    WriteFileBytes(folder_->path() + "answers/answer.json", answer);
    std::string().swap(answer);
    const std::string url = url_ + "/file/answer.json";
    const std::string told = RunInChild([&url] {
      std::vector<char> result(kResultBytes, '\x01');  // the host's buffer, resident before the call
      std::FILE* clearRefs = std::fopen("/proc/self/clear_refs", "w");
      if (!clearRefs || std::fputs("5", clearRefs) < 0 || std::fclose(clearRefs) != 0) return std::string("no-reset");
      const long before = ProcessStatusValue("VmRSS");
      const std::string code = LumoraTransEx(url.c_str(), "{\"data\":{\"QrMode\":1}}", result.data(), result.size());
      const long peak = ProcessStatusValue("VmHWM");
      return code + " " + std::to_string(peak - before) + " " + std::to_string(peak) + " " +
             std::string(result.data(), strnlen(result.data(), 40));
    });
    Outcome outcome;
    char code[16] = {};
    int consumed = 0;
    if (std::sscanf(told.c_str(), "%15s %ld %ld %n", code, &outcome.growthKb, &outcome.peakKb, &consumed) < 3) {
      outcome.resultStart = told;
      return outcome;
    }
    outcome.code = code;
    outcome.resultStart = told.substr(static_cast<std::size_t>(consumed));
    return outcome;
  }

  struct ShapeCase {
    const char* what;
    std::string (*answer)();
    const char* code;
  };

  static void ExpectBounded(const ShapeCase& c) {
    std::string answer = c.answer();
    ASSERT_LE(answer.size(), kAnswerBytes) << c.what;
    const Outcome outcome = CallInChild(std::move(answer));
    EXPECT_EQ(outcome.code, c.code) << c.what << ": " << outcome.resultStart;
    EXPECT_GT(outcome.growthKb, 0) << c.what;
    EXPECT_LT(outcome.growthKb, kPeakLimitKb) << c.what << ": the call took " << outcome.growthKb << " kB";
    std::printf("%-57s %-5s growth %7ld kB, peak %7ld kB\n", c.what, outcome.code.c_str(), outcome.growthKb,
                outcome.peakKb);
  }

  ScopedSetting page_{"LUMORA_CODEPAGE", "GBK"};
  ScopedSetting appId_{"LUMORA_APP_ID", kDemoAppId};
  ScopedSetting appKey_{"LUMORA_APP_KEY", kDemoAppKey};
  ScopedSetting bundle_{"LUMORA_CA_BUNDLE", nullptr};
  TempFolder log_;
  ScopedSetting logDir_{"LUMORA_LOG_DIR", log_.path().c_str()};  // the 10 MiB answers logged apart

  static TempFolder* folder_;
  static SimulatorProcess* simulator_;
  static std::string url_;
};

TempFolder* AnswerMemoryTest::folder_ = nullptr;
SimulatorProcess* AnswerMemoryTest::simulator_ = nullptr;
std::string AnswerMemoryTest::url_;

TEST_F(AnswerMemoryTest, TenMebibytesOfValuesAreRefusedBeforeTheyAreParsed) {
  const ShapeCase cases[] = {
      {"10 MiB of empty objects", [] { return Elements(Filling("{}"), "{}"); }, "-4"},
      {"10 MiB of empty arrays", [] { return Elements(Filling("[]"), "[]"); }, "-4"},
      {"10 MiB of small numbers", [] { return Elements(Filling("0"), "0"); }, "-4"},
      {"10 MiB of empty texts", [] { return Elements(Filling("\"\""), "\"\""); }, "-4"},
      {"10 MiB of nesting (beyond the reader's depth)",
       [] { return "{\"code\":0,\"x\":" + std::string(kAnswerBytes - 20, '['); }, "-4"},
      {"nesting to 900 levels over 10 MiB",
       [] { return Elements(Filling(std::string(1800, '[')), std::string(900, '[') + std::string(900, ']')); }, "-4"},
      {"900,000 members of one object", [] { return Members(900000, HexName); }, "-4"},
      {"one value more than the most", [] { return Elements(kAtTheLimit + 1, "{}"); }, "-4"},
  };
  for (const ShapeCase& c : cases) ExpectBounded(c);
}

TEST_F(AnswerMemoryTest, AnswersWithinTheLimitSucceedWithinTheBound) {
  const ShapeCase cases[] = {
      {"ten member names of 1,000,000 bytes", LongNames, "0000"},
      {"the most values: empty objects", [] { return Elements(kAtTheLimit, "{}"); }, "0000"},
      {"the most values: members of one object", [] { return Members(kAtTheLimit, HexName); }, "0000"},
      {"the most values: Chinese names (the object made again)", [] { return Members(kAtTheLimit, ChineseName); },
       "0000"},
      {"the most values: names with a quote (quoted for the host)", [] { return Members(kAtTheLimit, QuotedName); },
       "0000"},
      {"an 8 MiB sealed text", [] { return SealedAnswer("{\"note\":\"" + std::string(4u << 20, 'a') + "\"}"); },
       "0000"},
      {"opened data of 3.9 MB of records", [] { return SealedAnswer(Records(3900000)); }, "0000"},
  };
  for (const ShapeCase& c : cases) ExpectBounded(c);
}

}  // namespace
