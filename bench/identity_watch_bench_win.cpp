// identity_watch_bench_win.cpp: what the terminal identity's network watch costs per call under Wine (or on
// Windows), side by side in one process with the adapter-list comparison it replaced and with the single
// tables it could have been: rounds of alternating batches, each batch's median per call, and of the rounds'
// medians the least, the median and the greatest.
//
//   identity_watch_bench_win.exe [ROUNDS [CALLS]]   (default 3 rounds of 101 calls per variant)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/identity.h"
#include "host/network_watch_win.h"

namespace {

double Microseconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

template <typename Field>
void AppendField(std::string& text, const Field& field) {
  text.append(reinterpret_cast<const char*>(&field), sizeof field);
}

// The detector before: the adapter list's text as the kept identity compared it at every call.
std::string AdapterListText(std::vector<unsigned char>& buffer) {
  if (buffer.size() < sizeof(IP_ADAPTER_INFO)) buffer.resize(sizeof(IP_ADAPTER_INFO));
  ULONG size = static_cast<ULONG>(buffer.size());
  DWORD result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  if (result == ERROR_BUFFER_OVERFLOW) {
    buffer.resize(size);
    result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  }
  std::string text;
  if (result != NO_ERROR) return text;
  for (auto* a = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data()); a; a = a->Next) {
    text += a->AdapterName;
    AppendField(text, a->Index);
    AppendField(text, a->Type);
    text.append(reinterpret_cast<const char*>(a->Address), a->AddressLength);
    for (const IP_ADDR_STRING* s = &a->IpAddressList; s; s = s->Next) text += s->IpAddress.String;
    for (const IP_ADDR_STRING* s = &a->GatewayList; s; s = s->Next) text += s->IpAddress.String;
  }
  return text;
}

struct Variant {
  const char* name;
  void (*call)();
  std::vector<double> medians;
};

std::vector<unsigned char> g_buffer;
volatile size_t g_sink = 0;

void Before() { g_sink = g_sink + AdapterListText(g_buffer).size(); }
void After() { g_sink = g_sink + static_cast<size_t>(CurrentNetworkGeneration()); }
void InterfaceTable() {
  ULONG size = static_cast<ULONG>(g_buffer.size());
  if (GetIfTable(reinterpret_cast<MIB_IFTABLE*>(g_buffer.data()), &size, TRUE) == ERROR_INSUFFICIENT_BUFFER) {
    g_buffer.resize(size);
  }
}
void RouteTable() {
  MIB_IPFORWARD_TABLE2* table = nullptr;
  if (GetIpForwardTable2(AF_INET, &table) == NO_ERROR) FreeMibTable(table);
}
void KeptIdentity() {
  char name[kHostNameSize] = {}, ip[kIpTextSize] = {}, mac[64] = {};
  GetTerminalIdentity(name, ip, mac);
}

double MedianPerCall(void (*call)(), int calls) {
  std::vector<double> times;
  for (int i = 0; i < calls; ++i) {
    const double start = Microseconds();
    call();
    times.push_back(Microseconds() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int calls = argc > 2 ? std::max(1, std::atoi(argv[2])) : 101;
  g_buffer.resize(64 * 1024);
  Variant variants[] = {
      {"before: GetAdaptersInfo's text", Before, {}},
      {"after: the watch (notice + GetIpForwardTable2)", After, {}},
      {"GetIfTable alone", InterfaceTable, {}},
      {"GetIpForwardTable2 alone", RouteTable, {}},
      {"GetTerminalIdentity, kept (after)", KeptIdentity, {}},
  };
  for (Variant& v : variants) v.call();  // first calls out of the count: the watch's set-up, the look-ups
  for (int round = 0; round < rounds; ++round) {
    for (Variant& v : variants) v.medians.push_back(MedianPerCall(v.call, calls));
  }
  std::printf("%-48s %10s %10s %10s  (us per call; medians of %d calls, %d rounds)\n", "variant", "least",
              "median", "greatest", calls, rounds);
  for (Variant& v : variants) {
    std::sort(v.medians.begin(), v.medians.end());
    std::printf("%-48s %10.1f %10.1f %10.1f\n", v.name, v.medians.front(), v.medians[v.medians.size() / 2],
                v.medians.back());
  }
  ReleaseTerminalIdentity();
  return 0;
}
