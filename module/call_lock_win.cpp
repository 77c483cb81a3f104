// call_lock_win.cpp: the call lock over a critical section, which the thread that holds it may enter again.
//
// The scan window's modal loop dispatches every message of the host's thread, so a host window procedure
// (a timer, a button) may call the module again on the same thread while a call waits for a scan. A lock
// that a thread cannot re-enter would hang the host there; the critical section lets the lock see
// and refuse that inner call, and still serialises calls from different threads.
#include "module/call_lock.h"

#include "host/critical_section_win.h"

namespace {

// Constructed during the DLL's static initialisation, before any call can arrive.
CriticalSection g_callSection;
// How deep the holding thread has entered; only the holder reads or writes it.
int g_callDepth = 0;

}  // namespace

CallLock::CallLock() {
  g_callSection.Enter();
  nested_ = g_callDepth++ > 0;
}

CallLock::~CallLock() {
  --g_callDepth;
  g_callSection.Leave();
}
