// kept_state_test.cpp: what the module keeps from one call to the next: the large blocks (zero-filled
// again whatever was written into them, their touched pages handed back), the iconv descriptors (a
// conversion after a failed one is right, ASCII is converted where the code page gives it other bytes),
// the call's log (each line on disk when it is written, the folder and day file kept open between calls and
// closed at unload) and the terminal's identity (what a fresh look-up gives at every call, in network namespaces the tests make).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/codepage.h"
#include "host/daily_log.h"
#include "host/identity.h"
#include "host/limits.h"
#include "host/platform.h"
#include "module/kept_state.h"
#include "tests/support/child_process.h"
#include "tests/support/day_file.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/process_status_posix.h"
#include "tests/support/test_support.h"

namespace {

bool IsAllZero(const char* block, std::size_t size) {
  static const char zeros[4096] = {};
  for (std::size_t at = 0; at < size; at += sizeof zeros) {
    const std::size_t n = size - at < sizeof zeros ? size - at : sizeof zeros;
    if (std::memcmp(block + at, zeros, n) != 0) return false;
  }
  return true;
}

TEST(KeptBlocks, ComeBackZeroFilledWhateverWasWrittenPastTheirText) {
  // How far each block was written: a short text with bytes after its NUL (as opening leaves digits there),
  // the edges of the head that is cleared by hand and of the pages past it, bytes far into the block, all of it.
  const std::size_t extents[] = {6,      100,          32 * 1024 - 1, 32 * 1024, 32 * 1024 + 1, 36 * 1024,
                                 36 * 1024 + 1, 64 * 1024 + 3, 5 << 20, kTextBlockSize};
  for (int round = 0; round < 3; ++round) {
    for (std::size_t first = 0; first < sizeof extents / sizeof extents[0]; first += 4) {
      std::vector<char*> blocks;
      std::vector<std::size_t> written;
      for (std::size_t i = first; i < first + 4; ++i) {  // one more than a call uses
        char* block = AllocateZeroedBlock(kTextBlockSize);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(IsAllZero(block, kTextBlockSize)) << "round " << round << ", block " << i;
        blocks.push_back(block);
        written.push_back(extents[i % (sizeof extents / sizeof extents[0])]);
      }
      for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::memcpy(blocks[i], "text", 5);
        // The bytes at the extent's end, around it and about its middle.
        for (std::size_t at : {written[i] - 1, written[i] / 2, written[i] - written[i] % 4096}) {
          if (at < written[i]) blocks[i][at] = 'x';
        }
      }
      for (std::size_t i = 0; i < blocks.size(); ++i) FreeZeroedBlock(blocks[i], kTextBlockSize, written[i]);
    }
  }
}

TEST(KeptBlocks, HandTheirTouchedPagesBackToTheSystem) {
  char* warm = AllocateZeroedBlock(kTextBlockSize);
  ASSERT_NE(warm, nullptr);
  FreeZeroedBlock(warm, kTextBlockSize, 0);
  const long before = ProcessStatusValue("VmRSS");
  char* block = AllocateZeroedBlock(kTextBlockSize);
  ASSERT_NE(block, nullptr);
  std::memset(block, 'x', 8 << 20);
  EXPECT_GE(ProcessStatusValue("VmRSS") - before, 7 * 1024);
  FreeZeroedBlock(block, kTextBlockSize, 8 << 20);
  EXPECT_LT(ProcessStatusValue("VmRSS") - before, 4 * 1024) << "an 8 MiB text stays resident after its call";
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

TEST(CallLog, WritesEachLineWhenItIsLoggedAndKeepsTheFolderAndDayFileOpenUntilUnload) {
  TempFolder base;
  const std::string folder = base.path() + "dlllog(Lumora)/";
  const std::string path = folder + TodaysDayFileName();
  CloseKeptLog();
  const int descriptorsBefore = OpenDescriptorCount();
  for (int call = 0; call < 2; ++call) {
    CallLog log(folder);
    log.Write("first");
    EXPECT_NE(ReadFileBytes(path).find("] first\n"), std::string::npos);
    log.Write(std::string(1 << 20, 'a').c_str());
  }
  EXPECT_EQ(ReadFileBytes(path).size(), 2 * (2 * 16 + 5 + (1u << 20))) << "two calls of two whole lines";
  struct stat info{};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore + 2) << "the folder and the day file are kept between calls";
  ReleaseKeptState();
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore) << "the unload leaves the folder or day file open";
}

