// day_file_test.cpp: the day file's name and the pruning's keep list by a clock of literal dates
// (tests/support/test_clock.cpp, linked in place of the module's clock), across a month end, a year end and
// 29 February. Built for both platforms.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/daily_log.h"
#include "tests/support/log_pruning_seam.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_support.h"

namespace {

// The tests set a clock to literal dates, write log lines into a temporary folder and look at the
// files that result. One checks that a line goes into the file of its own date with the right
// stamp, the other which older day files are still there after a write. Both read files through a
// helper that evens out line ends, so the same expectations hold on both platforms.
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// A day file's text with the platform's line ends as line feeds (Windows writes CR LF).
std::string LinesOf(const std::string& path) {
  std::string text = ReadFileBytes(path);
  // Erasing the CR leaves `at` on the LF, so the search goes on from there without skipping a
  // pair.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

TEST(DayFile, IsNamedByTheLocalDateOfItsLine) {
  const struct {
    LocalTime now;
    const char* file;
    const char* stamp;
    const char* text;
  } cases[] = {
      {{2024, 2, 28, 23, 59, 59, 999}, "Lumoralog20240228.txt", "[23:59:59:999] ", "leap year"},
      {{2024, 2, 29, 0, 0, 0, 0}, "Lumoralog20240229.txt", "[00:00:00:000] ", "leap day"},
      {{2024, 3, 1, 0, 0, 0, 1}, "Lumoralog20240301.txt", "[00:00:00:001] ", "after the leap day"},
      {{2024, 4, 30, 23, 59, 59, 999}, "Lumoralog20240430.txt", "[23:59:59:999] ", "month end"},
      {{2024, 5, 1, 0, 0, 0, 0}, "Lumoralog20240501.txt", "[00:00:00:000] ", "new month"},
      {{2023, 12, 31, 23, 59, 59, 999}, "Lumoralog20231231.txt", "[23:59:59:999] ", "year end"},
      {{2024, 1, 1, 9, 5, 3, 7}, "Lumoralog20240101.txt", "[09:05:03:007] ", "new year"},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SetTestClock(c.now);
    WriteLogInFolder(folder.path(), c.text);
  }
  // Read back only after all the lines are written, so a line that landed in another date's file
  // shows up as extra text there.
  for (const auto& c : cases) {
    EXPECT_EQ(LinesOf(folder.path() + c.file), std::string(c.stamp) + c.text + "\n") << c.file;
  }
}

// The kept dates are today and the seven before it. Two pruned names are no real dates: 20230229
// sorts between 20230228 and 20230301, and 20240431 between 20240430 and 20240501. Comparing names
// with the oldest kept date would spare both, so these cases pass only if the names are matched
// against actual calendar dates.
TEST(DayFile, PruningKeepsTheDayFilesOfTheEightDatesUpToToday) {
  const struct {
    const char* what;
    LocalTime now;
    std::vector<const char*> kept;  // today's first
    std::vector<const char*> pruned;
  } cases[] = {
      {"29 February in the week", {2024, 3, 3, 0, 0, 0, 0},
       {"20240303", "20240302", "20240301", "20240229", "20240228", "20240227", "20240226", "20240225"},
       {"20240224", "20240223"}},
      {"no 29 February", {2023, 3, 2, 23, 59, 59, 999},
       {"20230302", "20230301", "20230228", "20230227", "20230226", "20230225", "20230224", "20230223"},
       {"20230222", "20230229"}},
      {"a year end", {2024, 1, 3, 12, 0, 0, 0},
       {"20240103", "20240102", "20240101", "20231231", "20231230", "20231229", "20231228", "20231227"},
       {"20231226", "20231225"}},
      {"a month of 30 days", {2024, 5, 1, 0, 0, 0, 0},
       {"20240501", "20240430", "20240429", "20240428", "20240427", "20240426", "20240425", "20240424"},
       {"20240423", "20240431"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    for (const auto* list : {&c.kept, &c.pruned}) {
      for (const char* date : *list) WriteFileBytes(folder.path() + "Lumoralog" + date + ".txt", "old\n");
    }
    SetTestClock(c.now);
    // All cases run in one process, so the pruning state is reset for each; clock and reset must
    // both come before the write, after which the old files are expected to be gone.
    ResetLogPruningForTest();
    WriteLogInFolder(folder.path(), "first line after the load");
    for (const char* date : c.kept) EXPECT_TRUE(Exists(folder.path() + "Lumoralog" + date + ".txt")) << date;
    for (const char* date : c.pruned) EXPECT_FALSE(Exists(folder.path() + "Lumoralog" + date + ".txt")) << date;
    const std::string today = LinesOf(folder.path() + "Lumoralog" + c.kept[0] + ".txt");
    // Skips the stamp: "old\n" takes 4 characters and "[00:00:00:000] " 15, so the text starts at
    // 19. The old content in front shows that the line was appended.
    EXPECT_EQ(today.substr(0, 4) + today.substr(19), "old\nfirst line after the load\n") << "the line goes into today's file";
  }
}

}  // namespace
