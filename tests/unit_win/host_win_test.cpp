// host_win_test.cpp: the Windows host layer under ACP 936: code-page conversion, the daily log on disk and its
// pruning, and the terminal identity, each checked against Win32 calls of its own.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/codepage.h"
#include "host/daily_log.h"
#include "host/identity.h"
#include "host/identity_lookups_win.h"
#include "host/network_watch_win.h"
#include "host/platform.h"
#include "tests/support/day_file.h"
#include "tests/support/log_pruning_seam.h"
#include "tests/support/test_support.h"

namespace {

const std::string kGbkChina = "\xd6\xd0\xb9\xfa\xc8\xcb\xc3\xf1";                       // 中国人民 in GBK
const std::string kUtf8China = "\xe4\xb8\xad\xe5\x9b\xbd\xe4\xba\xba\xe6\xb0\x91";  // the same in UTF-8

TEST(CodePage, RunsUnderTheChineseAnsiCodePage) {
  ASSERT_EQ(936u, GetACP()) << "run with LC_ALL=zh_CN.UTF-8";
}

TEST(CodePage, ConvertsBetweenGbkAndUtf8) {
  struct Case { const char* name; std::string ansi; std::string utf8; };
  const Case cases[] = {
      {"four Chinese characters", kGbkChina, kUtf8China},
      {"ASCII", "plain ascii {\"a\":1}", "plain ascii {\"a\":1}"},
      {"empty", "", ""},
      {"mixed", "a\xd6\xd0" "b", "a\xe4\xb8\xad" "b"},
      {"a fixed text", "\xbd\xbb\xd2\xd7\xb3\xc9\xb9\xa6", "\xe4\xba\xa4\xe6\x98\x93\xe6\x88\x90\xe5\x8a\x9f"},  // 交易成功
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.utf8, AnsiToUtf8(c.ansi)) << c.name;
    EXPECT_EQ(c.ansi, Utf8ToAnsi(c.utf8)) << c.name;
  }
  EXPECT_EQ("\xbd\xbb\xd2\xd7\xb3\xc9\xb9\xa6", FixedText("交易成功"));
}

TEST(CodePage, GbkTextSurvivesTheRoundTripThroughUtf8) {
  std::string gbk;
  // Every GB2312 character of the first level (rows 0xB0-0xD7), with ASCII between the rows.
  for (unsigned lead = 0xB0; lead <= 0xD7; ++lead) {
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
      if (lead == 0xD7 && trail > 0xF9) break;  // the row ends early
      gbk += static_cast<char>(lead);
      gbk += static_cast<char>(trail);
    }
    gbk += "|row|";
  }
  const std::size_t ascii = 5 * (0xD7 - 0xB0 + 1);
  const std::string utf8 = AnsiToUtf8(gbk);
  EXPECT_EQ((gbk.size() - ascii) / 2 * 3 + ascii, utf8.size()) << "three UTF-8 bytes for each character";
  EXPECT_EQ(gbk, Utf8ToAnsi(utf8));
}

TEST(CodePage, InPlaceConversionsZeroWhatTheShorterFormFrees) {
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  std::memcpy(buffer, kUtf8China.c_str(), kUtf8China.size() + 1);
  Utf8ToAnsiInPlace(buffer);
  EXPECT_EQ(kGbkChina, std::string(buffer));
  for (int i = 8; i <= 12; ++i) EXPECT_EQ('\0', buffer[i]) << i;
  EXPECT_EQ('x', buffer[13]) << "nothing past the old terminator is touched";
  EXPECT_TRUE(AnsiToUtf8Within(buffer, sizeof buffer));
  EXPECT_EQ(kUtf8China, std::string(buffer));

  char small[13] = {};
  std::memcpy(small, kGbkChina.c_str(), kGbkChina.size());
  EXPECT_FALSE(AnsiToUtf8Within(small, 12));
  EXPECT_EQ(kGbkChina, std::string(small)) << "unchanged when it does not fit";
  EXPECT_TRUE(AnsiToUtf8Within(small, 13));
  EXPECT_EQ(kUtf8China, std::string(small));
}

