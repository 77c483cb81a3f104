// threads_test.cpp: calls from several threads at once against a gateway on 127.0.0.1 that holds each answer
// until another request is in flight: the calls overlap, each result holds its own request's data in its own
// code page, large texts grow blocks of their own, and the log's lines stay whole. A program of its own, so that
// its log folder holds its calls alone. Also run under ThreadSanitizer (scripts/test.sh).
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "envelope/json_rules.h"
#include "lumora.h"
#include "module/buffers.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/test_support.h"
#include "tests/support/test_threads.h"

namespace {

// 张三 in the two code pages the entries speak here.
const std::string kUtf8ZhangSan = "\xe5\xbc\xa0\xe4\xb8\x89";

// The gateway's echo: the request's sealed data sent back as the answer's, so that a result holds exactly the data
// of the request it answers. Each request is held until another one is in flight too (or a bound of time has
// passed), so that a module that ran one call at a time would be seen: the most requests in flight stays 1.
class OverlapGateway {
 public:
  explicit OverlapGateway(FakeGateway& gateway) {
    gateway.Answer([this](const std::string& body, httplib::Response& response) {
      Enter();
      Json::Value envelope;
      ParseJson(body.c_str(), envelope);
      response.set_content("{\"code\":0,\"encData\":\"" + envelope["encData"].asString() + "\"}", "application/json");
      Leave();
    });
  }
  int mostInFlight() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mostInFlight_;
  }

 private:
  void Enter() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++inFlight_;
    mostInFlight_ = std::max(mostInFlight_, inFlight_);
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(2), [this] { return inFlight_ > 1 || mostInFlight_ > 1; });
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    --inFlight_;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int inFlight_ = 0;
  int mostInFlight_ = 0;
};

class ThreadsTest : public CallTest {};

// One kind of caller: its entry point and the name it sends, in its own code page.
struct Caller {
  const char* entry;
  std::string name;
};

std::string CallEntry(const Caller& caller, const std::string& url, const std::string& request,
                      std::vector<char>& result) {
  if (std::string(caller.entry) == "LumoraTransUtf8") {
    return LumoraTransUtf8(url.c_str(), request.c_str(), result.data(), result.size());
  }
  return LumoraTrans(url.c_str(), request.c_str(), result.data());
}

TEST_F(ThreadsTest, CallsOnSeveralThreadsOverlapAndEachResultHoldsItsOwnRequestsData) {
  OverlapGateway overlap(gateway_);
  // An ANSI host (GBK) and a Unicode host call side by side: each call converts by its own code page.
  const Caller callers[] = {{"LumoraTrans", kGbkZhangSan}, {"LumoraTransUtf8", kUtf8ZhangSan}};
  constexpr int kThreads = 8, kCallsEach = 6;
  std::mutex mutex;
  std::vector<std::string> wrong;
  RunOnThreads(kThreads, [&](int t) {
    const Caller& caller = callers[t % 2];
    for (int i = 0; i < kCallsEach; ++i) {
      const std::string tag = std::to_string(t * 100 + i);
      const std::string data = "{\"QrMode\":1,\"name\":\"" + caller.name + "\",\"tag\":\"" + tag + "\"}";
      std::vector<char> result(1 << 16, '\0');
      const std::string code = CallEntry(caller, gateway_.url(), "{\"data\":" + data + "}", result);
      const std::string text = result.data();
      // The echoed data comes back as the result's data, the terminal's address added by the module.
      const bool own = text.find("\"name\":\"" + caller.name + "\"") != std::string::npos &&
                       text.find("\"tag\":\"" + tag + "\"") != std::string::npos;
      if (code != "0000" || !own) {
        std::lock_guard<std::mutex> lock(mutex);
        wrong.push_back(std::string(caller.entry) + " " + tag + ": " + code + " " + text);
      }
    }
  });
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " calls, the first: " << (wrong.empty() ? "" : wrong[0]);
  EXPECT_GT(overlap.mostInFlight(), 1) << "the calls never overlapped: one ran at a time";
  EXPECT_STREQ(g_szResultCode, "0000") << "the latest code";
}

// Code pages that go through iconv: conversions on several threads at once each take a descriptor of their own.
TEST_F(ThreadsTest, CallsInACodePageOfIconvConvertOnSeveralThreadsAtOnce) {
  OverlapGateway overlap(gateway_);
  const struct {
    const char* page;
    std::string name;
  } cases[] = {{"GB18030", kGbkZhangSan}, {"ISO-8859-15", "caf\xe9 \xa4"}};  // 张三; café €
  for (const auto& c : cases) {
    ScopedSetting page("LUMORA_CODEPAGE", c.page);
    std::atomic<int> wrong{0};
    RunOnThreads(6, [&](int t) {
      for (int i = 0; i < 5; ++i) {
        const std::string tag = std::to_string(t * 100 + i);
        std::vector<char> result(1 << 16, '\0');
        const std::string request = "{\"data\":{\"QrMode\":1,\"name\":\"" + c.name + "\",\"tag\":\"" + tag + "\"}}";
        const std::string code = LumoraTrans(gateway_.url().c_str(), request.c_str(), result.data());
        const std::string text = result.data();
        if (code != "0000" || text.find("\"name\":\"" + c.name + "\",\"tag\":\"" + tag + "\"") == std::string::npos) {
          ++wrong;
        }
      }
    });
    EXPECT_EQ(wrong.load(), 0) << c.page;
  }
  EXPECT_GT(overlap.mostInFlight(), 1);
}

