// call_sync_win.cpp: the call's mark on its thread (a thread-local count), the module-wide buffers' lock and
// the scan window's turn over slim reader/writer locks, which need no set-up and no clean-up.
//
// The scan window's modal loop dispatches every message of the host's thread, so a host window procedure
// (a timer, a button) may call the module again on the same thread while a call waits for a scan: the mark
// lets that inner call be refused instead of waiting for the window it runs inside of.
#include "module/call_sync.h"

#include <windows.h>

namespace {

// How deep the thread has entered the module: plain data, so that the DLL can still be unloaded.
thread_local int t_callDepth = 0;

SRWLOCK g_buffersLock = SRWLOCK_INIT;
SRWLOCK g_scanLock = SRWLOCK_INIT;

}  // namespace

ThreadCall::ThreadCall() : nested_(t_callDepth++ > 0) {}

ThreadCall::~ThreadCall() { --t_callDepth; }

ModuleBuffersLock::ModuleBuffersLock() { AcquireSRWLockExclusive(&g_buffersLock); }

ModuleBuffersLock::~ModuleBuffersLock() { ReleaseSRWLockExclusive(&g_buffersLock); }

ScanWindowTurn::ScanWindowTurn() { AcquireSRWLockExclusive(&g_scanLock); }

ScanWindowTurn::~ScanWindowTurn() { ReleaseSRWLockExclusive(&g_scanLock); }
