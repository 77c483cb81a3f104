// host_test.cpp: code-page conversion, the daily log and its pruning, and the terminal identity.
#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "host/codepage.h"
#include "host/daily_log.h"
#include "host/identity.h"
#include "host/platform.h"
#include "tests/support/child_process.h"
#include "tests/support/day_file.h"
#include "tests/support/log_pruning_seam.h"
#include "tests/support/test_support.h"

namespace {

const std::string kGbkChina = "\xd6\xd0\xb9\xfa\xc8\xcb\xc3\xf1";          // 中国人民 in GBK
const std::string kUtf8China = "\xe4\xb8\xad\xe5\x9b\xbd\xe4\xba\xba\xe6\xb0\x91";  // the same in UTF-8

TEST(CodePage, ConvertsBetweenGbkAndUtf8) {
  ScopedSetting page("LUMORA_CODEPAGE", "GBK");
  EXPECT_EQ(AnsiToUtf8(kGbkChina), kUtf8China);
  EXPECT_EQ(Utf8ToAnsi(kUtf8China), kGbkChina);
  EXPECT_EQ(AnsiToUtf8("plain ascii {}"), "plain ascii {}");
  EXPECT_EQ(Utf8ToAnsi(""), "");
  EXPECT_EQ(FixedText("\xe4\xb8\xad"), "\xd6\xd0");
}

TEST(CodePage, InPlaceConversionsZeroWhatTheShorterFormFrees) {
  ScopedSetting page("LUMORA_CODEPAGE", "GBK");
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  std::memcpy(buffer, kUtf8China.c_str(), kUtf8China.size() + 1);
  Utf8ToAnsiInPlace(buffer);
  EXPECT_EQ(std::string(buffer), kGbkChina);
  for (int i = 8; i <= 12; ++i) EXPECT_EQ(buffer[i], '\0') << i;
  EXPECT_EQ(buffer[13], 'x') << "nothing past the old terminator is touched";
  EXPECT_TRUE(AnsiToUtf8Within(buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), kUtf8China);
}

TEST(CodePage, ReplacesWhatCannotBeConvertedWithOneQuestionMark) {
  struct Case { const char* page; std::string utf8; std::string ansi; };
  const Case cases[] = {
      {"GBK", "a\xf0\x9f\x98\x80" "b", "a??b"},    // an emoji GBK lacks: a "?" for each UTF-16 unit, as on Windows
      {"GBK", "a\xff" "b\xe4\xb8", "a?b?"},         // an invalid byte, a cut-off sequence
      {"GB18030", "\xc4\x80", "?"},                // would be 4 bytes in GB18030: never longer
      {"UTF-8", "ok\xc0\xafz", "ok??z"},           // an overlong form is not UTF-8
  };
  for (const Case& c : cases) {
    ScopedSetting page("LUMORA_CODEPAGE", c.page);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.page;
    EXPECT_LE(Utf8ToAnsi(c.utf8).size(), c.utf8.size());
  }
  ScopedSetting page("LUMORA_CODEPAGE", "GBK");
  EXPECT_EQ(AnsiToUtf8("a\x81"), "a?") << "a lead byte without its trail byte";
}

TEST(CodePage, TakesTheCodePageFromTheSettingThenTheLocale) {
  ScopedSetting noPage("LUMORA_CODEPAGE", nullptr);
  {
    ScopedSetting all("LC_ALL", "zh_CN.GBK");
    EXPECT_EQ(AnsiToUtf8(kGbkChina), kUtf8China);
  }
  {
    ScopedSetting all("LC_ALL", nullptr), ctype("LC_CTYPE", nullptr), lang("LANG", "zh_CN.GB2312");
    EXPECT_EQ(AnsiToUtf8("\xd6\xd0"), "\xe4\xb8\xad");
  }
  {
    ScopedSetting all("LC_ALL", "C"), lang("LANG", "zh_CN.GBK");
    EXPECT_EQ(AnsiToUtf8(kUtf8China), kUtf8China) << "LC_ALL=C has no codeset: UTF-8";
  }
  {
    ScopedSetting all("LC_ALL", nullptr), ctype("LC_CTYPE", nullptr), lang("LANG", nullptr);
    EXPECT_EQ(AnsiToUtf8(kUtf8China), kUtf8China);
  }
}

TEST(CodePage, LeadBytesOfOtherCodePagesComeFromIconv) {
  struct Case { const char* page; unsigned lead; unsigned single; };
  const Case cases[] = {
      {"SHIFT_JIS", 0x95, 0xB1},  // 0x95 starts 表 (95 5C); 0xB1 is a half-width katakana on its own
      {"BIG5", 0xA4, 0x41},
      {"GB18030", 0x81, 0x7A},
  };
  for (const Case& c : cases) {
    ScopedSetting page("LUMORA_CODEPAGE", c.page);
    const LeadBytes leadBytes = AnsiLeadBytes();
    EXPECT_TRUE(leadBytes.isLead[c.lead]) << c.page;
    EXPECT_FALSE(leadBytes.isLead[c.single]) << c.page;
  }
  ScopedSetting page("LUMORA_CODEPAGE", "UTF-8");
  const LeadBytes none = AnsiLeadBytes();
  for (unsigned byte = 0; byte <= 0xFF; ++byte) EXPECT_FALSE(none.isLead[byte]) << "UTF-8 has no lead bytes";
}

TEST(CodePage, WithinRefusesTextsThatWouldOutgrowTheBuffer) {
  ScopedSetting page("LUMORA_CODEPAGE", "GBK");
  char buffer[13] = {};
  std::memcpy(buffer, kGbkChina.c_str(), kGbkChina.size());
  EXPECT_FALSE(AnsiToUtf8Within(buffer, 12));
  EXPECT_EQ(std::string(buffer), kGbkChina) << "unchanged when it does not fit";
  EXPECT_TRUE(AnsiToUtf8Within(buffer, 13));
  EXPECT_EQ(std::string(buffer), kUtf8China);
}

std::string DayName(std::int64_t secondsAgo) { return DayFileNameOf(CalendarSeconds() - secondsAgo); }

bool Exists(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0;
}

TEST(DailyLog, FirstLinePrunesToTheLastEightDays) {
  TempFolder folder;
  std::vector<std::string> days;
  for (int i = 0; i < 10; ++i) {
    days.push_back(DayName(i * 86400LL));
    WriteFileBytes(folder.path() + days.back(), "old\n");
  }
  std::string twin = days[0];
  for (char& c : twin) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  WriteFileBytes(folder.path() + twin, "twin\n");  // today's name in upper case
  WriteFileBytes(folder.path() + "notes.txt", "n\n");
  WriteFileBytes(folder.path() + "a.log", "a\n");
  mkdir((folder.path() + "sub.txt").c_str(), 0755);

  ResetLogPruningForTest();
  WriteLogInFolder(folder.path(), "first line");

  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Exists(folder.path() + days[i])) << days[i];
  for (int i = 8; i < 10; ++i) EXPECT_FALSE(Exists(folder.path() + days[i])) << days[i];
  EXPECT_FALSE(Exists(folder.path() + twin));
  EXPECT_FALSE(Exists(folder.path() + "notes.txt"));
  EXPECT_TRUE(Exists(folder.path() + "a.log"));
  EXPECT_TRUE(Exists(folder.path() + "sub.txt"));
  EXPECT_TRUE(std::regex_match(ReadFileBytes(folder.path() + days[0]),
                               std::regex("old\n\\[\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\] first line\n")));