TEST(CodePage, CharactersGbkLacksBecomeTheCodePagesDefaultCharacter) {
  // The platform's own replacement: the code page's default character "?" for each UTF-16 unit it lacks.
  struct Case { const char* name; std::string utf8; std::string ansi; };
  const Case cases[] = {
      {"a Hangul syllable", "a\xed\x95\x9c" "b", "a?b"},
      {"a character outside the BMP: two UTF-16 units", "a\xf0\x9f\x98\x80" "b", "a??b"},
      {"an invalid byte", "a\xff" "b", "a?b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.ansi, Utf8ToAnsi(c.utf8)) << c.name;
    EXPECT_LE(Utf8ToAnsi(c.utf8).size(), c.utf8.size()) << c.name;
  }
  EXPECT_EQ("a?", AnsiToUtf8("a\x81")) << "a lead byte without its trail byte";
}

// The day file of the local date `daysAgo` days before now.
std::string DayFileDaysAgo(int daysAgo) { return DayFileNameOf(CalendarSeconds() - daysAgo * 86400LL); }

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return text;
}

// The names in a folder as the file system keeps them, letter case included.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAA entry{};
  const HANDLE search = FindFirstFileA((folder + "*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != "..") names.insert(name);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return names;
}

const char kLinePrefix[] = "\\[\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\] ";

TEST(DailyLog, FirstLinePrunesToTheDayFilesOfTheLastEightDays) {
  TempFolder folder;
  const std::string& path = folder.path();
  // Ten day files, today's first; the file of two days ago exists only under an upper-case name (on
  // Windows it cannot stand beside its twin). notes.TXT matches *.txt as Windows matches it.
  std::vector<std::string> days;
  for (int i = 0; i < 10; ++i) days.push_back(DayFileDaysAgo(i));
  const std::string twin = Upper(days[2]);
  for (int i = 0; i < 10; ++i) WriteFileBytes(path + (i == 2 ? twin : days[i]), "old\r\n");
  WriteFileBytes(path + "notes.txt", "n\r\n");
  WriteFileBytes(path + "remarks.TXT", "r\r\n");
  WriteFileBytes(path + "a.log", "a\r\n");
  ASSERT_TRUE(CreateDirectoryA((path + "sub.txt").c_str(), nullptr));

  ResetLogPruningForTest();
  WriteLogInFolder(path, "first line");

  const std::set<std::string> expected = {days[0], days[1], days[3], days[4], days[5], days[6], days[7],
                                          "a.log", "sub.txt"};
  EXPECT_EQ(expected, NamesIn(path));
  EXPECT_TRUE(std::regex_match(ReadFileBytes(path + days[0]),
                               std::regex(std::string("old\r\n") + kLinePrefix + "first line\r\n")));

  // Later lines of the same load prune nothing.
  WriteFileBytes(path + "notes.txt", "n\r\n");
  WriteLogInFolder(path, "second line");
  EXPECT_EQ(1u, NamesIn(path).count("notes.txt"));
}

TEST(DailyLog, WritesEveryLineFeedAsCrLfUnderOneTimePrefix) {
  TempFolder folder;
  const std::string logFolder = folder.path() + "dlllog(Lumora)\\";
  WriteLogInFolder(logFolder, "a\nb \xd6\xd0");
  WriteLogInFolder(logFolder, "");
  const std::string text = ReadFileBytes(logFolder + DayFileDaysAgo(0));
  EXPECT_TRUE(std::regex_match(text, std::regex(std::string(kLinePrefix) + "a\r\nb \xd6\xd0\r\n" + kLinePrefix + "\r\n")))
      << text;
}

TEST(DailyLog, SurvivesFoldersThatCannotBeUsed) {
  TempFolder folder;
  WriteFileBytes(folder.path() + "blocked", "a file stands where the folder should be");
  WriteLogInFolder(folder.path() + "blocked\\", "refused line");
  EXPECT_EQ("a file stands where the folder should be", ReadFileBytes(folder.path() + "blocked"));
  EXPECT_NE(std::string::npos, ReadFileBytes(TestPrivateLogFolder() + DayFileDaysAgo(0)).find("] refused line\r\n"))
      << "the refused log's line is not in the user's private folder " << TestPrivateLogFolder();

  // A log folder path beyond MAX_PATH is still written.
  const std::string parent = folder.path() + std::string(150, 'd') + "\\";
  CreateDirectoryA(parent.c_str(), nullptr);
  const std::string deep = parent + std::string(150, 'e') + "\\";
  WriteLogInFolder(deep, "kept line");
  WriteLogInFolder(deep, "second line");  // appends to the same day file
  const std::string path = deep + DayFileDaysAgo(0);  // ASCII: widened byte for byte
  const std::wstring longName = L"\\\\?\\" + std::wstring(path.begin(), path.end());
  FILE* file = _wfopen(longName.c_str(), L"rb");
  ASSERT_NE(nullptr, file) << "no day file in a folder of " << deep.size() << " bytes";
  char text[256] = {};
  fread(text, 1, sizeof text - 1, file);
  fclose(file);
  EXPECT_TRUE(std::regex_match(text, std::regex(std::string(kLinePrefix) + "kept line\r\n" + kLinePrefix +
                                                "second line\r\n"))) << text;
}

TEST(DailyLog, LogsInTheFolderLumoraLogDirNames) {
  TempFolder folder;
  ScopedSetting logDir("LUMORA_LOG_DIR", folder.path().substr(0, folder.path().size() - 1).c_str());
  WriteLog("in the named folder");
  const std::string text = ReadFileBytes(folder.path() + "dlllog(Lumora)\\" + DayFileDaysAgo(0));
  EXPECT_NE(std::string::npos, text.find("] in the named folder\r\n"));
}

TEST(DailyLog, LogsBesideTheExecutable) {
  ScopedSetting unset("LUMORA_LOG_DIR", nullptr);
  char exe[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string folder = exe;
  folder.resize(folder.rfind('\\') + 1);
  EXPECT_EQ(folder, ExecutableFolder());
  WriteLog("beside the executable");
  const std::string path = folder + "dlllog(Lumora)\\" + DayFileDaysAgo(0);
  EXPECT_NE(std::string::npos, ReadFileBytes(path).find("] beside the executable\r\n")) << folder;
  // The only test that logs beside the program: what it wrote goes again, so that nothing grows from run to run.
  CloseKeptLog();
  DeleteFileA(path.c_str());
  RemoveDirectoryA((folder + "dlllog(Lumora)").c_str());
}

// The day file kept open between calls lets others read, append to, rename and delete it; a line after it was
// renamed goes to a new day file, or to the file another program put at its name. (Windows reports a deleted file that is still open as pending deletion, and the
// log then opens a new one; Wine 8 does not report it, so under Wine the lines of the calls until the unload
// follow the deleted file: this test asserts only what both give.)
TEST(DailyLog, KeepsTheDayFileOpenForOthersToReadAppendRenameAndDelete) {
  TempFolder folder;
  const std::string day = folder.path() + DayFileDaysAgo(0);
  CloseKeptLog();
  WriteLogInFolder(folder.path(), "first");
  const HANDLE viewer = CreateFileA(day.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, viewer) << "another program cannot open the kept day file: " << GetLastError();
  if (viewer != INVALID_HANDLE_VALUE) CloseHandle(viewer);
  ASSERT_TRUE(MoveFileA(day.c_str(), (day + ".1").c_str())) << "the kept day file cannot be renamed: " << GetLastError();
  WriteLogInFolder(folder.path(), "after the rename");
  EXPECT_TRUE(std::regex_match(ReadFileBytes(day + ".1"), std::regex(std::string(kLinePrefix) + "first\r\n")));
  EXPECT_TRUE(std::regex_match(ReadFileBytes(day), std::regex(std::string(kLinePrefix) + "after the rename\r\n")))
      << ReadFileBytes(day);
  // Renamed away, and another program's file put at its name.
  ASSERT_TRUE(MoveFileA(day.c_str(), (day + ".2").c_str()));
  WriteFileBytes(day, "another program's\r\n");
  WriteLogInFolder(folder.path(), "after the replacement");
  EXPECT_TRUE(std::regex_match(ReadFileBytes(day + ".2"), std::regex(std::string(kLinePrefix) + "after the rename\r\n")));
  EXPECT_TRUE(std::regex_match(ReadFileBytes(day), std::regex(std::string("another program's\r\n") + kLinePrefix +
                                                             "after the replacement\r\n")))
      << ReadFileBytes(day);
  ASSERT_TRUE(DeleteFileA(day.c_str())) << "the kept day file cannot be deleted: " << GetLastError();
  CloseKeptLog();
  WriteLogInFolder(folder.path(), "after the delete");
  EXPECT_TRUE(std::regex_match(ReadFileBytes(day), std::regex(std::string(kLinePrefix) + "after the delete\r\n")))
      << ReadFileBytes(day);
  CloseKeptLog();
}

// Threads that log at once: every line whole, those longer than one write (the module's buffer holds 16 KiB)
// included, each with its CR LF.
struct LoggingThread {
  std::string folder;
  int id;
};

DWORD WINAPI LogLines(void* argument) {
  const LoggingThread& thread = *static_cast<LoggingThread*>(argument);
  for (int call = 0; call < 50; ++call) {
    // 1 byte to 128 KiB: most of them longer than one write.
    const std::string text = std::to_string(thread.id) + ":" + std::string(static_cast<std::size_t>(1) << (call % 4 == 0 ? 0 : 13 + call % 5), 'x');
    CallLog log(thread.folder);
    log.Write("senddata", text.c_str());
  }
  return 0;
}

TEST(DailyLog, LinesOfThreadsLoggingAtOnceAreEachWhole) {
  TempFolder folder;
  CloseKeptLog();
  constexpr int kThreads = 8;
  LoggingThread threads[kThreads];
  HANDLE handles[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    threads[i] = {folder.path(), i};
    handles[i] = CreateThread(nullptr, 0, LogLines, &threads[i], 0, nullptr);
    ASSERT_NE(nullptr, handles[i]);
  }
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(kThreads, handles, TRUE, 60000));
  for (HANDLE handle : handles) CloseHandle(handle);
  CloseKeptLog();
  const std::string text = ReadFileBytes(folder.path() + DayFileDaysAgo(0));
  int pairs = 0, broken = 0;
  bool afterMarker = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      ++broken;
      break;
    }
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    const bool stamped = line.size() > 15 && line[0] == '[' && line[13] == ']' && line[14] == ' ';
    const std::string body = stamped ? line.substr(15) : "";
    if (!afterMarker && body == "senddata") {
      afterMarker = true;
    } else if (afterMarker && body.find(':') != std::string::npos &&
               body.find_first_not_of('x', body.find(':') + 1) == std::string::npos) {
      ++pairs;
      afterMarker = false;
    } else {
      ++broken;
    }
  }
  EXPECT_EQ(0, broken);
  EXPECT_EQ(kThreads * 50, pairs);
}

