// call_sync_posix.cpp: the call's mark on its thread (a thread-local count), the module-wide buffers' lock and
// the scan window's turn over process-wide pthread mutexes.
#include "module/call_sync.h"

#include <pthread.h>

namespace {

// How deep the thread has entered the module: plain data, so that the library can still be unloaded.
thread_local int t_callDepth = 0;

pthread_mutex_t g_buffersMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t g_scanMutex = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

ThreadCall::ThreadCall() : nested_(t_callDepth++ > 0) {}

ThreadCall::~ThreadCall() { --t_callDepth; }

ModuleBuffersLock::ModuleBuffersLock() { pthread_mutex_lock(&g_buffersMutex); }

ModuleBuffersLock::~ModuleBuffersLock() { pthread_mutex_unlock(&g_buffersMutex); }

ScanWindowTurn::ScanWindowTurn() { pthread_mutex_lock(&g_scanMutex); }

ScanWindowTurn::~ScanWindowTurn() { pthread_mutex_unlock(&g_scanMutex); }
