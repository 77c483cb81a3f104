// identity.h: the terminal's host name, IPv4 address and MAC address.
#pragma once

constexpr int kHostNameSize = 256;
constexpr int kIpTextSize = 256;

// Writes the host name and the terminal's dotted IPv4 address into the caller's zero-filled
// 256-byte buffers, as far as the look-up gets (identity_win.cpp / identity_posix.cpp say how).
void GetLocalIp(char* hostName, char* ipAddress);

// Writes the adapter's MAC address as 12 lower-case hexadecimal digits into the caller's
// zero-filled buffer (at least 13 bytes); leaves it empty when it cannot be found.
void GetMacAddress(char* macText);

// GetLocalIp and GetMacAddress together, as the module calls them: the host name is read at every call; the
// address and the MAC are kept from the last look-up for as long as the platform's watch over the network
// reports nothing changed (identity_win.cpp / identity_posix.cpp say which watch), and looked up again
// otherwise. The values are always those a fresh look-up gives.
void GetTerminalIdentity(char* hostName, char* ipAddress, char* macText);

// Releases what GetTerminalIdentity keeps (the watch's socket, the kept texts); the next call starts afresh.
// Runs when the module is unloaded.
void ReleaseTerminalIdentity();
