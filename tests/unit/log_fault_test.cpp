// log_fault_test.cpp: calls whose log cannot be written: a file stands where the log folder would be
// created, or the day file cannot be opened (a folder stands at its path). Every call still returns
// its normal code and result. A program of its own: it makes its own log folder unusable.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/support/day_file.h"
#include "tests/support/fake_gateway.h"
#include "host/daily_log.h"
#include "host/platform.h"
#include "tests/support/log_pruning_seam.h"
#include "tests/support/test_support.h"

namespace {

// The running test's log folder, without its closing separator.
std::string LogFolderPath() {
  const std::string folder = TestLogFolder();
  return folder.substr(0, folder.size() - 1);
}

bool IsDirectory(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsPlainFile(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder's day files of today and tomorrow (a run across midnight), made and removed by the test.
std::string DayPath(int offsetDays) {
  return LogFolderPath() + "/" + DayFileNameOf(CalendarSeconds() + offsetDays * 86400);
}

struct Case {
  const char* name;
  std::string request;
  std::string answer;
  const char* code;
  std::string result;
};

class LogFaultTest : public CallTest {
 protected:
  void SetUp() override {
    // A fresh load prunes on its first line: let the pruning meet the fault too.
    ResetLogPruningForTest();
    RemoveLogFault();
  }
  void TearDown() override { RemoveLogFault(); }

  // Takes away what a test stood in the log's way (and only that).
  static void RemoveLogFault() {
    for (int offset : {0, 1}) rmdir(DayPath(offset).c_str());
    if (IsPlainFile(LogFolderPath())) std::remove(LogFolderPath().c_str());
  }

  void ExpectNormalResults() {
    const std::string sealed = "{\"code\":0,\"encData\":\"{ENC}\"}";
    const Case cases[] = {
        {"success", "{\"data\":{\"QrMode\":1}}", sealed, "0000",
         "{\"code\":0,\"codeMessage\":\"" + kGbkSucceeded + "\",\"data\":{\"a\":1},\"extra\":[null]}"},
        {"refusal", "{\"data\":{\"QrMode\":1}}", "{\"code\":7,\"message\":\"m\"}", "-5",
         "{\"code\":7,\"codeMessage\":\"m\"}"},
        {"bad answer", "{\"data\":{\"QrMode\":1}}", "oops", "-4",
         "{\"code\":-4,\"codeMessage\":\"" + kGbkBadAnswer + "\"}"},
        {"bad request", "not json", sealed, "-1", "{\"code\":-1,\"codeMessage\":\"" + kGbkNotJson + "\"}"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      gateway_.AnswerWith(c.answer, "{\"a\":1}");
      EXPECT_EQ(Call(c.request), c.code);
      EXPECT_EQ(result(), c.result);
    }
    const RefusingLoopbackPort refusing;
    const std::string unreachable = refusing.url();
    EXPECT_EQ(Call("{\"data\":{\"QrMode\":1}}", unreachable), "-3");
    EXPECT_EQ(result(), "{\"code\":-3,\"codeMessage\":\"" + kGbkNoConnect + "\"}");
  }
};

// One test, so that the two faults never stand in each other's way in parallel runs.
TEST_F(LogFaultTest, CallsWhoseLogCannotBeWrittenKeepTheirResults) {
  {
    SCOPED_TRACE("a file where the log folder would be");
    // A log folder of an earlier run makes way for the file (the day files in it are this test's).
    if (IsDirectory(LogFolderPath())) {
      for (int offset : {0, 1}) std::remove(DayPath(offset).c_str());
      ASSERT_EQ(rmdir(LogFolderPath().c_str()), 0) << "the log folder holds files of another program";
    }
    WriteFileBytes(LogFolderPath(), "not a folder");
    ExpectNormalResults();
    EXPECT_EQ(ReadFileBytes(LogFolderPath()), "not a folder") << "the file in the way stays as it was";
    RemoveLogFault();
  }
  {
    SCOPED_TRACE("a day file that cannot be opened");
    ResetLogPruningForTest();
    mkdir(LogFolderPath().c_str(), 0700);
    for (int offset : {0, 1}) {
      std::remove(DayPath(offset).c_str());
      ASSERT_EQ(mkdir(DayPath(offset).c_str(), 0700), 0) << DayPath(offset);
    }
    ExpectNormalResults();
    EXPECT_TRUE(IsDirectory(DayPath(0)));
  }
}

}  // namespace
