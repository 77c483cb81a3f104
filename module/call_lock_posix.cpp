// call_lock_posix.cpp: the call lock over a process-wide pthread mutex.
#include "module/call_lock.h"

#include <pthread.h>

namespace {
pthread_mutex_t g_callMutex = PTHREAD_MUTEX_INITIALIZER;
}

CallLock::CallLock() { pthread_mutex_lock(&g_callMutex); }

CallLock::~CallLock() { pthread_mutex_unlock(&g_callMutex); }
