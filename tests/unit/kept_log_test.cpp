// kept_log_test.cpp: the log's folder and day file kept open between calls. Before a call's first line they are
// checked against their paths: a day file rotated, removed or replaced, a folder renamed or swapped for a link,
// or another user's in its place, is never written through the kept descriptor; each line goes to the day of its
// own time stamp, also when calls overlap across midnight; a forked child writes its own lines, even when a
// thread of its parent held the log's lock at the fork; lines of many threads at once are each whole. Another
// user's files are made by a forked child that takes that user's identity (the tests run as root here). The
// clock is the test clock (tests/support/test_clock.cpp).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/daily_log.h"
#include "tests/support/child_process.h"
#include "tests/support/day_file.h"
#include "tests/support/log_pruning_seam.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_support.h"

namespace {

constexpr uid_t kOtherUser = 12345;
constexpr gid_t kOtherGroup = 12345;
constexpr LocalTime kNoon = {2024, 2, 29, 12, 0, 0, 0};

bool Exists(const std::string& path) {
  struct stat info{};
  return lstat(path.c_str(), &info) == 0;
}

// The lines of a file without their time stamps.
std::string TextsOf(const std::string& path) {
  return std::regex_replace(ReadFileBytes(path), std::regex("\\[\\d\\d:\\d\\d:\\d\\d:\\d{3}\\] "), "");
}

struct Change {
  const char* what;
  bool otherUser;  // needs root to act as another user
  // Changes the log folder `folder` (ending with "/") in `base` between two calls.
  std::function<void(const std::string& base, const std::string& folder, const std::string& day)> change;
  std::string folderAfter;  // what the folder's day file holds afterwards; "private": the second call's line
                            // went to the private folder, and the folder's day file holds the first line only
  std::function<void(const std::string& base)> check;
};

TEST(KeptLog, IsOpenedAgainWhenItsFileOrFolderIsNoLongerWhatWasOpened) {
  SetTestClock(kNoon);
  const std::string day = DayFileName(2024, 2, 29);
  const Change changes[] = {
      {"nothing changed", false, [](const std::string&, const std::string&, const std::string&) {},
       "first call\nsecond call\n", nullptr},
      {"the day file rotated", false,
       [](const std::string&, const std::string& folder, const std::string& day) {
         ASSERT_EQ(rename((folder + day).c_str(), (folder + day + ".1").c_str()), 0);
       },
       "second call\n",
       [&day](const std::string& base) {
         EXPECT_EQ(TextsOf(base + "dlllog(Lumora)/" + day + ".1"), "first call\n") << "a line went to the rotated file";
       }},
      {"the day file removed", false,
       [](const std::string&, const std::string& folder, const std::string& day) {
         ASSERT_EQ(unlink((folder + day).c_str()), 0);
       },
       "second call\n", nullptr},
      {"the day file replaced by another of the user's", false,
       [](const std::string& base, const std::string& folder, const std::string& day) {
         WriteFileBytes(base + "new", "[00:00:00:000] replacement\n");
         chmod((base + "new").c_str(), 0600);
         ASSERT_EQ(rename((base + "new").c_str(), (folder + day).c_str()), 0);
       },
       "replacement\nsecond call\n", nullptr},
      {"the day file replaced by a hard link", false,
       [](const std::string& base, const std::string& folder, const std::string& day) {
         WriteFileBytes(base + "elsewhere", "elsewhere\n");
         ASSERT_EQ(unlink((folder + day).c_str()), 0);
         ASSERT_EQ(link((base + "elsewhere").c_str(), (folder + day).c_str()), 0);
       },
       "private",
       [](const std::string& base) { EXPECT_EQ(ReadFileBytes(base + "elsewhere"), "elsewhere\n"); }},
      {"the day file replaced by a symbolic link", false,
       [](const std::string& base, const std::string& folder, const std::string& day) {
         WriteFileBytes(base + "target", "target\n");
         ASSERT_EQ(rename((folder + day).c_str(), (base + "rotated").c_str()), 0);
         ASSERT_EQ(symlink((base + "target").c_str(), (folder + day).c_str()), 0);
       },
       "private",
       [](const std::string& base) {
         EXPECT_EQ(ReadFileBytes(base + "target"), "target\n");
         EXPECT_EQ(TextsOf(base + "rotated"), "first call\n");
       }},
      {"the day file replaced by another user's", true,
       [](const std::string&, const std::string& folder, const std::string& day) {
         ASSERT_EQ(unlink((folder + day).c_str()), 0);
         WriteFileBytes(folder + day, "theirs\n");
         ASSERT_EQ(chown((folder + day).c_str(), kOtherUser, kOtherGroup), 0);
       },
       "private",
       [&day](const std::string& base) { EXPECT_EQ(ReadFileBytes(base + "dlllog(Lumora)/" + day), "theirs\n"); }},
      {"the folder renamed", false,
       [](const std::string& base, const std::string& folder, const std::string&) {
         ASSERT_EQ(rename(folder.c_str(), (base + "old-folder").c_str()), 0);
       },
       "second call\n",
       [&day](const std::string& base) { EXPECT_EQ(TextsOf(base + "old-folder/" + day), "first call\n"); }},
      {"the folder swapped for a link", false,
       [](const std::string& base, const std::string& folder, const std::string&) {
         mkdir((base + "target").c_str(), 0700);
         ASSERT_EQ(rename(folder.c_str(), (base + "old-folder").c_str()), 0);
         ASSERT_EQ(symlink((base + "target").c_str(), (base + "dlllog(Lumora)").c_str()), 0);
       },
       "private",
       [&day](const std::string& base) {
         EXPECT_FALSE(Exists(base + "target/" + day)) << "a line went through the link";
         EXPECT_EQ(TextsOf(base + "old-folder/" + day), "first call\n");
       }},
      {"another user's folder in its place", true,
       [](const std::string& base, const std::string& folder, const std::string&) {
         ASSERT_EQ(rename(folder.c_str(), (base + "old-folder").c_str()), 0);
         mkdir(folder.c_str(), 0777);
         chmod(folder.c_str(), 0777);
         ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherGroup), 0);
       },
       "private",
       [&day](const std::string& base) {
         EXPECT_FALSE(Exists(base + "dlllog(Lumora)/" + day)) << "a line went into another user's folder";
         EXPECT_EQ(TextsOf(base + "old-folder/" + day), "first call\n");
       }},
  };
  const bool root = geteuid() == 0;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    if (c.otherUser && !root) {
      std::printf("kept_log: skipped '%s': needs root to act as another user\n", c.what);
      continue;
    }
    TempFolder base;
    const std::string folder = base.path() + "dlllog(Lumora)/";
    const std::string privateDay = TestPrivateLogFolder() + day;
    CloseKeptLog();
    CallLog(folder).Write("first call");  // the folder and day file now kept open
    ASSERT_EQ(TextsOf(folder + day), "first call\n");
    const std::size_t privateBefore = ReadFileBytes(privateDay).size();
    c.change(base.path(), folder, day);
    CallLog(folder).Write("second call");
    if (c.folderAfter == "private") {
      EXPECT_NE(ReadFileBytes(privateDay).find("] second call\n", privateBefore), std::string::npos)
          << "the refused log's line was lost";
    } else {
      EXPECT_EQ(TextsOf(folder + day), c.folderAfter);
      EXPECT_EQ(ReadFileBytes(privateDay).size(), privateBefore) << "an accepted log went to the private folder";
    }
    if (c.check) c.check(base.path());
  }
  CloseKeptLog();
}

