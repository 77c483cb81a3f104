// identity_lookups_win.cpp: the adapter list through the IP helper, the host name and its address through
// Windows Sockets, the MAC address through NetBIOS (NCBENUM, NCBRESET and NCBASTAT on the first LANA).
#include "host/identity_lookups_win.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <nb30.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/identity.h"

namespace {

// The adapter status answer: one record and the adapter's name table (600 bytes).
struct AdapterStatusBuffer {
  ADAPTER_STATUS adapter;
  NAME_BUFFER names[30];
};
static_assert(sizeof(AdapterStatusBuffer) == 600, "the status buffer holds one record and 30 names");

// "*" and 15 blanks: the name that stands for the local adapter.
constexpr char kLocalAdapterName[NCBNAMSZ + 1] = "*               ";

// What the list is when the machine has no adapter at all (GetAdaptersInfo's ERROR_NO_DATA).
constexpr const char* kNoAdapters = "no adapters";

template <typename Field>
void AppendField(std::string& text, const Field& field) {
  text.append(reinterpret_cast<const char*>(&field), sizeof field);
}

// The texts of an address list, each closed by a NUL.
void AppendAddresses(std::string& text, const IP_ADDR_STRING* address) {
  for (; address; address = address->Next) {
    text += address->IpAddress.String;
    text += '\0';
    text += address->IpMask.String;
    text += '\0';
  }
  text += '\n';
}

// The fields that name an adapter and its addresses; the lease times, which a DHCP renewal moves, are left out.
void AppendAdapter(std::string& text, const IP_ADAPTER_INFO& adapter) {
  text += adapter.AdapterName;
  text += '\0';
  AppendField(text, adapter.Index);
  AppendField(text, adapter.Type);
  AppendField(text, adapter.AddressLength);
  text.append(reinterpret_cast<const char*>(adapter.Address), adapter.AddressLength < MAX_ADAPTER_ADDRESS_LENGTH
                                                                  ? adapter.AddressLength
                                                                  : MAX_ADAPTER_ADDRESS_LENGTH);
  AppendAddresses(text, &adapter.IpAddressList);
  AppendAddresses(text, &adapter.GatewayList);
}

}  // namespace

std::string ReadAdapterList(std::vector<unsigned char>& buffer) {
  if (buffer.size() < sizeof(IP_ADAPTER_INFO)) buffer.resize(sizeof(IP_ADAPTER_INFO));
  ULONG size = static_cast<ULONG>(buffer.size());
  DWORD result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  if (result == ERROR_BUFFER_OVERFLOW) {
    buffer.resize(size);
    result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  }
  if (result == ERROR_NO_DATA) return kNoAdapters;
  if (result != NO_ERROR) return "";
  std::string text;
  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data()); adapter; adapter = adapter->Next) {
    AppendAdapter(text, *adapter);
  }
  return text;
}

bool StartSockets() {
  WSADATA data{};
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void StopSockets() { WSACleanup(); }

bool ReadHostName(char* name) {
  if (gethostname(name, kHostNameSize) != 0) return false;
  name[kHostNameSize - 1] = '\0';
  return true;
}

bool ResolveFirstAddress(const char* name, char* ipText) {
  const hostent* entry = gethostbyname(name);
  if (!entry || !entry->h_addr_list || !entry->h_addr_list[0]) return false;
  in_addr address{};
  std::memcpy(&address, entry->h_addr_list[0], sizeof address);
  const char* text = inet_ntoa(address);
  if (!text) return false;
  std::memcpy(ipText, text, std::strlen(text) + 1);  // at most 15 characters
  return true;
}

bool ReadAdapterMac(char* macText) {
  LANA_ENUM lanas{};
  NCB ncb{};
  ncb.ncb_command = NCBENUM;
  ncb.ncb_buffer = reinterpret_cast<UCHAR*>(&lanas);
  ncb.ncb_length = sizeof lanas;
  if (Netbios(&ncb) != NRC_GOODRET || lanas.length == 0) return false;

  ncb = NCB{};
  ncb.ncb_command = NCBRESET;
  ncb.ncb_lana_num = lanas.lana[0];
  if (Netbios(&ncb) != NRC_GOODRET) return false;

  AdapterStatusBuffer status{};
  ncb = NCB{};
  ncb.ncb_command = NCBASTAT;
  ncb.ncb_lana_num = lanas.lana[0];
  std::memcpy(ncb.ncb_callname, kLocalAdapterName, NCBNAMSZ);
  ncb.ncb_buffer = reinterpret_cast<UCHAR*>(&status);
  ncb.ncb_length = sizeof status;
  if (Netbios(&ncb) != NRC_GOODRET) return false;

  const unsigned char* a = status.adapter.adapter_address;
  std::snprintf(macText, 13, "%02x%02x%02x%02x%02x%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
  return true;
}
