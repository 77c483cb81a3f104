// identity_lookups_seam.cpp: the Windows identity's look-ups answered from the test's FakeNetwork (in place of
// host/identity_lookups_win.cpp, which the linker then leaves out).
#include "tests/unit_win/identity_lookups_seam.h"

#include <cstring>

#include "host/identity.h"
#include "host/identity_lookups_win.h"

// Answers each look-up from one static record that a test rewrites between calls. Where an empty
// string stands for failure, the look-up returns false and leaves the caller's buffer as it was.
// Resolutions and MAC reads are counted before that check, so failed attempts count too.
FakeNetwork& TheFakeNetwork() {
  static FakeNetwork network;
  return network;
}

std::string ReadRouteTable() {
  ++TheFakeNetwork().tableReads;
  return TheFakeNetwork().routes;
}

// A notice remembers how many address changes had been made when it was opened.
struct AddressListNotice {
  int changesSeen;
};

AddressListNotice* OpenAddressListNotice() {
  FakeNetwork& network = TheFakeNetwork();
  if (!network.noticeOpens) return nullptr;
  ++network.noticesOpened;
  ++network.noticesOpen;
  return new AddressListNotice{network.addressChanges};
}

bool AddressListNoticeQuiet(AddressListNotice* notice) {
  return notice->changesSeen == TheFakeNetwork().addressChanges;
}

void CloseAddressListNotice(AddressListNotice* notice) {
  if (!notice) return;
  --TheFakeNetwork().noticesOpen;
  delete notice;
}

bool StartSockets() {
  if (!TheFakeNetwork().socketsStart) return false;
  ++TheFakeNetwork().socketsOpen;
  return true;
}

// StartSockets counts successful starts only, so a stop after a failed start would take the count
// to -1.
void StopSockets() { --TheFakeNetwork().socketsOpen; }

bool ReadHostName(char* name) {
  const std::string& hostName = TheFakeNetwork().hostName;
  if (hostName.empty()) return false;
  // The extra byte carries the terminator.
  std::memcpy(name, hostName.c_str(), hostName.size() + 1);
  return true;
}

bool ResolveFirstAddress(const char*, char* ipText) {
  ++TheFakeNetwork().resolutions;
  const std::string& address = TheFakeNetwork().address;
  if (address.empty()) return false;
  std::memcpy(ipText, address.c_str(), address.size() + 1);
  return true;
}

bool ReadAdapterMac(char* macText) {
  ++TheFakeNetwork().macReads;
  const std::string& mac = TheFakeNetwork().mac;
  if (mac.empty()) return false;
  std::memcpy(macText, mac.c_str(), mac.size() + 1);
  return true;
}