// The adapters of the machine, as the IP helper lists them.
std::vector<unsigned char> AdapterList() {
  ULONG size = 0;
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return {};
  std::vector<unsigned char> buffer(size);
  if (GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size) != NO_ERROR) return {};
  return buffer;
}

// The hardware addresses of the machine's adapters, as 12 lower-case hexadecimal digits each.
std::set<std::string> AdapterAddresses() {
  std::set<std::string> macs;
  std::vector<unsigned char> list = AdapterList();
  for (auto* info = list.empty() ? nullptr : reinterpret_cast<IP_ADAPTER_INFO*>(list.data()); info; info = info->Next) {
    if (info->AddressLength != 6) continue;
    char text[13];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", info->Address[0], info->Address[1],
                  info->Address[2], info->Address[3], info->Address[4], info->Address[5]);
    macs.insert(text);
  }
  return macs;
}

// The IPv4 addresses of the machine's adapters, in dotted form.
std::set<std::string> AdapterIpv4Addresses() {
  std::set<std::string> addresses;
  std::vector<unsigned char> list = AdapterList();
  for (auto* info = list.empty() ? nullptr : reinterpret_cast<IP_ADAPTER_INFO*>(list.data()); info; info = info->Next) {
    for (const IP_ADDR_STRING* a = &info->IpAddressList; a; a = a->Next) addresses.insert(a->IpAddress.String);
  }
  return addresses;
}