  // Later calls in the same load prune nothing.
  WriteFileBytes(folder.path() + "notes.txt", "n\n");
  WriteLogInFolder(folder.path(), "second line");
  EXPECT_TRUE(Exists(folder.path() + "notes.txt"));
}

TEST(DailyLog, WritesLinesUnchangedUnderOneTimePrefix) {
  TempFolder folder;
  const std::string logFolder = folder.path() + "dlllog(Lumora)/";
  WriteLogInFolder(logFolder, "a\nb \xd6\xd0");
  WriteLogInFolder(logFolder, "");
  const std::string text = ReadFileBytes(logFolder + DayName(0));
  EXPECT_TRUE(std::regex_match(text, std::regex("\\[[0-9:]{12}\\] a\nb \xd6\xd0\n\\[[0-9:]{12}\\] \n"))) << text;
}

TEST(DailyLog, SurvivesFoldersThatCannotBeUsedAndLongPaths) {
  TempFolder folder;
  WriteFileBytes(folder.path() + "blocked", "a file stands where the folder should be");
  WriteLogInFolder(folder.path() + "blocked/", "lost line");  // no crash, nothing written
  EXPECT_EQ(ReadFileBytes(folder.path() + "blocked"), "a file stands where the folder should be");

  const std::string deep = folder.path() + std::string(240, 'd') + "/";
  WriteLogInFolder(deep, "kept line");
  EXPECT_NE(ReadFileBytes(deep + DayName(0)).find("kept line"), std::string::npos);
}

