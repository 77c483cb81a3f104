// per_test_log.cpp: every test of a program that links the test support logs into a temporary folder of its own
// (LUMORA_LOG_DIR), with the user's private folder for refused logs in it too, both removed when the test ends:
// no test's log grows from run to run or slows a later run, and no test writes into the user's own folders.
// Compiled into each test program itself, so that its listener is registered before the tests run.
#include <gtest/gtest.h>

#include <memory>

#include "host/daily_log.h"
#include "tests/support/test_support.h"

namespace {

class PerTestLogFolder : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    folder_.reset(new TempFolder);
    logDir_.reset(new ScopedSetting("LUMORA_LOG_DIR", folder_->path().c_str()));
    privateBase_.reset(new ScopedSetting(PrivateLogSetting(), (folder_->path() + "private").c_str()));
  }

  void OnTestEnd(const testing::TestInfo&) override {
    privateBase_.reset();
    logDir_.reset();
    CloseKeptLog();  // the kept day file would keep its folder from being removed (Win32)
    folder_.reset();
  }

 private:
  std::unique_ptr<TempFolder> folder_;
  std::unique_ptr<ScopedSetting> logDir_, privateBase_;
};

const bool g_registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new PerTestLogFolder);
  return true;
}();

}  // namespace