class Identity : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &wsa_)); }
  void TearDown() override { WSACleanup(); }
  WSADATA wsa_{};
};

TEST_F(Identity, GivesTheHostNameAndOneOfItsIpv4Addresses) {
  char hostName[kHostNameSize] = {};
  char ip[kIpTextSize] = {};
  GetLocalIp(hostName, ip);
  char expected[256] = {};
  ASSERT_EQ(0, gethostname(expected, sizeof expected));
  EXPECT_STREQ(expected, hostName);
  ASSERT_TRUE(std::regex_match(ip, std::regex("(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})"))) << ip;

  // Windows resolves its own name to the addresses of its adapters; a resolver may know it by another.
  std::set<std::string> addresses = AdapterIpv4Addresses();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(expected, nullptr, &hints, &found) == 0) {
    for (const addrinfo* a = found; a; a = a->ai_next) {
      char text[INET_ADDRSTRLEN] = {};
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      if (inet_ntop(AF_INET, const_cast<in_addr*>(&v4->sin_addr), text, sizeof text)) addresses.insert(text);
    }
    freeaddrinfo(found);
  }
  EXPECT_EQ(1u, addresses.count(ip)) << ip;
}

TEST_F(Identity, GivesTheMacAsTwelveLowerCaseDigitsOrNothing) {
  char mac[4096] = {};
  GetMacAddress(mac);
  const std::string text = mac;
  if (text.empty()) GTEST_SKIP() << "no NetBIOS adapter here: the MAC stays empty";
  EXPECT_TRUE(std::regex_match(text, std::regex("[0-9a-f]{12}"))) << text;
  EXPECT_EQ(1u, AdapterAddresses().count(text)) << text << " is the address of one of the machine's adapters";
  for (std::size_t i = 13; i < sizeof mac; ++i) ASSERT_EQ('\0', mac[i]) << "nothing written past the text";
}

