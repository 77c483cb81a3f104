// kept_state_test.cpp: what the module keeps from one call to the next: the large blocks (zero-filled
// again whatever was written into them, their touched pages handed back), the iconv descriptors (a
// conversion after a failed one is right, ASCII is converted where the code page gives it other bytes)
// and the call's log (each line on disk when WriteLog returns, the day file closed when the call ends).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/codepage.h"
#include "host/daily_log.h"
#include "host/limits.h"
#include "host/platform.h"
#include "tests/support/day_file.h"
#include "tests/support/test_support.h"

namespace {

// The process's resident memory in KiB (VmRSS).
long ResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
  }
  return -1;
}

int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dir && readdir(dir)) ++count;
  if (dir) closedir(dir);
  return count;
}

bool IsAllZero(const char* block, std::size_t size) {
  static const char zeros[4096] = {};
  for (std::size_t at = 0; at < size; at += sizeof zeros) {
    const std::size_t n = size - at < sizeof zeros ? size - at : sizeof zeros;
    if (std::memcmp(block + at, zeros, n) != 0) return false;
  }
  return true;
}

TEST(KeptBlocks, ComeBackZeroFilledWhateverWasWrittenPastTheirText) {
  // A short text with bytes after its NUL (as opening leaves digits there), bytes around the head that is
  // cleared by hand, and bytes far into the block.
  const std::size_t positions[] = {0, 1, 5, 100, 32 * 1024 - 1, 32 * 1024, 64 * 1024 + 3, 5 << 20,
                                   kTextBlockSize - 1};
  for (int round = 0; round < 3; ++round) {
    std::vector<char*> blocks;
    for (int i = 0; i < 4; ++i) {  // one more than a call uses
      char* block = AllocateZeroedBlock(kTextBlockSize);
      ASSERT_NE(block, nullptr);
      EXPECT_TRUE(IsAllZero(block, kTextBlockSize)) << "round " << round << ", block " << i;
      blocks.push_back(block);
    }
    for (char* block : blocks) {
      std::memcpy(block, "text", 5);
      for (std::size_t at : positions) block[at] = 'x';
    }
    for (char* block : blocks) FreeZeroedBlock(block, kTextBlockSize);
  }
}

TEST(KeptBlocks, HandTheirTouchedPagesBackToTheSystem) {
  char* warm = AllocateZeroedBlock(kTextBlockSize);
  ASSERT_NE(warm, nullptr);
  FreeZeroedBlock(warm, kTextBlockSize);
  const long before = ResidentKib();
  char* block = AllocateZeroedBlock(kTextBlockSize);
  ASSERT_NE(block, nullptr);
  std::memset(block, 'x', 8 << 20);
  EXPECT_GE(ResidentKib() - before, 7 * 1024);
  FreeZeroedBlock(block, kTextBlockSize);
  EXPECT_LT(ResidentKib() - before, 4 * 1024) << "an 8 MiB text stays resident after its call";
}

TEST(KeptConverters, ConvertRightAfterAFailureAndConvertAsciiWhereItIsNotItself) {
  struct Case {
    const char* page;
    std::string ansi;
    std::string utf8;
  };
  const Case cases[] = {
      {"IBM037", "ABC", "\xc2\xa0\xc3\xa2\xc3\xa4"},          // EBCDIC: 0x41-0x43 are no ASCII letters
      {"IBM037", "\xc1\xc2\xc3", "ABC"},
      {"ISO-8859-15", "plain {\"a\":1}", "plain {\"a\":1}"},  // ASCII passes unchanged
      {"ISO-8859-15", "\xa4", "\xe2\x82\xac"},                // the euro sign
      {"SHIFT_JIS", "\x95\x5c", "\xe8\xa1\xa8"},              // 表, whose second byte is "\\"
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      ScopedSetting page("LUMORA_CODEPAGE", c.page);
      EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.page << " round " << round;
      AnsiToUtf8("\x95");  // SHIFT_JIS: a lead byte alone leaves the descriptor mid-character
      EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.page << " after a failed conversion";
    }
  }
}

TEST(CallLog, WritesEachLineWhenItIsLoggedAndClosesTheDayFileAtTheEnd) {
  TempFolder base;
  const std::string folder = base.path() + "dlllog(Lumora)/";
  const int descriptorsBefore = OpenDescriptors();
  {
    CallLog log;
    WriteLogInFolder(folder, "first");
    const std::string path = folder + TodaysDayFileName();
    EXPECT_NE(ReadFileBytes(path).find("] first\n"), std::string::npos);
    {
      CallLog nested;  // a refused nested call inside the call
      WriteLogInFolder(folder, "nested");
    }
    WriteLogInFolder(folder, std::string(1 << 20, 'a').c_str());
    EXPECT_EQ(ReadFileBytes(path).size(), 3 * 16 + 5 + 6 + (1u << 20)) << "three whole lines";
    struct stat info{};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore) << "the day file stays open after the call";
}

}  // namespace
