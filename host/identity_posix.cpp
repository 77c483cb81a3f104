// identity_posix.cpp: host name and IPv4 address (gethostname, getaddrinfo) and the MAC address of
// the first non-loopback interface that has one (getifaddrs, AF_PACKET).
#include "host/identity.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

void GetLocalIp(char* hostName, char* ipAddress) {
  char name[kHostNameSize] = {};
  if (gethostname(name, sizeof name - 1) != 0) return;
  std::memcpy(hostName, name, std::strlen(name) + 1);

  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return;
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) std::memcpy(ipAddress, text, std::strlen(text) + 1);
  freeaddrinfo(found);
}

void GetMacAddress(char* macText) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    if (entry->ifa_flags & IFF_LOOPBACK) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    if (link->sll_halen != 6) continue;
    const unsigned char* a = link->sll_addr;
    std::snprintf(macText, 13, "%02x%02x%02x%02x%02x%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
    break;
  }
  freeifaddrs(list);
}