TEST_F(ThreadsTest, OverlappingCallsWithLargeTextsEachGetTheirWholeData) {
  OverlapGateway overlap(gateway_);
  constexpr int kThreads = 6;
  std::atomic<int> wrong{0};
  RunOnThreads(kThreads, [&](int t) {
    // Texts of different lengths, from a few bytes past the first block of a growing call up to 1 MiB.
    const std::string memo(static_cast<std::size_t>(4000 + t * 200000), static_cast<char>('a' + t));
    for (int i = 0; i < 2; ++i) {
      std::vector<char> result(memo.size() + (1 << 16), '\0');
      const std::string request = "{\"data\":{\"QrMode\":1,\"memo\":\"" + memo + "\",\"round\":" + std::to_string(i) + "}}";
      const std::string code = LumoraTransEx(gateway_.url().c_str(), request.c_str(), result.data(), result.size());
      const std::string text = result.data();
      if (code != "0000" || text.find("\"memo\":\"" + memo + "\"") == std::string::npos ||
          text.find("\"round\":" + std::to_string(i)) == std::string::npos) {
        ++wrong;
      }
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(overlap.mostInFlight(), 1);
}

// The lines of every day file in the folder, in order.
std::vector<std::string> LogLines(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind("Lumoralog", 0) == 0) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());  // a run across midnight has two days
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    std::istringstream text(ReadFileBytes(folder + name));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
  }
  return lines;
}

TEST_F(ThreadsTest, TheLogsLinesStayWholeAndEachMarkerBesideItsTextAfterSixteenThreadsOfFiftyCalls) {
  TempFolder base;
  ScopedSetting logDir("LUMORA_LOG_DIR", base.path().c_str());
  gateway_.Answer([](const std::string& body, httplib::Response& response) {
    Json::Value envelope;
    ParseJson(body.c_str(), envelope);
    response.set_content("{\"code\":0,\"encData\":\"" + envelope["encData"].asString() + "\"}", "application/json");
  });
  constexpr int kThreads = 16, kCallsEach = 50;
  std::atomic<int> failed{0};
  RunOnThreads(kThreads, [&](int t) {
    for (int i = 0; i < kCallsEach; ++i) {
      std::vector<char> result(4096, '\0');
      const std::string request = "{\"data\":{\"QrMode\":1,\"tag\":\"" + std::to_string(t * 1000 + i) + "\"}}";
      if (std::string(LumoraTrans(gateway_.url().c_str(), request.c_str(), result.data())) != "0000") ++failed;
    }
  });
  EXPECT_EQ(failed.load(), 0);

  const std::vector<std::string> lines = LogLines(base.path() + "dlllog(Lumora)/");
  const std::regex stamped("\\[\\d\\d:\\d\\d:\\d\\d:\\d{3}\\] (.*)");
  std::map<std::string, int> requests;
  // What each marker's next line must be: the text it announces, written with it.
  const std::map<std::string, std::regex> announced = {
      {"senddata", std::regex("\\{.*\"encData\":\"[0-9A-F]+\".*\\}")},
      {"respdata", std::regex("\\{\"code\":0,\"encData\":\"[0-9A-F]+\"\\}")},
      {"dec", std::regex("\\{.*\"tag\":\"\\d+\".*\\}")}};
  std::map<std::string, int> markers;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch line;
    ASSERT_TRUE(std::regex_match(lines[i], line, stamped)) << "line " << i << " is not whole: " << lines[i];
    const std::string text = line[1];
    if (text.rfind("{\"data\":{\"QrMode\":1,\"tag\":", 0) == 0) ++requests[text];
    const auto marker = announced.find(text);
    if (marker == announced.end()) continue;
    ++markers[text];
    ASSERT_LT(i + 1, lines.size());
    std::smatch next;
    ASSERT_TRUE(std::regex_match(lines[i + 1], next, stamped));
    const std::string following = next[1];
    EXPECT_TRUE(std::regex_match(following, marker->second)) << text << " followed by " << following;
  }
  EXPECT_EQ(requests.size(), static_cast<std::size_t>(kThreads * kCallsEach)) << "every call's request line";
  for (const auto& request : requests) EXPECT_EQ(request.second, 1) << request.first;
  for (const auto& marker : announced) EXPECT_EQ(markers[marker.first], kThreads * kCallsEach) << marker.first;
}

}  // namespace
