// identity_lookups_win.h: the Windows look-ups behind the terminal identity, one function each, so that the
// kept identity (identity_win.cpp) can be tried against a network a test makes up: test programs link their
// own forms of these functions in place of identity_lookups_win.cpp.
#pragma once

#include <string>
#include <vector>

// The machine's interfaces as the IP helper lists them (GetIfTable, sorted by index, into `buffer`, which the
// caller may keep between calls; it is grown when the table needs more): for each, its index, type, physical
// address and its administrative and operational status, as one text; the same text for the same interfaces
// in the same states. The counters and the time of the last change are left out. "" when they cannot be listed.
std::string ReadInterfaceTable(std::vector<unsigned char>& buffer);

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