TEST(CallLog, ReadsTheFolderSettingOncePerCallAndWritesAMarkerWithItsTextAtOnce) {
  TempFolder first, second;
  const std::string firstDay = first.path() + "dlllog(Lumora)/" + TodaysDayFileName();
  const std::string secondDay = second.path() + "dlllog(Lumora)/" + TodaysDayFileName();
  {
    ScopedSetting folder("LUMORA_LOG_DIR", first.path().c_str());
    CallLog log;
    log.Write("senddata", "{}");
    const std::regex pair("(\\[\\d\\d:\\d\\d:\\d\\d:\\d{3}\\] )senddata\n\\1\\{\\}\n");  // one stamp for both lines
    EXPECT_TRUE(std::regex_match(ReadFileBytes(firstDay), pair)) << ReadFileBytes(firstDay);
    ScopedSetting moved("LUMORA_LOG_DIR", second.path().c_str());  // changed during the call
    log.Write("respdata");
    EXPECT_NE(ReadFileBytes(firstDay).find("] respdata\n"), std::string::npos);
  }
  ScopedSetting folder("LUMORA_LOG_DIR", second.path().c_str());
  {
    CallLog log;
    log.Write("next call");
  }
  EXPECT_NE(ReadFileBytes(secondDay).find("] next call\n"), std::string::npos) << "the next call reads it again";
}

TEST(KeptCodePage, IsReadOncePerCallAndAtEveryConversionOutsideCalls) {
  const std::string gbkZhong = "\xd6\xd0", utf8Zhong = "\xe4\xb8\xad";  // 中
  ScopedSetting page("LUMORA_CODEPAGE", "GBK");
  {
    const CallCodePage call(HostCodePage::kAnsi);
    EXPECT_EQ(call.ToUtf8(gbkZhong), utf8Zhong);
    ScopedSetting changed("LUMORA_CODEPAGE", "UTF-8");  // changed during the call
    EXPECT_EQ(call.ToUtf8(gbkZhong), utf8Zhong);
    EXPECT_EQ(call.Name(), "GBK");
    EXPECT_EQ(CallCodePage(HostCodePage::kAnsi).Name(), "UTF-8") << "a call that starts now reads it anew";
    EXPECT_EQ(CallCodePage(HostCodePage::kUtf8).Name(), "UTF-8");
  }
  ScopedSetting changed("LUMORA_CODEPAGE", "UTF-8");
  EXPECT_EQ(AnsiToUtf8(gbkZhong), "??");
  EXPECT_EQ(AnsiCodePageName(), "UTF-8");
}

// The three blocks a call hands back, taken from the kept ones as the next call would take them; each is
// handed back untouched again.
class KeptBlocksAfterCalls : public CallTest {
 protected:
  std::vector<char*> TakeKeptBlocks() {
    std::vector<char*> blocks;
    for (int i = 0; i < 3; ++i) blocks.push_back(AllocateZeroedBlock(kTextBlockSize));
    return blocks;
  }
  static void HandBack(const std::vector<char*>& blocks) {
    for (char* block : blocks) FreeZeroedBlock(block, kTextBlockSize, 0);
  }
};

