// test_threads_posix.cpp: the tests' threads over std::thread.
#include "tests/support/test_threads.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// Runs a body on a std::thread kept behind the untyped handle_. The new thread calls body_ through
// this, so the object must stay in place until Join returns.
TestThread::TestThread(std::function<void()> body) : body_(std::move(body)) {
  handle_ = new std::thread([this] { body_(); });
}

TestThread::~TestThread() { Join(); }

void TestThread::Join() {
  auto* thread = static_cast<std::thread*>(handle_);
  if (!thread) return;
  thread->join();
  delete thread;
  // Null marks the thread as joined, so the destructor's Join after an explicit one does nothing.
  handle_ = nullptr;
}

void SleepForMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void RunOnThreads(int count, const std::function<void(int)>& body) {
  std::vector<std::unique_ptr<TestThread>> threads;
  for (int i = 0; i < count; ++i) threads.push_back(std::make_unique<TestThread>([&body, i] { body(i); }));
  for (auto& thread : threads) thread->Join();
}
