// identity_lookups_win.h: the Windows look-ups behind the terminal identity, one function each, so that the
// kept identity (identity_win.cpp) can be tried against a network a test makes up: test programs link their
// own forms of these functions in place of identity_lookups_win.cpp.
#pragma once

#include <string>

// The machine's IPv4 routes as the IP helper lists them (GetIpForwardTable2): for each, its interface, its
// destination and prefix length, its gateway, metric and origin, as one text; the same text for the same
// routes in the same order. "" when they cannot be listed. A link taken down takes its routes with it, one
// brought up brings them back, and a gateway is a route: what Windows Sockets gives for the machine's own name
// under Wine is made from the adapters' addresses and these routes.
std::string ReadRouteTable();

// Windows Sockets' notice of a change in the machine's IPv4 address list: a socket of its own, with an
// overlapped SIO_ADDRESS_LIST_CHANGE request pending, which completes when an address is added or removed.
struct AddressListNotice;

// Starts Windows Sockets for the notice and makes the request; nullptr when a step fails.
AddressListNotice* OpenAddressListNotice();

// True while the request is still pending: the address list has not changed since it was made. Never blocks.
bool AddressListNoticeQuiet(AddressListNotice* notice);

// Cancels the request, waits (boundedly) until the system has finished with it, and ends the notice's start of
// Windows Sockets. Null is accepted.
void CloseAddressListNotice(AddressListNotice* notice);

// Windows Sockets, version 2.2, for the calls below; StopSockets ends what a successful StartSockets began.
bool StartSockets();
void StopSockets();

// The host name into `name` (kHostNameSize bytes, NUL-terminated); false when it cannot be read.
bool ReadHostName(char* name);

// The first address the host name resolves to, dotted, into `ipText` (kIpTextSize bytes); false when the
// name does not resolve.
bool ResolveFirstAddress(const char* name, char* ipText);

// The first LANA's adapter address as 12 lower-case hexadecimal digits into `macText` (13 bytes), through
// NetBIOS (NCBENUM, NCBRESET, NCBASTAT); false, with `macText` untouched, when a step fails.
bool ReadAdapterMac(char* macText);