TEST_F(KeptBlocksAfterCalls, HoldNoByteOfTheCallBeforeWhateverItsEnd) {
  ASSERT_EQ(Call("{\"data\":{\"QrMode\":1}}"), "0000");
  const std::vector<char*> kept = TakeKeptBlocks();
  HandBack(kept);
  struct Case {
    const char* name;
    FakeGateway::Handler answer;
    const char* code;
  };
  const std::string sealed = Seal(std::string(5000, 'd'));
  const std::vector<Case> cases = {
      // Opening leaves the second half of the sealed text's copy past the opened text's NUL.
      {"success", [&](const std::string&, httplib::Response& r) {
         r.set_content("{\"code\":0,\"encData\":\"" + sealed + "\"}", "application/json");
       }, "0000"},
      {"an answer with a NUL and bytes after it", [&](const std::string&, httplib::Response& r) {
         r.set_content("{\"code\":0,\"encData\":\"" + sealed + "\"}" + std::string(1, '\0') + std::string(70000, 'z'),
                       "application/json");
       }, "0000"},
      {"a refusal", [](const std::string&, httplib::Response& r) {
         r.set_content("{\"code\":7,\"message\":\"" + std::string(40000, 'm') + "\"}", "application/json");
       }, "-5"},
      {"a malformed answer", [](const std::string&, httplib::Response& r) {
         r.set_content(std::string(50000, 'x'), "application/json");
       }, "-4"},
      {"an answer too large, received in part", [](const std::string&, httplib::Response& r) {
         r.set_content(std::string(kTextBlockSize + 10, 'x'), "application/json");
       }, "-3"},
      {"data that does not open", [&](const std::string&, httplib::Response& r) {
         r.set_content("{\"code\":0,\"encData\":\"" + std::string(sealed.size(), '0') + "\"}", "application/json");
       }, "-4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway_.Answer(c.answer);
    EXPECT_EQ(Call("{\"data\":{\"QrMode\":1,\"memo\":\"" + std::string(3000, 'r') + "\"}}"), c.code);
    const std::vector<char*> blocks = TakeKeptBlocks();
    EXPECT_TRUE(std::is_permutation(blocks.begin(), blocks.end(), kept.begin())) << "the call's own blocks";
    for (char* block : blocks) {
      ASSERT_NE(block, nullptr);
      EXPECT_TRUE(IsAllZero(block, kTextBlockSize));
    }
    HandBack(blocks);
  }
}

// ---- the terminal's identity ----------------------------------------------------------------

bool CanUseNamespaces() { return std::system("unshare -n true >/dev/null 2>&1") == 0; }

// "IP MAC" as the module finds them (kept between calls) and as a fresh look-up finds them.
std::string KeptIdentity() {
  char name[kHostNameSize] = {}, ip[kIpTextSize] = {}, mac[64] = {};
  GetTerminalIdentity(name, ip, mac);
  return std::string(ip) + " " + mac;
}

std::string FreshIdentity() {
  char name[kHostNameSize] = {}, ip[kIpTextSize] = {}, mac[64] = {};
  GetLocalIp(name, ip);
  GetMacAddress(mac);
  return std::string(ip) + " " + mac;
}

// Whether the interface reports a carrier (IFF_RUNNING), as the look-up sees it.
bool HasCarrier(const char* interfaceName) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", interfaceName);
  const bool running = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_RUNNING);
  if (fd >= 0) close(fd);
  return running;
}

