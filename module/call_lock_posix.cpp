// call_lock_posix.cpp: the call lock over a process-wide recursive pthread mutex, so that the holding
// thread can enter again and be told that its call is nested.
#include "module/call_lock.h"

#include <pthread.h>

namespace {
pthread_mutex_t g_callMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
// How deep the holding thread has entered; only the holder reads or writes it.
int g_callDepth = 0;
}  // namespace

CallLock::CallLock() {
  pthread_mutex_lock(&g_callMutex);
  nested_ = g_callDepth++ > 0;
}

CallLock::~CallLock() {
  --g_callDepth;
  pthread_mutex_unlock(&g_callMutex);
}
