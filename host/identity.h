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

// GetLocalIp and GetMacAddress together, in one look-up of the interfaces where the platform allows it.
void GetTerminalIdentity(char* hostName, char* ipAddress, char* macText);
