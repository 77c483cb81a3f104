// identity_posix.h: the choice of the interface whose addresses name the terminal on POSIX, as a
// function of getifaddrs' list (so that it can be tried on lists made up for the purpose).
#pragma once

#include <ifaddrs.h>

#include <string>

struct InterfaceIdentity {
  std::string ipAddress;   // dotted IPv4 address, "" when no interface qualifies
  std::string macAddress;  // 12 lower-case hexadecimal digits, "" when the interface has no 6-byte address
};

// The first interface of the list that is up, is not loopback and has an IPv4 address, passing over one
// without a carrier (IFF_RUNNING unset) while another qualifies: that address and the same interface's
// hardware address. No name is resolved.
InterfaceIdentity ChooseTerminalInterface(const ifaddrs* list);
