// call_sync_win.cpp: the calls in progress, the module-wide buffers' lock and the scan window's turn over
// slim reader/writer locks, which need no set-up and no clean-up.
//
// The scan window's modal loop dispatches every message of the host's thread, so a host window procedure
// (a timer, a button) may call the module again on the same thread while a call waits for a scan: the list of
// calls in progress lets that inner call be refused instead of waiting for the window it runs inside of.
#include "module/call_sync.h"

#include <windows.h>

namespace {

SRWLOCK g_callsLock = SRWLOCK_INIT;
ThreadCall* g_calls = nullptr;  // the calls in progress, the latest first
SRWLOCK g_buffersLock = SRWLOCK_INIT;
SRWLOCK g_scanLock = SRWLOCK_INIT;

}  // namespace

ThreadCall::ThreadCall() : thread_(GetCurrentThreadId()) {
  AcquireSRWLockExclusive(&g_callsLock);
  for (const ThreadCall* call = g_calls; call && !nested_; call = call->next_) nested_ = call->thread_ == thread_;
  next_ = g_calls;
  g_calls = this;
  ReleaseSRWLockExclusive(&g_callsLock);
}

ThreadCall::~ThreadCall() {
  AcquireSRWLockExclusive(&g_callsLock);
  for (ThreadCall** link = &g_calls; *link; link = &(*link)->next_) {
    if (*link != this) continue;
    *link = next_;
    break;
  }
  ReleaseSRWLockExclusive(&g_callsLock);
}

ModuleBuffersLock::ModuleBuffersLock() { AcquireSRWLockExclusive(&g_buffersLock); }

ModuleBuffersLock::~ModuleBuffersLock() { ReleaseSRWLockExclusive(&g_buffersLock); }

ScanWindowTurn::ScanWindowTurn() { AcquireSRWLockExclusive(&g_scanLock); }

ScanWindowTurn::~ScanWindowTurn() { ReleaseSRWLockExclusive(&g_scanLock); }
