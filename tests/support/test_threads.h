// test_threads.h: threads for the tests of overlapping calls, on both builds (the Windows build's thread model
// has no std::thread): test_threads_posix.cpp / test_threads_win.cpp.
#pragma once

#include <functional>

// A thread that runs `body` from its construction; Join (or the destructor) waits for it to end.
class TestThread {
 public:
  explicit TestThread(std::function<void()> body);
  ~TestThread();
  TestThread(const TestThread&) = delete;
  TestThread& operator=(const TestThread&) = delete;
  void Join();

 private:
  std::function<void()> body_;
  void* handle_ = nullptr;
};

// Sleeps for about `milliseconds` milliseconds.
void SleepForMs(int milliseconds);

// Runs body(0) ... body(count - 1), each on a thread of its own, all at once, and waits for every one to end.
void RunOnThreads(int count, const std::function<void(int)>& body);
