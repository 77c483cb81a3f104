// call_lock.h: serialises overlapping calls of the exported functions (call_lock_posix.cpp /
// call_lock_win.cpp).
#pragma once

class CallLock {
 public:
  CallLock();
  ~CallLock();
  CallLock(const CallLock&) = delete;
  CallLock& operator=(const CallLock&) = delete;
};
