// call_lock.h: serialises overlapping calls of the exported functions (call_lock_posix.cpp /
// call_lock_win.cpp).
#pragma once

// Serialises calls from different threads. The thread that holds the lock may take it again (the
// scan window's loop dispatches the host's own messages, and a host window procedure may call the
// module from there); such a nested call is told so and must not run the pipeline, whose
// module-wide buffers belong to the call in progress.
class CallLock {
 public:
  CallLock();
  ~CallLock();
  bool nested() const { return nested_; }
  CallLock(const CallLock&) = delete;
  CallLock& operator=(const CallLock&) = delete;

 private:
  bool nested_;
};
