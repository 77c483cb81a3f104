// identity_win.cpp: host name and IPv4 address through Windows Sockets, MAC address through NetBIOS
// (identity_lookups_win.cpp). GetTerminalIdentity asks the network watch (network_watch_win.cpp) and reads the
// host name at every call, and runs the costly steps (the name's resolution, the three NetBIOS requests) only
// when the watch saw a change or the name changed.
#include "host/identity.h"

#include <cstring>
#include <string>

#include "host/critical_section_win.h"
#include "host/identity_lookups_win.h"
#include "host/network_watch_win.h"

namespace {

// Calls on several threads share what is kept under this lock.
CriticalSection g_identitySection;

// What the last look-ups found, and the network watch's generation and the host name they stand for. A step
// that failed is not kept: the next call runs it again, as every call did before. It lives behind a pointer,
// made on first use and deleted at unload.
struct KeptIdentity {
  unsigned long long generation = 0;  // 0 until asked; the watch never gives it
  std::string hostName;  // the name the address was resolved from
  std::string ipAddress;
  bool ipKept = false;
  std::string macText;
  bool macKept = false;
};

KeptIdentity* g_kept = nullptr;

// The watch's generation now; another than the kept one drops what was kept (a watch that cannot tell gives a
// new one at every call).
void CompareNetwork() {
  const unsigned long long generation = CurrentNetworkGeneration();
  if (generation == g_kept->generation) return;
  g_kept->generation = generation;
  g_kept->ipKept = false;
  g_kept->macKept = false;
}

// The host name of this call, and its address, resolved again when the name or the network changed.
void FillHostNameAndIp(char* hostName, char* ipAddress) {
  if (!StartSockets()) return;
  char name[kHostNameSize] = {};
  if (ReadHostName(name)) {
    std::memcpy(hostName, name, std::strlen(name) + 1);
    if (!g_kept->ipKept || g_kept->hostName != name) {
      char text[kIpTextSize] = {};
      g_kept->ipKept = ResolveFirstAddress(name, text);
      g_kept->hostName = name;
      g_kept->ipAddress = text;
    }
    std::memcpy(ipAddress, g_kept->ipAddress.c_str(), g_kept->ipAddress.size() + 1);  // at most 15 characters
  }
  StopSockets();
}

void FillMac(char* macText) {
  if (!g_kept->macKept) {
    char text[13] = {};
    g_kept->macKept = ReadAdapterMac(text);
    g_kept->macText = text;
  }
  std::memcpy(macText, g_kept->macText.c_str(), g_kept->macText.size() + 1);  // 12 characters or none
}

}  // namespace

void GetLocalIp(char* hostName, char* ipAddress) {
  if (!StartSockets()) return;
  char name[kHostNameSize] = {};
  if (ReadHostName(name)) {
    std::memcpy(hostName, name, std::strlen(name) + 1);
    ResolveFirstAddress(name, ipAddress);
  }
  StopSockets();
}

void GetMacAddress(char* macText) { ReadAdapterMac(macText); }

void GetTerminalIdentity(char* hostName, char* ipAddress, char* macText) {
  CriticalSectionScope lock(g_identitySection);
  if (!g_kept) g_kept = new KeptIdentity;
  CompareNetwork();
  FillHostNameAndIp(hostName, ipAddress);
  FillMac(macText);
}

void ReleaseTerminalIdentity() {
  CriticalSectionScope lock(g_identitySection);
  delete g_kept;
  g_kept = nullptr;
  CloseNetworkWatch();
}
