// call_sync.h: what calls from several threads share and how they meet (call_sync_posix.cpp /
// call_sync_win.cpp): a call's mark on its own thread, the short lock over the module-wide buffers, and the
// turn of the one scan window of the process.
#pragma once

// Marks the calling thread's call in progress for its lifetime. A call made again on that thread while it
// runs (the scan window's loop dispatches the host's own messages, and a host window procedure may call the
// module from there) is told so and must not run the pipeline: the call in progress holds the scan window.
// Calls on other threads are not nested and do not wait for each other. The calls in progress are a list of
// these objects (each on its call's stack), walked under a short lock: no thread-local storage, which a library
// that is loaded and unloaded per transaction would leave behind in every thread that called it.
class ThreadCall {
 public:
  ThreadCall();
  ~ThreadCall();
  bool nested() const { return nested_; }
  ThreadCall(const ThreadCall&) = delete;
  ThreadCall& operator=(const ThreadCall&) = delete;

 private:
  unsigned long long thread_;  // the calling thread's identifier
  ThreadCall* next_ = nullptr;
  bool nested_ = false;
};

// Holds the lock over the module-wide buffers (g_szGatewayUrl, g_szAppKey, g_szResultCode, the prepared
// out-of-memory result) for the moment a call writes or reads them; nothing else is done under it.
class ModuleBuffersLock {
 public:
  ModuleBuffersLock();
  ~ModuleBuffersLock();
  ModuleBuffersLock(const ModuleBuffersLock&) = delete;
  ModuleBuffersLock& operator=(const ModuleBuffersLock&) = delete;
};

// The scan window's turn: at most one scan window is open in the process (a keyboard-wedge scanner types into
// whichever window has the focus, and the window layer's skin folder is the process's). The constructor waits
// until no other thread's window is open; the window is the holder's until the destructor.
class ScanWindowTurn {
 public:
  ScanWindowTurn();
  ~ScanWindowTurn();
  ScanWindowTurn(const ScanWindowTurn&) = delete;
  ScanWindowTurn& operator=(const ScanWindowTurn&) = delete;
};
