// kept_identity_win_test.cpp: the Windows identity kept between calls, against a network the test makes up
// (tests/unit_win/identity_lookups_seam.cpp): the costly look-ups run on the first call and again on the
// call right after the adapter list or the host name changed, a failed look-up is tried again, and what
// is kept is always what a fresh look-up gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/identity.h"
#include "tests/unit_win/identity_lookups_seam.h"

namespace {

// "NAME IP MAC" as the module finds them.
std::string KeptIdentity() {
  // Zeroed buffers make a part that is left unwritten read as empty text, so a missing address
  // shows as two spaces in a row.
  char name[kHostNameSize] = {}, ip[kIpTextSize] = {}, mac[64] = {};
  GetTerminalIdentity(name, ip, mac);
  return std::string(name) + " " + ip + " " + mac;
}

// Joins the direct look-ups in the same form as KeptIdentity, so both can be compared with one
// expected string.
std::string FreshIdentity() {
  char name[kHostNameSize] = {}, ip[kIpTextSize] = {}, mac[64] = {};
  GetLocalIp(name, ip);
  GetMacAddress(mac);
  return std::string(name) + " " + ip + " " + mac;
}

// Each change applies to the network as the earlier steps left it, so the order of the steps
// matters and a step sets only what differs.
struct Step {
  const char* what;
  std::function<void(FakeNetwork&)> change;
  const char* identity;
  int resolutions;  // the name's resolutions and the NetBIOS look-ups the call ran
  int macReads;
};

TEST(KeptIdentityWin, LooksUpAgainOnlyAfterTheAdapterListOrTheHostNameChanged) {
  // Drops whatever an earlier test in this process left kept; otherwise the first step could not
  // count on one resolution and one MAC read.
  ReleaseTerminalIdentity();
  TheFakeNetwork() = FakeNetwork{};
  const Step steps[] = {
      {"the first call", [](FakeNetwork&) {}, "terminal-1 192.0.2.7 00e04c6812ab", 1, 1},
      {"nothing changed", [](FakeNetwork&) {}, "terminal-1 192.0.2.7 00e04c6812ab", 0, 0},
      {"still nothing", [](FakeNetwork&) {}, "terminal-1 192.0.2.7 00e04c6812ab", 0, 0},
      {"another address",
       [](FakeNetwork& n) {
         // The list text changes along with the address because the list is what prompts a new
         // look-up.
         n.adapters = "adapter 1, 192.0.2.8";
         n.address = "192.0.2.8";
       },
       "terminal-1 192.0.2.8 00e04c6812ab", 1, 1},
      {"another adapter",
       [](FakeNetwork& n) {
         n.adapters = "adapter 2";
         // Only the MAC differs, yet the step expects a resolution as well: a changed list renews
         // both parts.
         n.mac = "00e04c6812ac";
       },
       "terminal-1 192.0.2.8 00e04c6812ac", 1, 1},
      {"another host name",
       [](FakeNetwork& n) {
         // The list stays "adapter 2", so the new name costs one resolution and no MAC read.
         n.hostName = "terminal-2";
         n.address = "192.0.2.9";
       },
       "terminal-2 192.0.2.9 00e04c6812ac", 1, 0},
      {"the list cannot be read", [](FakeNetwork& n) { n.adapters = ""; }, "terminal-2 192.0.2.9 00e04c6812ac", 1,
       1},
      {"nor now: nothing is kept", [](FakeNetwork&) {}, "terminal-2 192.0.2.9 00e04c6812ac", 1, 1},
      {"the list again", [](FakeNetwork& n) { n.adapters = "adapter 2"; }, "terminal-2 192.0.2.9 00e04c6812ac", 1, 1},
      {"kept again", [](FakeNetwork&) {}, "terminal-2 192.0.2.9 00e04c6812ac", 0, 0},
      {"the name stops resolving",
       [](FakeNetwork& n) {
         n.adapters = "adapter 2, no address";
         // The empty address makes the resolution fail while the MAC is found, so the next step
         // expects 1 resolution and 0 MAC reads.
         n.address = "";
       },
       "terminal-2  00e04c6812ac", 1, 1},
      {"a failed resolution is tried again", [](FakeNetwork&) {}, "terminal-2  00e04c6812ac", 1, 0},
      {"NetBIOS fails",
       [](FakeNetwork& n) {
         n.adapters = "adapter 3";
         n.address = "192.0.2.10";
         // The reverse case: the address resolves and the MAC fails, so the next step repeats only
         // the MAC read.
         n.mac = "";
       },
       "terminal-2 192.0.2.10 ", 1, 1},
      {"a failed NetBIOS look-up is tried again", [](FakeNetwork& n) { n.mac = "00e04c6812ad"; },
       "terminal-2 192.0.2.10 00e04c6812ad", 0, 1},
      {"Windows Sockets do not start", [](FakeNetwork& n) { n.socketsStart = false; }, "  00e04c6812ad", 0, 0},
      {"they start again: the address still stands", [](FakeNetwork& n) { n.socketsStart = true; },
       "terminal-2 192.0.2.10 00e04c6812ad", 0, 0},
      {"the host name cannot be read", [](FakeNetwork& n) { n.hostName = ""; }, "  00e04c6812ad", 0, 0},
      {"it can again", [](FakeNetwork& n) { n.hostName = "terminal-2"; }, "terminal-2 192.0.2.10 00e04c6812ad", 0, 0},
      {"released, as at unload", [](FakeNetwork&) { ReleaseTerminalIdentity(); },
       "terminal-2 192.0.2.10 00e04c6812ad", 1, 1},
  };
  for (const Step& step : steps) {
    FakeNetwork& network = TheFakeNetwork();
    step.change(network);
    // The counters are running totals, so each step compares differences. They are taken after the
    // change and just before the kept call, which leaves out the previous step's fresh look-ups.
    const int resolutions = network.resolutions, macReads = network.macReads, listReads = network.listReads;
    EXPECT_EQ(KeptIdentity(), step.identity) << step.what;
    EXPECT_EQ(network.resolutions - resolutions, step.resolutions) << step.what;
    EXPECT_EQ(network.macReads - macReads, step.macReads) << step.what;
    EXPECT_EQ(network.listReads - listReads, 1) << step.what << ": the list is read at every call";
    // Comes after the count checks, since the fresh look-ups can move the same counters.
    EXPECT_EQ(FreshIdentity(), step.identity) << step.what << ": what a fresh look-up gives";
    // Checked last so that it covers both the kept and the fresh call; a stop too many would show
    // as a negative count.
    EXPECT_EQ(network.socketsOpen, 0) << step.what << ": every start of Windows Sockets is ended";
  }
  // Leaves no identity from the made-up network for a later test.
  ReleaseTerminalIdentity();
}

}  // namespace