// A veth end takes or loses its carrier shortly after it or its peer goes up or down (the kernel's link
// watch runs later). Waits up to 3 s for each interface of `carriers` ("d0 -va": d0 with a carrier, va
// without one), so that no change is still under way when the identity is read.
bool WaitForCarriers(const std::string& carriers) {
  std::istringstream names(carriers);
  for (std::string name; names >> name;) {
    const bool wanted = name[0] != '-';
    if (!wanted) name.erase(0, 1);
    int tries = 0;
    while (HasCarrier(name.c_str()) != wanted) {
      if (++tries > 600) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return true;
}

// One change of the network between two calls and the identity the very next call must give.
struct NetworkStep {
  const char* what;
  const char* command;
  const char* carriers;  // the carriers the change turns on or off (WaitForCarriers)
  const char* identity;  // "IP MAC"
};

// Runs the steps in a child inside a network namespace of its own; one line per step, "what: kept | fresh".
// Gives "skip" where namespaces cannot be made.
std::string RunNetworkSteps(const char* setup, const std::vector<NetworkStep>& steps) {
  return RunInChild([&] {
    if (unshare(CLONE_NEWNET) != 0 || std::system(setup) != 0) return std::string("skip");
    std::string lines;
    for (const NetworkStep& step : steps) {
      if (std::system(step.command) != 0) return lines + step.what + ": the command failed\n";
      if (!WaitForCarriers(step.carriers)) return lines + step.what + ": the carriers did not change\n";
      lines += std::string(step.what) + ": " + KeptIdentity() + " | " + FreshIdentity() + "\n";
    }
    return lines;
  });
}

void ExpectIdentities(const std::string& found, const std::vector<NetworkStep>& steps) {
  std::string expected;
  for (const NetworkStep& step : steps) {
    expected += std::string(step.what) + ": " + step.identity + " | " + step.identity + "\n";
  }
  EXPECT_EQ(found, expected);
}

// An interface NAME with the MAC and the address, up, and its veth peer pNAME up (so that NAME has a
// carrier). The peer takes the lower index: NAME comes before pNAME in the interface list.
#define LUMORA_VETH(NAME, MAC, ADDRESS)                                                                 \
  "ip link add p" NAME " type veth peer name " NAME " address " MAC " && ip addr add " ADDRESS " dev " \
  NAME " && ip link set " NAME " up && ip link set p" NAME " up"

// 600 addresses added at once: more messages than the watch reads per call, and more than its socket holds.
#define LUMORA_ADDRESS_BURST \
  "for i in $(seq 1 600); do echo \"addr add 10.250.$((i / 250)).$((i % 250 + 1))/32 dev d1\"; done | ip -batch - && "

TEST(KeptIdentity, IsWhatAFreshLookUpGivesOnTheCallRightAfterEachChange) {
  if (!CanUseNamespaces()) GTEST_SKIP() << "no network namespaces here";
  const char* setup = LUMORA_VETH("d0", "02:00:00:00:00:01", "10.1.0.1/24") " && "
                      LUMORA_VETH("d1", "02:00:00:00:00:02", "10.2.0.1/24") " && ip link set lo up";
  const std::vector<NetworkStep> steps = {
      {"as set up", "true", "d0 d1", "10.1.0.1 020000000001"},
      {"unchanged", "true", "", "10.1.0.1 020000000001"},
      {"another address", "ip addr del 10.1.0.1/24 dev d0 && ip addr add 10.1.0.9/24 dev d0", "",
       "10.1.0.9 020000000001"},
      {"another MAC", "ip link set d0 address 02:00:00:00:00:0a", "", "10.1.0.9 02000000000a"},
      {"the link down", "ip link set d0 down", "-d0", "10.2.0.1 020000000002"},
      {"the link up", "ip link set d0 up", "d0", "10.1.0.9 02000000000a"},
      {"a burst of changes, then another address",
       LUMORA_ADDRESS_BURST "ip addr del 10.1.0.9/24 dev d0 && ip addr add 10.1.0.8/24 dev d0", "",
       "10.1.0.8 02000000000a"},
      {"after the burst, another MAC", "ip link set d0 address 02:00:00:00:00:0b", "", "10.1.0.8 02000000000b"},
      {"the interface removed", "ip link del d0", "", "10.2.0.1 020000000002"},
      {"no interface left", "ip link del d1", "", " "},
      {"a new interface", LUMORA_VETH("d2", "02:00:00:00:00:03", "10.3.0.1/24"), "d2", "10.3.0.1 020000000003"},
  };
  const std::string found = RunNetworkSteps(setup, steps);
  ASSERT_NE(found, "skip");
  ExpectIdentities(found, steps);
}

// va has its address but no carrier while its peer vb is down; d0 comes after it and has one.
TEST(KeptIdentity, PassesOverAnInterfaceWithoutCarrierWhileAnotherHasOne) {
  if (!CanUseNamespaces()) GTEST_SKIP() << "no network namespaces here";
  const char* setup =
      "ip link add vb type veth peer name va address 02:00:00:00:0a:01 && ip addr add 10.9.0.1/24 dev va && "
      "ip link set va up && " LUMORA_VETH("d0", "02:00:00:00:00:01", "10.1.0.1/24");
  const std::vector<NetworkStep> steps = {
      {"the first interface without carrier", "true", "d0 -va", "10.1.0.1 020000000001"},
      {"its carrier on", "ip link set vb up", "va", "10.9.0.1 020000000a01"},
      {"its carrier off again", "ip link set vb down", "-va", "10.1.0.1 020000000001"},
      {"the other interface down", "ip link set d0 down", "-d0", "10.9.0.1 020000000a01"},
  };
  const std::string found = RunNetworkSteps(setup, steps);
  ASSERT_NE(found, "skip");
  ExpectIdentities(found, steps);
}

// A forked child reads the network for itself and leaves its parent's watch alone; a call from a thread in
// another network namespace, or after the process moved into one, sees that namespace's network; releasing the identity closes the watch's socket.
TEST(KeptIdentity, IsLookedUpAfreshAfterAForkAndInAnotherNamespaceAndReleasesItsSocket) {
  if (!CanUseNamespaces()) GTEST_SKIP() << "no network namespaces here";
  const std::string found = RunInChild([] {
    if (unshare(CLONE_NEWNET) != 0 || std::system(LUMORA_VETH("d0", "02:00:00:00:00:01", "10.1.0.1/24")) != 0) {
      return std::string("skip");
    }
    const int descriptors = OpenDescriptorCount();
    std::string lines = "parent: " + KeptIdentity() + "\n";
    // The child changes the address after the parent's call, then calls itself before it ends.
    lines += "child: " + RunInChild([] {
      if (std::system("ip addr del 10.1.0.1/24 dev d0 && ip addr add 10.1.0.7/24 dev d0") != 0) return std::string("?");
      return KeptIdentity();
    }) + "\n";
    lines += "parent after the child: " + KeptIdentity() + "\n";
    std::thread([&lines] {  // a thread in a namespace of its own, then the process's thread again
      if (unshare(CLONE_NEWNET) != 0 || std::system(LUMORA_VETH("d6", "02:00:00:00:00:06", "10.6.0.1/24")) != 0) {
        lines += "no namespace for the thread\n";
        return;
      }
      lines += "a thread in another namespace: " + KeptIdentity() + "\n";
    }).join();
    lines += "the process's thread again: " + KeptIdentity() + "\n";
    if (unshare(CLONE_NEWNET) != 0 || std::system(LUMORA_VETH("d5", "02:00:00:00:00:05", "10.5.0.1/24")) != 0) {
      return lines + "no second namespace\n";
    }
    lines += "another namespace: " + KeptIdentity() + "\n";
    lines += "descriptors kept: " + std::to_string(OpenDescriptorCount() - descriptors) + "\n";
    ReleaseTerminalIdentity();
    lines += "descriptors after the release: " + std::to_string(OpenDescriptorCount() - descriptors) + "\n";
    lines += "after the release: " + KeptIdentity() + "\n";
    ReleaseTerminalIdentity();
    return lines;
  });
  ASSERT_NE(found, "skip");
  EXPECT_EQ(found,
            "parent: 10.1.0.1 020000000001\n"
            "child: 10.1.0.7 020000000001\n"
            "parent after the child: 10.1.0.7 020000000001\n"
            "a thread in another namespace: 10.6.0.1 020000000006\n"
            "the process's thread again: 10.1.0.7 020000000001\n"
            "another namespace: 10.5.0.1 020000000005\n"
            "descriptors kept: 1\n"
            "descriptors after the release: 0\n"
            "after the release: 10.5.0.1 020000000005\n");
}

// A host that closes descriptors it does not know and opens its own under the same number keeps what
// arrives there: the watch reads only its own socket and closes nothing of the host's.
TEST(KeptIdentity, LeavesADescriptorNumberTheHostReusedToTheHost) {
  if (!CanUseNamespaces()) GTEST_SKIP() << "no network namespaces here";
  const std::string found = RunInChild([] {
    if (unshare(CLONE_NEWNET) != 0 || std::system(LUMORA_VETH("d0", "02:00:00:00:00:01", "10.1.0.1/24")) != 0) {
      return std::string("skip");
    }
    const int lowestFree = dup(0);
    close(lowestFree);
    std::string lines = "first call: " + KeptIdentity() + "\n";
    close(lowestFree);  // the watch's socket, as a host closing every descriptor it did not open would
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0 || pair[0] != lowestFree) return lines + "?\n";
    (void)!write(pair[1], "host data", 9);
    lines += "second call: " + KeptIdentity() + "\n";
    char kept[16] = {};
    const ssize_t length = recv(pair[0], kept, sizeof kept, MSG_DONTWAIT);
    lines += "the host's descriptor holds: " + std::string(kept, length > 0 ? static_cast<std::size_t>(length) : 0);
    lines += "\n";
    ReleaseTerminalIdentity();
    lines += std::string("open after the release: ") + (fcntl(pair[0], F_GETFD) >= 0 ? "yes" : "no") + "\n";
    return lines;
  });
  ASSERT_NE(found, "skip");
  EXPECT_EQ(found,
            "first call: 10.1.0.1 020000000001\n"
            "second call: 10.1.0.1 020000000001\n"
            "the host's descriptor holds: host data\n"
            "open after the release: yes\n");
}

}  // namespace
