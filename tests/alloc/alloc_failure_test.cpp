// alloc_failure_test.cpp: whole calls in which one allocation, or every allocation from some point
// on, fails: for every such point the export still returns a code and writes a result JSON, what
// reached the gateway is intact, the next call is normal again, and LeakSanitizer finds no leak.
#include <gtest/gtest.h>

#include <sanitizer/lsan_interface.h>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "counting_allocator.h"
#include "envelope/compact_json.h"
#include "envelope/json_rules.h"
#include "tests/support/fake_gateway.h"
#include "lumora.h"

namespace {

constexpr const char* kRequest = "{\"transType\":\"ec.query\",\"data\":{\"QrMode\":1,\"name\":\"\xd5\xc5\xc8\xfd\"}}";
constexpr std::size_t kResultSize = 1 << 16;
// A bound far above the allocations of one call, so that a counting fault cannot loop for ever.
constexpr long kMostAllocations = 200000;

// LUMORA_ALLOC_SHOW_K=k prints the stack of the allocation that fails at that k.
long ShownK() {
  static const long k = std::getenv("LUMORA_ALLOC_SHOW_K") ? std::atol(std::getenv("LUMORA_ALLOC_SHOW_K")) : -1;
  return k;
}

class AllocationFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    buffer_.assign(kResultSize, '\0');
    gateway_.AnswerWith("{\"code\":0,\"encData\":\"{ENC}\",\"extra\":{\"region\":\"110000\"}}", "{\"a\":1}");
    // The first calls load what a process loads once (code-page tables, libcurl's set-up, the log's pruning).
    for (int i = 0; i < 2; ++i) ASSERT_EQ(CallUnarmed(), "0000");
    normalResult_ = buffer_.data();
    normalData_ = LastSentData();
    ASSERT_NE(normalData_.find("\"name\":\"\xd5\xc5\xc8\xfd\""), std::string::npos) << normalData_;
  }

  // The opened business data of the last envelope the gateway received, without the terminal's
  // address (a look-up that fails leaves it empty, by design).
  std::string LastSentData() {
    const std::vector<std::string> bodies = gateway_.bodies();
    Json::Value envelope, data;
    if (bodies.empty() || !ParseJson(bodies.back().c_str(), envelope)) return "";
    if (!ParseJson(Open(envelope["encData"].asString()).c_str(), data)) return "";
    data.removeMember("termIp");
    return WriteCompactJson(data);
  }

  std::string CallUnarmed() {
    std::fill(buffer_.begin(), buffer_.end(), '\x7f');
    return LumoraTrans(gateway_.url().c_str(), kRequest, buffer_.data());
  }

  // One call with allocation k failing as `mode` says; answers the code (copied after disarming).
  std::string CallFailing(long k, FailureMode mode) {
    std::fill(buffer_.begin(), buffer_.end(), '\x7f');
    const std::string url = gateway_.url();
    const std::size_t sent = gateway_.bodies().size();
    ArmAllocationFailure(k, mode, k == ShownK());
    const char* code = LumoraTrans(url.c_str(), kRequest, buffer_.data());
    DisarmAllocationFailure();
    // Whatever reached the gateway carries the request's data intact (the time stamp aside).
    if (gateway_.bodies().size() > sent) EXPECT_EQ(LastSentData(), normalData_) << "k=" << k;
    return code;
  }

  // The code is one of the module's and the buffer holds a result JSON of the expected shape.
  void ExpectValidResult(const std::string& code, long k) {
    const std::string result(buffer_.data(), strnlen(buffer_.data(), kResultSize));
    ASSERT_LT(result.size(), kResultSize) << "k=" << k << ": the result is not NUL-terminated";
    Json::Value value;
    ASSERT_TRUE(ParseJson(result.c_str(), value) && value.isObject()) << "k=" << k << " " << code << " " << result;
    EXPECT_TRUE(value.isMember("code") && value["codeMessage"].isString()) << "k=" << k << " " << result;
    if (code == "0000") return;
    EXPECT_TRUE(code == "-3" || code == "-6") << "k=" << k << " " << code << " " << result;
    EXPECT_EQ(value.size(), 2u) << "k=" << k << " " << result;
    EXPECT_EQ(value["code"].asInt(), std::stoi(code)) << "k=" << k << " " << result;
  }

  // Runs the call for every k until the call asks for fewer than k allocations; answers the count
  // of allocations of a normal call and tallies the codes.
  long RunEveryK(FailureMode mode, std::map<std::string, int>& codes) {
    long k = 1;
    for (; k < kMostAllocations; ++k) {
      const std::string code = CallFailing(k, mode);
      const bool reached = AllocationFailureInjected();
      ExpectValidResult(code, k);
      if (!reached) break;  // the whole call ran within k - 1 allocations
      ++codes[code];
      // A leak check after every failing call names the k that leaked.
      EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leak after k=" << k << " (" << code << ")";
      // A success is the whole success: no text left unconverted, nothing missing.
      if (code == "0000") EXPECT_EQ(std::string(buffer_.data()), normalResult_) << "k=" << k;
      // The module's state survived: the next call is normal again.
      EXPECT_EQ(CallUnarmed(), "0000") << "after k=" << k;
      EXPECT_EQ(std::string(buffer_.data()), normalResult_) << "after k=" << k;
      if (HasFatalFailure()) break;
    }
    return k - 1;
  }

  static std::string Tally(const std::map<std::string, int>& codes) {
    std::string text;
    for (const auto& entry : codes) text += " " + entry.first + ":" + std::to_string(entry.second);
    return text;
  }

  ScopedSetting page_{"LUMORA_CODEPAGE", "GBK"};
  ScopedSetting appId_{"LUMORA_APP_ID", kDemoAppId};
  ScopedSetting appKey_{"LUMORA_APP_KEY", kDemoAppKey};
  FakeGateway gateway_{true};  // strict: a request without its Content-Type line is refused
  std::vector<char> buffer_;
  std::string normalResult_;
  std::string normalData_;
};

TEST_F(AllocationFailureTest, EveryAllocationOfAFullCallMayFailOnce) {
  std::map<std::string, int> codes;
  const long count = RunEveryK(FailureMode::kOnce, codes);
  EXPECT_GT(count, 50);
  std::printf("fail once: k = 1..%ld, codes%s\n", count, Tally(codes).c_str());
}

TEST_F(AllocationFailureTest, MemoryExhaustedFromAnyAllocationOnStillGivesAResult) {
  std::map<std::string, int> codes;
  const long count = RunEveryK(FailureMode::kFromThenOn, codes);
  EXPECT_GT(count, 50);
  std::printf("fail from k on: k = 1..%ld, codes%s\n", count, Tally(codes).c_str());
}

}  // namespace
