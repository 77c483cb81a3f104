// identity_lookups_win.cpp: the IPv4 route table through the IP helper and the address list's change notice
// through Windows Sockets (what the network watch asks at every call), the host name and its address through
// Windows Sockets, the MAC address through NetBIOS (NCBENUM, NCBRESET and NCBASTAT on the first LANA).
#include "host/identity_lookups_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <nb30.h>

#include <cstdio>
#include <cstring>
#include <new>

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

// How long closing a notice waits for the system to finish with its cancelled request (it writes the request's
// status into the notice's memory, which is freed only afterwards).
constexpr DWORD kCancelWaitMs = 1000;

template <typename Field>
void AppendField(std::string& text, const Field& field) {
  text.append(reinterpret_cast<const char*>(&field), sizeof field);
}

// The fields that tell a route: where it leads, through which interface and gateway, at which metric, and who
// made it; its age and lifetimes, which move by themselves, are left out.
void AppendRoute(std::string& text, const MIB_IPFORWARD_ROW2& row) {
  AppendField(text, row.InterfaceLuid.Value);
  AppendField(text, row.InterfaceIndex);
  AppendField(text, row.DestinationPrefix.Prefix.Ipv4.sin_addr.s_addr);
  AppendField(text, row.DestinationPrefix.PrefixLength);
  AppendField(text, row.NextHop.Ipv4.sin_addr.s_addr);
  AppendField(text, row.Metric);
  AppendField(text, row.Protocol);
}

}  // namespace

std::string ReadRouteTable() {
  MIB_IPFORWARD_TABLE2* table = nullptr;
  if (GetIpForwardTable2(AF_INET, &table) != NO_ERROR || !table) return "";
  std::string text;
  text.reserve(table->NumEntries * 40 + 8);
  AppendField(text, table->NumEntries);
  for (ULONG i = 0; i < table->NumEntries; ++i) AppendRoute(text, table->Table[i]);
  FreeMibTable(table);
  return text;
}

// The request's completion goes to a port of the notice's own rather than to an event: a request whose
// completion goes to a port is not cancelled when the thread that made it ends (a host may make each call
// on a thread of its own), while one with an event is.
struct AddressListNotice {
  SOCKET socket = INVALID_SOCKET;
  HANDLE port = nullptr;
  WSAOVERLAPPED overlapped{};
  bool requested = false;  // the request was made: the system owns `overlapped` until it has finished with it
};

AddressListNotice* OpenAddressListNotice() {
  if (!StartSockets()) return nullptr;
  auto* notice = new (std::nothrow) AddressListNotice;
  if (!notice) {
    StopSockets();
    return nullptr;
  }
  notice->socket = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED);
  if (notice->socket != INVALID_SOCKET) {
    // A process the host starts does not inherit the socket.
    SetHandleInformation(reinterpret_cast<HANDLE>(notice->socket), HANDLE_FLAG_INHERIT, 0);
    notice->port = CreateIoCompletionPort(reinterpret_cast<HANDLE>(notice->socket), nullptr, 0, 1);
  }
  if (!notice->port) {
    CloseAddressListNotice(notice);
    return nullptr;
  }
  // Windows marks a pending request itself; Wine writes the status only when the request completes.
  notice->overlapped.Internal = STATUS_PENDING;
  DWORD bytes = 0;
  const int result = WSAIoctl(notice->socket, SIO_ADDRESS_LIST_CHANGE, nullptr, 0, nullptr, 0, &bytes,
                              &notice->overlapped, nullptr);
  if (result != 0 && WSAGetLastError() != WSA_IO_PENDING) {
    CloseAddressListNotice(notice);
    return nullptr;
  }
  notice->requested = true;
  return notice;  // a request that completed at once reads as a change at the first question
}

bool AddressListNoticeQuiet(AddressListNotice* notice) {
  // The system writes the request's status when it completes, from another thread perhaps: read it afresh.
  const ULONG_PTR status = *static_cast<volatile ULONG_PTR*>(&notice->overlapped.Internal);
  return status == STATUS_PENDING;
}

// Closing the socket cancels the request; its completion reaches the port once the system has written the
// final status. A request that is not finished in time keeps its memory (a few dozen bytes), which the system
// may still write.
void CloseAddressListNotice(AddressListNotice* notice) {
  if (!notice) return;
  if (notice->socket != INVALID_SOCKET) closesocket(notice->socket);
  bool finished = !notice->requested;
  if (notice->requested) {
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* completed = nullptr;
    GetQueuedCompletionStatus(notice->port, &bytes, &key, &completed, kCancelWaitMs);
    finished = completed == &notice->overlapped;
  }
  if (notice->port) CloseHandle(notice->port);
  if (finished) delete notice;
  StopSockets();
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
