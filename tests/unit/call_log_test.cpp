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


class CallLogTest : public CallTest {};

TEST_F(CallLogTest, TheLogHoldsTheStagesOfEachCall) {
  const std::string path = ExecutableFolder() + "dlllog(Lumora)/" + TodaysDayFileName();
  auto linesAfter = [&](std::size_t offset) {
    std::string text = ReadFileBytes(path).substr(offset);
    return std::regex_replace(text, std::regex("\\[\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\] "), "");
  };

  gateway_.AnswerWith("{\"code\":0,\"encData\":\"{ENC}\"}", "opened");
  std::size_t start = ReadFileBytes(path).size();
  EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "0000");
  const std::string body = gateway_.bodies().back();
  const std::string answer = "{\"code\":0,\"encData\":\"" + Seal("opened") + "\"}";
  EXPECT_EQ(linesAfter(start), "{\"data\":{\"QrMode\":1}}\nsenddata\n" + body + "\nrespdata\n" + answer +
                                   "\ndec\nopened\n");

  start = ReadFileBytes(path).size();
  EXPECT_EQ(Call("not json"), "-1");
  EXPECT_EQ(linesAfter(start), "not json\n");

  start = ReadFileBytes(path).size();
  gateway_.AnswerWith("oops");
  EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "-4");
  EXPECT_EQ(linesAfter(start), "{\"data\":{\"QrMode\":1}}\nsenddata\n" + gateway_.bodies().back() +
                                   "\nrespdata\noops\n" + kGbkBadAnswer + "\noops\n");

  start = ReadFileBytes(path).size();
  EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}", "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/"),
            "-3");
  const std::string lines = linesAfter(start);
  EXPECT_NE(lines.find("\n" + kGbkNetworkFailed + "\n" + kGbkNoConnect + "\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("respdata"), std::string::npos);
}

}  // namespace
