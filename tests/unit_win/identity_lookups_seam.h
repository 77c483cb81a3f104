// identity_lookups_seam.h: a network made up by the test, behind the Windows identity's look-ups
// (identity_lookups_seam.cpp links in place of host/identity_lookups_win.cpp), with a count of each look-up.
#pragma once

#include <string>

struct FakeNetwork {
  std::string adapters = "adapter 1";  // the adapter list's text; "" when it cannot be read
  bool socketsStart = true;
  std::string hostName = "terminal-1";  // "" when it cannot be read
  std::string address = "192.0.2.7";    // what the host name resolves to; "" when it does not resolve
  std::string mac = "00e04c6812ab";     // the first LANA's adapter address; "" when NetBIOS fails

  int listReads = 0;
  int resolutions = 0;
  int macReads = 0;
  int socketsOpen = 0;  // StartSockets that succeeded less StopSockets
};

// The network the look-ups answer from, as the test sets it.
FakeNetwork& TheFakeNetwork();
