// call_log_test.cpp: the daily log lines of whole calls. A program of its own, so that no other
// test's calls write into its log folder meanwhile.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "tests/support/day_file.h"
#include "tests/support/fake_gateway.h"
#include "host/platform.h"
#include "tests/support/test_support.h"

namespace {


// Checks what whole calls append to the day's log file, for an opened answer, a request that is
// not JSON, an unreadable answer and a refused connection. The calls share one growing file, so
// each step notes its size first and compares only what came after.
class CallLogTest : public CallTest {};

TEST_F(CallLogTest, TheLogHoldsTheStagesOfEachCall) {
  const std::string path = TestLogFolder() + TodaysDayFileName();
  // Drops the time stamps, which differ per run: "[09:15:02:123] senddata" becomes "senddata".
  auto linesAfter = [&](std::size_t offset) {
    std::string text = ReadFileBytes(path).substr(offset);
    return std::regex_replace(text, std::regex("\\[\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\] "), "");
  };

  gateway_.AnswerWith("{\"code\":0,\"encData\":\"{ENC}\"}", "opened");
  std::size_t start = ReadFileBytes(path).size();
  EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "0000");
  // The logged request must match, byte for byte, what the gateway received.
  const std::string body = gateway_.bodies().back();
  const std::string answer = "{\"code\":0,\"encData\":\"" + Seal("opened") + "\"}";
  EXPECT_EQ(linesAfter(start), "{\"data\":{\"QrMode\":1}}\nsenddata\n" + body + "\nrespdata\n" + answer +
                                   "\ndec\nopened\n");

  start = ReadFileBytes(path).size();
  EXPECT_EQ(Call("not json"), "-1");
  // The call ends before anything is sent, so only the request is logged, with no senddata stage.
  EXPECT_EQ(linesAfter(start), "not json\n");

  start = ReadFileBytes(path).size();
  gateway_.AnswerWith("oops");
  EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "-4");
  // The bad answer stands twice: as received, then again under the error text.
  EXPECT_EQ(linesAfter(start), "{\"data\":{\"QrMode\":1}}\nsenddata\n" + gateway_.bodies().back() +
                                   "\nrespdata\noops\n" + kGbkBadAnswer + "\noops\n");

  start = ReadFileBytes(path).size();
  const RefusingLoopbackPort refusing;
  const std::string port = std::to_string(refusing.port());
  EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}", refusing.url()), "-3");
  const std::string lines = linesAfter(start);
  // The transport's text, then why libcurl failed: its error buffer and the host and port.
  const std::string failed = "\n" + kGbkNetworkFailed + "\n" + kGbkNoConnect + "\n";
  // An assertion, because the next check cuts the text at the position found here.
  ASSERT_NE(lines.find(failed), std::string::npos) << lines;
  EXPECT_TRUE(std::regex_match(lines.substr(lines.find(failed) + failed.size()),
                               std::regex("libcurl: Failed to connect to 127\\.0\\.0\\.1 port " + port +
                                          " after \\d+ ms: [^\n]+ \\(127\\.0\\.0\\.1:" + port + "\\)\n")))
      << lines;
  // Without a connection there is no answer, so that stage must be absent.
  EXPECT_EQ(lines.find("respdata"), std::string::npos);
}

}  // namespace