TEST(KeptLog, EachLineGoesToTheDayOfItsStampAlsoWhenCallsOverlapAcrossMidnight) {
  TempFolder base;
  const std::string folder = base.path();
  const std::string before = folder + DayFileName(2024, 2, 28), after = folder + DayFileName(2024, 2, 29);
  CloseKeptLog();
  CallLog early(folder), late(folder);
  SetTestClock({2024, 2, 28, 23, 59, 59, 998});
  early.Write("early call, before midnight");
  SetTestClock({2024, 2, 29, 0, 0, 0, 0});
  late.Write("late call, after midnight");  // the kept day file is now the new day's
  SetTestClock({2024, 2, 28, 23, 59, 59, 999});
  early.Write("early call, stamped before midnight, written after the late call's");
  SetTestClock({2024, 2, 29, 0, 0, 0, 1});
  early.Write("early call, after midnight");
  late.Write("late call again");
  EXPECT_EQ(ReadFileBytes(before),
            "[23:59:59:998] early call, before midnight\n"
            "[23:59:59:999] early call, stamped before midnight, written after the late call's\n");
  EXPECT_EQ(ReadFileBytes(after),
            "[00:00:00:000] late call, after midnight\n"
            "[00:00:00:001] early call, after midnight\n"
            "[00:00:00:001] late call again\n");
  CloseKeptLog();
  SetTestClock(kNoon);
}

