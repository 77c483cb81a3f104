// identity_lookups_win.h: the Windows look-ups behind the terminal identity, one function each, so that the
// kept identity (identity_win.cpp) can be tried against a network a test makes up: test programs link their
// own forms of these functions in place of identity_lookups_win.cpp.
#pragma once

#include <string>
#include <vector>

// The machine's adapters as the IP helper lists them (GetAdaptersInfo into `buffer`, which is kept between
// calls and grown when the list needs more): for each, its name, index, type, hardware address, IPv4
// addresses and masks and gateways, as one text; the same text for the same adapters. "" when they cannot
// be listed.
std::string ReadAdapterList(std::vector<unsigned char>& buffer);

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