// Asks the watch as often as the row has room, keeping each answer.
template <int kQuestions>
DWORD WINAPI AskTheWatch(LPVOID row) {
  for (unsigned long long& g : *static_cast<unsigned long long(*)[kQuestions]>(row)) g = CurrentNetworkGeneration();
  return 0;
}

// The route table the network watch compares at every call: readable here, one entry for each IPv4 route the
// older table lists, and the same text while nothing changes; the watch's generation stays the same, asked
// from several threads at once; the kept identity is what the look-ups give, on the first call and on the next.
TEST_F(Identity, KeepsWhatTheLookUpsGiveWhileTheWatchSeesNoChange) {
  const std::string routes = ReadRouteTable();
  ASSERT_GE(routes.size(), sizeof(ULONG));
  EXPECT_EQ(ReadRouteTable(), routes);
  ULONG count = 0;
  std::memcpy(&count, routes.data(), sizeof count);
  ULONG size = 0;
  ASSERT_EQ(GetIpForwardTable(nullptr, &size, FALSE), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<unsigned char> older(size);
  ASSERT_EQ(GetIpForwardTable(reinterpret_cast<MIB_IPFORWARDTABLE*>(older.data()), &size, FALSE),
            static_cast<DWORD>(NO_ERROR));
  EXPECT_EQ(count, reinterpret_cast<const MIB_IPFORWARDTABLE*>(older.data())->dwNumEntries);

  // The watch set up by a thread that ends at once: its request outlives the thread.
  CloseNetworkWatch();
  static unsigned long long first[1];
  HANDLE setUp = CreateThread(nullptr, 0, AskTheWatch<1>, &first, 0, nullptr);
  ASSERT_NE(setUp, nullptr);
  WaitForSingleObject(setUp, INFINITE);
  CloseHandle(setUp);
  const unsigned long long generation = CurrentNetworkGeneration();
  EXPECT_NE(generation, 0u);
  EXPECT_EQ(generation, first[0]) << "the thread that set the watch up has ended";
  static unsigned long long seen[4][25];
  HANDLE threads[4];
  for (int t = 0; t < 4; ++t) {
    threads[t] = CreateThread(nullptr, 0, AskTheWatch<25>, &seen[t], 0, nullptr);
    ASSERT_NE(threads[t], nullptr);
  }
  WaitForMultipleObjects(4, threads, TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  for (const auto& row : seen) {
    for (unsigned long long g : row) EXPECT_EQ(g, generation) << "nothing changed while the threads asked";
  }
  EXPECT_EQ(CurrentNetworkGeneration(), generation) << "nor after they ended";

  char name[kHostNameSize] = {}, ip[kIpTextSize] = {}, mac[64] = {};
  GetLocalIp(name, ip);
  GetMacAddress(mac);
  const std::string fresh = std::string(name) + " " + ip + " " + mac;
  ReleaseTerminalIdentity();
  for (int call = 0; call < 2; ++call) {
    char keptName[kHostNameSize] = {}, keptIp[kIpTextSize] = {}, keptMac[64] = {};
    GetTerminalIdentity(keptName, keptIp, keptMac);
    EXPECT_EQ(std::string(keptName) + " " + keptIp + " " + keptMac, fresh) << "call " << call;
  }
  ReleaseTerminalIdentity();
}

// The process's handle count; where the system does not count them (Wine answers 0), the highest number among
// the handles of 256 new events, divided by the handles' step of 4: Wine gives out the lowest free numbers, so
// that handles left open above the few free ones push it up.
DWORD HandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
  HANDLE events[256];
  ULONG_PTR highest = 0;
  for (HANDLE& event : events) {
    event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    highest = std::max(highest, reinterpret_cast<ULONG_PTR>(event));
  }
  for (HANDLE event : events) CloseHandle(event);
  return static_cast<DWORD>(highest / 4);
}

// The watch set up and released again and again, as at every load and unload of the DLL: its socket and its
// completion port are closed each time, its pending request finished before its memory goes.
TEST_F(Identity, ReleasingTheWatchClosesItsHandles) {
  ReleaseTerminalIdentity();
  CurrentNetworkGeneration();
  CloseNetworkWatch();
  const DWORD before = HandleCount();
  for (int cycle = 0; cycle < 100; ++cycle) {
    char name[kHostNameSize] = {}, ip[kIpTextSize] = {}, mac[64] = {};
    GetTerminalIdentity(name, ip, mac);
    ReleaseTerminalIdentity();
  }
  EXPECT_LE(HandleCount(), before + 4) << "100 cycles";
}

}  // namespace
