// network_watch_win.cpp: the network watch of the terminal identity on Windows: an overlapped
// SIO_ADDRESS_LIST_CHANGE request polled at every question (made afresh after it completed) and the IPv4 route
// table read at every question and compared with the last one. Neither is enough alone: Linux under Wine keeps
// a downed link's addresses (no notice) but drops its routes, and an address changed on an interface leaves
// the routes as they were when its subnet stays. The IP helper's change notifications (NotifyAddrChange and its
// successors) are not used: Wine never signals them.
#include "host/network_watch_win.h"

#include <windows.h>

#include <string>

#include "host/identity_lookups_win.h"

namespace {

// What the watch holds between questions: plain data under a lock that needs no constructor, since the module's
// unload may run after its static objects are gone. The table's text lives behind a pointer for that reason.
SRWLOCK g_watchLock = SRWLOCK_INIT;
AddressListNotice* g_notice = nullptr;
std::string* g_routes = nullptr;  // the route table at the last question
unsigned long long g_generation = 1;

// Under the lock: whether the notice is still pending and the table is the last one. A completed notice is
// replaced by a fresh request before the caller looks up, so that a change during the look-up completes it.
bool StillTheSame(const std::string& routes) {
  const bool quiet = g_notice && AddressListNoticeQuiet(g_notice);
  if (!quiet) {
    CloseAddressListNotice(g_notice);
    g_notice = OpenAddressListNotice();
  }
  if (!g_routes) g_routes = new std::string;
  const bool sameRoutes = !routes.empty() && routes == *g_routes;
  if (!sameRoutes) *g_routes = routes;
  return quiet && sameRoutes;
}

}  // namespace

unsigned long long CurrentNetworkGeneration() {
  // Read first: the notice's completion, which Wine delivers while a thread talks to its server, has then had
  // the time of this read to arrive.
  const std::string routes = ReadRouteTable();
  AcquireSRWLockExclusive(&g_watchLock);
  if (!StillTheSame(routes)) ++g_generation;
  const unsigned long long generation = g_generation;
  ReleaseSRWLockExclusive(&g_watchLock);
  return generation;
}

void CloseNetworkWatch() {
  AcquireSRWLockExclusive(&g_watchLock);
  CloseAddressListNotice(g_notice);
  g_notice = nullptr;
  delete g_routes;
  g_routes = nullptr;
  ++g_generation;
  ReleaseSRWLockExclusive(&g_watchLock);
}
