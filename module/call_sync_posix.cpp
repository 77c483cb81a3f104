// call_sync_posix.cpp: the calls in progress, the module-wide buffers' lock and the scan window's turn over
// process-wide pthread mutexes.
#include "module/call_sync.h"

#include <pthread.h>

namespace {

pthread_mutex_t g_callsMutex = PTHREAD_MUTEX_INITIALIZER;
ThreadCall* g_calls = nullptr;  // the calls in progress, the latest first
pthread_mutex_t g_buffersMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t g_scanMutex = PTHREAD_MUTEX_INITIALIZER;

unsigned long long ThisThread() { return static_cast<unsigned long long>(pthread_self()); }

}  // namespace

ThreadCall::ThreadCall() : thread_(ThisThread()) {
  pthread_mutex_lock(&g_callsMutex);
  for (const ThreadCall* call = g_calls; call && !nested_; call = call->next_) nested_ = call->thread_ == thread_;
  next_ = g_calls;
  g_calls = this;
  pthread_mutex_unlock(&g_callsMutex);
}

ThreadCall::~ThreadCall() {
  pthread_mutex_lock(&g_callsMutex);
  for (ThreadCall** link = &g_calls; *link; link = &(*link)->next_) {
    if (*link != this) continue;
    *link = next_;
    break;
  }
  pthread_mutex_unlock(&g_callsMutex);
}

ModuleBuffersLock::ModuleBuffersLock() { pthread_mutex_lock(&g_buffersMutex); }

ModuleBuffersLock::~ModuleBuffersLock() { pthread_mutex_unlock(&g_buffersMutex); }

ScanWindowTurn::ScanWindowTurn() { pthread_mutex_lock(&g_scanMutex); }

ScanWindowTurn::~ScanWindowTurn() { pthread_mutex_unlock(&g_scanMutex); }
