// identity_lookups_seam.h: a network made up by the test, behind the Windows identity's look-ups
// (identity_lookups_seam.cpp links in place of host/identity_lookups_win.cpp), with a count of each look-up.
#pragma once

#include <string>

struct FakeNetwork {
  std::string routes = "10.0.0.0/24 on 1";  // the route table's text; "" when it cannot be read
  bool noticeOpens = true;  // whether the address list's notice can be set up
  int addressChanges = 0;   // IPv4 addresses added or removed so far: a notice made before the last one completed
  bool socketsStart = true;
  std::string hostName = "terminal-1";  // "" when it cannot be read
  std::string address = "192.0.2.7";    // what the host name resolves to; "" when it does not resolve
  std::string mac = "00e04c6812ab";     // the first LANA's adapter address; "" when NetBIOS fails

  int tableReads = 0;
  int noticesOpened = 0;
  int noticesOpen = 0;  // opened less closed
  int resolutions = 0;
  int macReads = 0;
  int socketsOpen = 0;  // StartSockets that succeeded less StopSockets
};

// The network the look-ups answer from, as the test sets it.
FakeNetwork& TheFakeNetwork();