// A thread of the parent writes lines without pause while the parent forks: each child writes its own line
// and ends; a child whose copy of the log's lock was taken at the fork would wait for ever (ended after 5 s).
TEST(KeptLog, AForkedChildWritesItsOwnLinesWhateverTheParentsThreadsHeld) {
  SetTestClock(kNoon);
  TempFolder base;
  const std::string folder = base.path();
  const std::string day = folder + DayFileName(2024, 2, 29);
  CloseKeptLog();
  CallLog(folder).Write("parent");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 200000 && !stop; ++i) CallLog(folder).Write("thread");
  });
  constexpr int kChildren = 40;
  int ended = 0;
  for (int i = 0; i < kChildren; ++i) {
    const std::string text = "child " + std::to_string(i);
    ended += RunInChild(
                 [&] {
                   CallLog(folder).Write(text.c_str());
                   return std::string("ended");
                 },
                 5) == "ended";
  }
  stop = true;
  writer.join();
  EXPECT_EQ(ended, kChildren) << "a child waited for the log's lock";
  std::istringstream lines(ReadFileBytes(day));
  const std::regex whole("\\[12:00:00:000\\] (parent|thread|child \\d+)");
  std::map<std::string, int> children;
  int broken = 0;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, whole)) ++broken;
    else if (m[1].str().compare(0, 6, "child ") == 0) ++children[m[1]];
  }
  EXPECT_EQ(broken, 0) << "lines that are not whole";
  for (int i = 0; i < kChildren; ++i) EXPECT_EQ(children["child " + std::to_string(i)], 1) << "child " << i;
  CloseKeptLog();
}

// 16 threads make 50 calls each, every call a marker and its text in one write and a line of its own, the
// first calls at once on a fresh load (which prunes the folder once): every line is whole, each marker right
// before its text, and none is lost.
TEST(KeptLog, LinesOfCallsFromManyThreadsAtOnceAreEachWhole) {
  SetTestClock(kNoon);
  TempFolder base;
  const ScopedSetting logDir("LUMORA_LOG_DIR", base.path().c_str());
  const std::string folder = base.path() + "dlllog(Lumora)/";
  mkdir(folder.c_str(), 0700);
  WriteFileBytes(folder + DayFileName(2000, 1, 1), "old\n");
  CloseKeptLog();
  ResetLogPruningForTest();
  constexpr int kThreads = 16, kCalls = 50;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      for (int spins = 0; ready < kThreads && spins < 100000000; ++spins) std::this_thread::yield();
      for (int c = 0; c < kCalls; ++c) {
        const std::string id = "t" + std::to_string(t) + "c" + std::to_string(c);
        // Texts of up to 64 KiB: more than a pipe or a stream's buffer takes at once.
        const std::string text = id + ":" + std::string(static_cast<std::size_t>(1) << ((t + c) % 17), 'x');
        CallLog log;
        log.Write("senddata", text.c_str());
        log.Write(("respdata " + id).c_str());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(Exists(folder + DayFileName(2000, 1, 1))) << "the first calls did not prune";
  std::istringstream lines(ReadFileBytes(folder + DayFileName(2024, 2, 29)));
  const std::string stamp = "[12:00:00:000] ";  // (std::regex recurses per character: no use on 64 KiB)
  std::map<std::string, int> seen;
  std::string line, pendingMarker;
  bool afterMarker = false;
  int broken = 0;
  while (std::getline(lines, line)) {
    if (line.compare(0, stamp.size(), stamp) != 0) {
      ++broken;
      continue;
    }
    const std::string text = line.substr(stamp.size());
    if (afterMarker) {
      const std::size_t colon = text.find(':');
      const bool whole = colon != std::string::npos && text.find_first_not_of('x', colon + 1) == std::string::npos;
      if (whole) ++seen["send " + text.substr(0, colon)];
      else ++broken;
      afterMarker = false;
    } else if (text == "senddata") {
      afterMarker = true;
    } else if (text.compare(0, 9, "respdata ") == 0) {
      ++seen["resp " + text.substr(9)];
    } else {
      ++broken;
    }
  }
  EXPECT_EQ(broken, 0) << "lines that are not whole, or a marker apart from its text";
  EXPECT_EQ(seen.size(), 2u * kThreads * kCalls);
  for (const auto& entry : seen) EXPECT_EQ(entry.second, 1) << entry.first;
  CloseKeptLog();
}

}  // namespace
