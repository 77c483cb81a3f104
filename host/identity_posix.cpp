// identity_posix.cpp: host name (gethostname, at every call) and the IPv4 and MAC addresses of one interface,
// the first that is up, not loopback and has an IPv4 address, one with a carrier before one without (getifaddrs;
// the resolver is never asked: it may send a query off the machine on every call, and Debian maps the host
// name to 127.0.1.1). GetTerminalIdentity keeps the interface's addresses for as long as the netlink watch
// reports no change of a link or an IPv4 address.
#include "host/identity.h"
#include "host/identity_posix.h"
#include "host/network_watch_posix.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The interface an entry belongs to: its name without an address label ("eth0:1" is eth0).
std::string InterfaceOf(const ifaddrs& entry) {
  const std::string name = entry.ifa_name ? entry.ifa_name : "";
  return name.substr(0, name.find(':'));
}

bool HasFamily(const ifaddrs& entry, int family) { return entry.ifa_addr && entry.ifa_addr->sa_family == family; }

// The first IPv4 entry of an interface that is up and not loopback, passing over one without a carrier
// (IFF_RUNNING unset: a cable pulled, a peer down) while another has one.
const ifaddrs* FirstUsableIpv4(const ifaddrs* list) {
  const ifaddrs* withoutCarrier = nullptr;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!HasFamily(*entry, AF_INET) || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    if (entry->ifa_flags & IFF_RUNNING) return entry;
    if (!withoutCarrier) withoutCarrier = entry;
  }
  return withoutCarrier;
}

std::string MacTextOf(const ifaddrs* list, const std::string& interfaceName) {
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!HasFamily(*entry, AF_PACKET) || InterfaceOf(*entry) != interfaceName) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    if (link->sll_halen != 6) return "";
    const unsigned char* a = link->sll_addr;
    char text[13] = {};
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
    return text;
  }
  return "";
}

// The terminal's interface as the system lists it now; false (and nothing found) when it cannot be listed.
bool LookUpTerminalInterface(InterfaceIdentity& identity) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    identity = {};
    return false;
  }
  identity = ChooseTerminalInterface(list);
  freeifaddrs(list);
  return true;
}

InterfaceIdentity LookUpTerminalInterface() {
  InterfaceIdentity identity;
  LookUpTerminalInterface(identity);
  return identity;
}

// The interface found last, valid while the watch reports no change. It lives behind a pointer, made on first
// use and deleted at unload, which may run after the module's static objects are gone. Calls on several threads
// share it under the lock, held while the watch is drained and, after a change, the interface looked up again:
// a change seen by one call is seen by the next call on any thread.
struct KeptInterface {
  NetworkWatch watch;
  InterfaceIdentity identity;
  bool valid = false;
};

std::mutex g_keptMutex;
KeptInterface* g_kept = nullptr;

// The watch is asked before the look-up, so that a change during the look-up is reported by the next call.
InterfaceIdentity KeptTerminalInterface() {
  std::lock_guard<std::mutex> lock(g_keptMutex);
  if (!g_kept) g_kept = new KeptInterface;
  if (!g_kept->watch.ReportsNoChange() || !g_kept->valid) g_kept->valid = LookUpTerminalInterface(g_kept->identity);
  return g_kept->identity;
}

}  // namespace

InterfaceIdentity ChooseTerminalInterface(const ifaddrs* list) {
  const ifaddrs* chosen = FirstUsableIpv4(list);
  if (!chosen) return {};
  InterfaceIdentity identity;
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(chosen->ifa_addr);
  if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) identity.ipAddress = text;
  identity.macAddress = MacTextOf(list, InterfaceOf(*chosen));
  return identity;
}

namespace {

// The host name and, when it is known, the interface's IPv4 address.
void CopyHostNameAndIp(const InterfaceIdentity& identity, char* hostName, char* ipAddress) {
  char name[kHostNameSize] = {};
  if (gethostname(name, sizeof name - 1) != 0) return;
  std::memcpy(hostName, name, std::strlen(name) + 1);
  std::memcpy(ipAddress, identity.ipAddress.c_str(), identity.ipAddress.size() + 1);  // at most 15 characters
}

void CopyMac(const InterfaceIdentity& identity, char* macText) {
  std::memcpy(macText, identity.macAddress.c_str(), identity.macAddress.size() + 1);  // 12 characters or none
}

}  // namespace

void GetLocalIp(char* hostName, char* ipAddress) { CopyHostNameAndIp(LookUpTerminalInterface(), hostName, ipAddress); }

void GetMacAddress(char* macText) { CopyMac(LookUpTerminalInterface(), macText); }

void GetTerminalIdentity(char* hostName, char* ipAddress, char* macText) {
  const InterfaceIdentity identity = KeptTerminalInterface();
  CopyHostNameAndIp(identity, hostName, ipAddress);
  CopyMac(identity, macText);
}

void ReleaseTerminalIdentity() {
  std::lock_guard<std::mutex> lock(g_keptMutex);
  delete g_kept;  // the watch closes its socket
  g_kept = nullptr;
}
