// identity_win.cpp: host name and IPv4 address through Windows Sockets, MAC address through NetBIOS
// (NCBENUM, NCBRESET and NCBASTAT on the first LANA).
#include "host/identity.h"

#include <winsock2.h>
#include <windows.h>
#include <nb30.h>

#include <cstdio>
#include <cstring>

namespace {

// The adapter status answer: one record and the adapter's name table (600 bytes).
struct AdapterStatusBuffer {
  ADAPTER_STATUS adapter;
  NAME_BUFFER names[30];
};
static_assert(sizeof(AdapterStatusBuffer) == 600, "the status buffer holds one record and 30 names");

// "*" and 15 blanks: the name that stands for the local adapter.
constexpr char kLocalAdapterName[NCBNAMSZ + 1] = "*               ";

}  // namespace

void GetLocalIp(char* hostName, char* ipAddress) {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  char name[kHostNameSize] = {};
  if (gethostname(name, sizeof name) == 0) {
    name[sizeof name - 1] = '\0';
    std::memcpy(hostName, name, std::strlen(name) + 1);
    const hostent* entry = gethostbyname(name);
    if (entry && entry->h_addr_list && entry->h_addr_list[0]) {
      in_addr address{};
      std::memcpy(&address, entry->h_addr_list[0], sizeof address);
      const char* text = inet_ntoa(address);
      if (text) std::memcpy(ipAddress, text, std::strlen(text) + 1);
    }
  }
  WSACleanup();
}

void GetMacAddress(char* macText) {
  LANA_ENUM lanas{};
  NCB ncb{};
  ncb.ncb_command = NCBENUM;
  ncb.ncb_buffer = reinterpret_cast<UCHAR*>(&lanas);
  ncb.ncb_length = sizeof lanas;
  if (Netbios(&ncb) != NRC_GOODRET || lanas.length == 0) return;

  ncb = NCB{};
  ncb.ncb_command = NCBRESET;
  ncb.ncb_lana_num = lanas.lana[0];
  if (Netbios(&ncb) != NRC_GOODRET) return;

  AdapterStatusBuffer status{};
  ncb = NCB{};
  ncb.ncb_command = NCBASTAT;
  ncb.ncb_lana_num = lanas.lana[0];
  std::memcpy(ncb.ncb_callname, kLocalAdapterName, NCBNAMSZ);
  ncb.ncb_buffer = reinterpret_cast<UCHAR*>(&status);
  ncb.ncb_length = sizeof status;
  if (Netbios(&ncb) != NRC_GOODRET) return;

  const unsigned char* a = status.adapter.adapter_address;
  std::snprintf(macText, 13, "%02x%02x%02x%02x%02x%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
}

void GetTerminalIdentity(char* hostName, char* ipAddress, char* macText) {
  GetLocalIp(hostName, ipAddress);
  GetMacAddress(macText);
}
