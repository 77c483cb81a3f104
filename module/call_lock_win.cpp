// call_lock_win.cpp: the call lock over a statically initialised slim reader/writer lock.
#include "module/call_lock.h"

#include <windows.h>

namespace {
SRWLOCK g_callLock = SRWLOCK_INIT;
}

CallLock::CallLock() { AcquireSRWLockExclusive(&g_callLock); }

CallLock::~CallLock() { ReleaseSRWLockExclusive(&g_callLock); }
