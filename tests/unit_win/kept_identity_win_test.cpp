// kept_identity_win_test.cpp: the Windows identity kept between calls, against a network the test makes up
// (tests/unit_win/identity_lookups_seam.cpp): the costly look-ups run on the first call and again on the
// call right after the network watch saw a change (an address notice, another route table) or the host
// name changed, a failed look-up is tried again, and what is kept is always what a fresh look-up gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/identity.h"
#include "tests/support/identity_texts.h"
#include "host/network_watch_win.h"
#include "tests/unit_win/identity_lookups_seam.h"

namespace {

// Each change applies to the network as the earlier steps left it, so the order of the steps
// matters and a step sets only what differs.
struct Step {
  const char* what;
  std::function<void(FakeNetwork&)> change;
  const char* identity;
  int resolutions;  // the name's resolutions and the NetBIOS look-ups the call ran
  int macReads;
};

TEST(KeptIdentityWin, LooksUpAgainOnlyAfterTheWatchSawAChangeOrTheHostNameChanged) {
  ReleaseTerminalIdentity();
  TheFakeNetwork() = FakeNetwork{};
  const Step steps[] = {
      {"the first call", [](FakeNetwork&) {}, "terminal-1 192.0.2.7 00e04c6812ab", 1, 1},
      {"nothing changed", [](FakeNetwork&) {}, "terminal-1 192.0.2.7 00e04c6812ab", 0, 0},
      {"still nothing", [](FakeNetwork&) {}, "terminal-1 192.0.2.7 00e04c6812ab", 0, 0},
      {"another address: the notice completes",
       [](FakeNetwork& n) {
         ++n.addressChanges;
         n.address = "192.0.2.8";
       },
       "terminal-1 192.0.2.8 00e04c6812ab", 1, 1},
      {"the notice made afresh stays quiet", [](FakeNetwork&) {}, "terminal-1 192.0.2.8 00e04c6812ab", 0, 0},
      {"the link goes down, its address still assigned: only its routes show it",
       [](FakeNetwork& n) {
         n.routes = "none";
         n.address = "127.0.0.1";
       },
       "terminal-1 127.0.0.1 00e04c6812ab", 1, 1},
      {"and up again",
       [](FakeNetwork& n) {
         n.routes = "10.0.0.0/24 on 1";
         n.address = "192.0.2.8";
       },
       "terminal-1 192.0.2.8 00e04c6812ab", 1, 1},
      {"another adapter takes the gateway",
       [](FakeNetwork& n) {
         n.routes = "10.0.0.0/24 on 1, default via 10.0.1.1 on 2";
         n.mac = "00e04c6812ac";
       },
       "terminal-1 192.0.2.8 00e04c6812ac", 1, 1},
      {"an address and a table change at once",
       [](FakeNetwork& n) {
         ++n.addressChanges;
         n.routes = "10.0.0.0/24 on 1, 10.0.2.0/24 on 3";
         n.address = "192.0.2.11";
       },
       "terminal-1 192.0.2.11 00e04c6812ac", 1, 1},
      {"another host name",
       [](FakeNetwork& n) {
         n.hostName = "terminal-2";
         n.address = "192.0.2.9";
       },
       "terminal-2 192.0.2.9 00e04c6812ac", 1, 0},
      {"the table cannot be read", [](FakeNetwork& n) { n.routes = ""; }, "terminal-2 192.0.2.9 00e04c6812ac", 1,
       1},
      {"nor now: nothing is kept", [](FakeNetwork&) {}, "terminal-2 192.0.2.9 00e04c6812ac", 1, 1},
      {"the table again", [](FakeNetwork& n) { n.routes = "10.0.0.0/24 on 1"; }, "terminal-2 192.0.2.9 00e04c6812ac",
       1, 1},
      {"kept again", [](FakeNetwork&) {}, "terminal-2 192.0.2.9 00e04c6812ac", 0, 0},
      {"the notice cannot be set up after a change",
       [](FakeNetwork& n) {
         ++n.addressChanges;
         n.noticeOpens = false;
       },
       "terminal-2 192.0.2.9 00e04c6812ac", 1, 1},
      {"without a notice nothing is kept", [](FakeNetwork&) {}, "terminal-2 192.0.2.9 00e04c6812ac", 1, 1},
      {"the notice again", [](FakeNetwork& n) { n.noticeOpens = true; }, "terminal-2 192.0.2.9 00e04c6812ac", 1, 1},
      {"kept once more", [](FakeNetwork&) {}, "terminal-2 192.0.2.9 00e04c6812ac", 0, 0},
      {"the name stops resolving",
       [](FakeNetwork& n) {
         ++n.addressChanges;
         n.address = "";
       },
       "terminal-2  00e04c6812ac", 1, 1},
      {"a failed resolution is tried again", [](FakeNetwork&) {}, "terminal-2  00e04c6812ac", 1, 0},
      {"NetBIOS fails",
       [](FakeNetwork& n) {
         n.routes = "10.0.2.0/24 on 3";
         n.address = "192.0.2.10";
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
    const int resolutions = network.resolutions, macReads = network.macReads, tableReads = network.tableReads;
    EXPECT_EQ(KeptIdentity(), step.identity) << step.what;
    EXPECT_EQ(network.resolutions - resolutions, step.resolutions) << step.what;
    EXPECT_EQ(network.macReads - macReads, step.macReads) << step.what;
    EXPECT_EQ(network.tableReads - tableReads, 1) << step.what << ": the table is read at every call";
    EXPECT_EQ(network.noticesOpen, network.noticeOpens ? 1 : 0) << step.what << ": one notice pending";
    EXPECT_EQ(FreshIdentity(), step.identity) << step.what << ": what a fresh look-up gives";
    EXPECT_EQ(network.socketsOpen, 0) << step.what << ": every start of Windows Sockets is ended";
  }
  ReleaseTerminalIdentity();
  EXPECT_EQ(TheFakeNetwork().noticesOpen, 0) << "the release closes the notice";
}

// The watch's generation: the same while nothing changes, a new one after each kind of change and at every
// question while it cannot tell, and never 0 (the kept identity's "nothing kept").
TEST(KeptIdentityWin, TheWatchGivesANewGenerationForEveryChangeItSees) {
  CloseNetworkWatch();
  TheFakeNetwork() = FakeNetwork{};
  struct Question {
    const char* what;
    std::function<void(FakeNetwork&)> change;
    bool same;  // the same generation as the question before
  };
  const Question questions[] = {
      {"quiet", [](FakeNetwork&) {}, true},
      {"an address", [](FakeNetwork& n) { ++n.addressChanges; }, false},
      {"quiet after it", [](FakeNetwork&) {}, true},
      {"two addresses between questions", [](FakeNetwork& n) { n.addressChanges += 2; }, false},
      {"quiet again", [](FakeNetwork&) {}, true},
      {"another table", [](FakeNetwork& n) { n.routes = "none"; }, false},
      {"the same table", [](FakeNetwork&) {}, true},
      {"no table", [](FakeNetwork& n) { n.routes = ""; }, false},
      {"still none", [](FakeNetwork&) {}, false},
      {"the table back", [](FakeNetwork& n) { n.routes = "none"; }, false},
      {"and kept", [](FakeNetwork&) {}, true},
      {"no notice",
       [](FakeNetwork& n) {
         n.noticeOpens = false;
         ++n.addressChanges;
       },
       false},
      {"still none", [](FakeNetwork&) {}, false},
      {"a notice again", [](FakeNetwork& n) { n.noticeOpens = true; }, false},
      {"and kept", [](FakeNetwork&) {}, true},
      {"closed, as at unload", [](FakeNetwork&) { CloseNetworkWatch(); }, false},
      {"and kept after it", [](FakeNetwork&) {}, true},
  };
  unsigned long long last = CurrentNetworkGeneration();
  for (const Question& question : questions) {
    question.change(TheFakeNetwork());
    const unsigned long long now = CurrentNetworkGeneration();
    EXPECT_NE(now, 0u) << question.what;
    EXPECT_EQ(now == last, question.same) << question.what;
    last = now;
  }
  CloseNetworkWatch();
  EXPECT_EQ(TheFakeNetwork().noticesOpen, 0);
}

}  // namespace
