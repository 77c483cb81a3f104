// network_watch_win.cpp: the network watch of the terminal identity on Windows: an overlapped
// SIO_ADDRESS_LIST_CHANGE request polled at every question (set up afresh after it completed) and the interface
// table read at every question and compared with the last one. The IP helper's change notifications
// (NotifyAddrChange and its successors) are not used: Wine never signals them. The notice alone misses a link
// taken down with its addresses still assigned, and the table alone misses an address changed on an interface.
#include "host/network_watch_win.h"

#include <windows.h>

#include <string>
#include <vector>

#include "host/identity_lookups_win.h"

namespace {

// What the watch holds between questions: plain data under a lock that needs no constructor, since the module's
// unload may run after its static objects are gone. The table's text lives behind a pointer for that reason.
SRWLOCK g_watchLock = SRWLOCK_INIT;
AddressListNotice* g_notice = nullptr;
std::string* g_table = nullptr;  // the interface table at the last question
unsigned long long g_generation = 1;
size_t g_tableBytes = 0;  // the last table's size in the IP helper's form, for the next reader's buffer

// Under the lock: whether the notice is still pending and the table is the last one. A completed notice is
// replaced by a fresh request before the caller looks up, so that a change during the look-up completes it.
bool StillTheSame(const std::string& table) {
  const bool quiet = g_notice && AddressListNoticeQuiet(g_notice);
  if (!quiet) {
    CloseAddressListNotice(g_notice);
    g_notice = OpenAddressListNotice();
  }
  if (!g_table) g_table = new std::string;
  const bool sameTable = !table.empty() && table == *g_table;
  if (!sameTable) *g_table = table;
  return quiet && sameTable;
}

}  // namespace

unsigned long long CurrentNetworkGeneration() {
  // Read first: the notice's completion, which Wine delivers while a thread talks to its server, has then had
  // the time of this read to arrive.
  std::vector<unsigned char> buffer;
  AcquireSRWLockShared(&g_watchLock);
  buffer.resize(g_tableBytes);
  ReleaseSRWLockShared(&g_watchLock);
  const std::string table = ReadInterfaceTable(buffer);

  AcquireSRWLockExclusive(&g_watchLock);
  g_tableBytes = buffer.size();
  if (!StillTheSame(table)) ++g_generation;
  const unsigned long long generation = g_generation;
  ReleaseSRWLockExclusive(&g_watchLock);
  return generation;
}

void CloseNetworkWatch() {
  AcquireSRWLockExclusive(&g_watchLock);
  CloseAddressListNotice(g_notice);
  g_notice = nullptr;
  delete g_table;
  g_table = nullptr;
  ++g_generation;
  ReleaseSRWLockExclusive(&g_watchLock);
}