TEST(DailyLog, LogsBesideTheExecutable) {
  ScopedSetting unset("LUMORA_LOG_DIR", nullptr);
  WriteLog("beside the executable");
  const std::string folder = ExecutableFolder() + "dlllog(Lumora)/";
  const std::string path = folder + DayName(0);
  EXPECT_NE(ReadFileBytes(path).find("beside the executable"), std::string::npos) << path;
  // The only test that logs beside the program: what it wrote goes again, so that nothing grows from run to run.
  CloseKeptLog();
  std::remove(path.c_str());
  std::remove(folder.c_str());
}

TEST(DailyLog, LogsInTheFolderLumoraLogDirNames) {
  TempFolder folder;
  for (const std::string& setting : {folder.path(), folder.path().substr(0, folder.path().size() - 1)}) {
    ScopedSetting logDir("LUMORA_LOG_DIR", setting.c_str());
    WriteLog(("in the named folder " + setting).c_str());
    EXPECT_NE(ReadFileBytes(folder.path() + "dlllog(Lumora)/" + DayName(0)).find("in the named folder " + setting),
              std::string::npos);
  }
}

// Runs GetLocalIp in a child inside a network and host-name namespace of its own: the host name is
// kTestHostName, which no hosts file or name server knows, and the only interface besides loopback holds
// 192.0.2.7. Gives "NAME IP", or "skip" where namespaces cannot be made.
const char kTestHostName[] = "lumora-identity-test";

std::string IdentityInNamespace() {
  return RunInChild([] {
    if (unshare(CLONE_NEWNET | CLONE_NEWUTS) != 0 || sethostname(kTestHostName, sizeof kTestHostName - 1) != 0 ||
        std::system("ip link add v0 type veth peer name v1 && ip addr add 192.0.2.7/24 dev v0 && ip link set v0 up && "
                    "ip link set lo up") != 0) {
      return std::string("skip");
    }
    char hostName[kHostNameSize] = {};
    char ip[kIpTextSize] = {};
    GetLocalIp(hostName, ip);
    return std::string(hostName) + " " + ip;
  });
}

// The identity does not depend on what the machine is called or whether its name resolves: the host name is
// the system's, and the address, where one is found, is that of the machine's interface (the name is looked
// up nowhere outside the namespace, which has no route to a name server).
TEST(Identity, FindsTheHostNameAndItsAddress) {
  const std::string found = IdentityInNamespace();
  if (found == "skip") GTEST_SKIP() << "no network namespaces here";
  const std::size_t blank = found.find(' ');
  ASSERT_NE(blank, std::string::npos) << found;
  EXPECT_EQ(found.substr(0, blank), kTestHostName);
  const std::string ip = found.substr(blank + 1);
  EXPECT_TRUE(ip.empty() || ip == "192.0.2.7") << ip;
}

// Runs GetMacAddress in a child inside a network namespace of its own, set up by `setup`.
std::string MacInNamespace(const char* setup, std::string& expected) {
  const std::string answer = RunInChild([setup] {
    if (unshare(CLONE_NEWNET) != 0 || std::system(setup) != 0) return std::string("skip");
    char mac[16] = {};
    GetMacAddress(mac);
    // The expected MAC: that of the interface with the lowest index besides loopback.
    const unsigned first = std::min(if_nametoindex("v0"), if_nametoindex("v1"));
    char name[IF_NAMESIZE] = {};
    return std::string(mac) + " " + (first ? if_indextoname(first, name) : "");
  });
  const std::size_t blank = answer.find(' ');
  expected = blank == std::string::npos ? "" : answer.substr(blank + 1);
  return answer.substr(0, blank);
}

TEST(Identity, TakesTheMacOfTheInterfaceThatCarriesTheAddress) {
  std::string first;
  const std::string none = MacInNamespace("true", first);
  if (none == "skip") GTEST_SKIP() << "no network namespaces here";
  EXPECT_EQ(none, "") << "only loopback: no MAC";
  const std::string down = MacInNamespace(
      "ip link add v0 type veth peer name v1 && ip link set v0 address 00:E0:4C:68:12:AB && "
      "ip link set v1 address 00:e0:4c:68:12:ac",
      first);
  EXPECT_EQ(down, "") << "interfaces that are down and have no address name no terminal";
  const std::string mac = MacInNamespace(
      "ip link add v0 type veth peer name v1 && ip link set v0 address 00:E0:4C:68:12:AB && "
      "ip link set v1 address 00:e0:4c:68:12:ac && ip addr add 10.9.8.7/24 dev v1 && ip link set v1 up",
      first);
  ASSERT_NE(mac, "skip");
  EXPECT_EQ(mac, "00e04c6812ac");
}

}  // namespace
