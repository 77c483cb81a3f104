// test_threads_win.cpp: the tests' threads over CreateThread.
#include "tests/support/test_threads.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace {

// Runs a body on a CreateThread thread. RunBody is handed the address of the object's own body_,
// so the object must outlive the run; the destructor ensures this by waiting in Join before its
// members go.
DWORD WINAPI RunBody(LPVOID body) {
  (*static_cast<std::function<void()>*>(body))();
  return 0;
}

}  // namespace

TestThread::TestThread(std::function<void()> body) : body_(std::move(body)) {
  handle_ = CreateThread(nullptr, 0, &RunBody, &body_, 0, nullptr);
}

TestThread::~TestThread() { Join(); }

void TestThread::Join() {
  if (!handle_) return;
  WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

void SleepForMs(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

void RunOnThreads(int count, const std::function<void(int)>& body) {
  std::vector<std::unique_ptr<TestThread>> threads;
  for (int i = 0; i < count; ++i) threads.push_back(std::make_unique<TestThread>([&body, i] { body(i); }));
  // The threads hold body by reference, so they are all joined before this returns.
  for (auto& thread : threads) thread->Join();
}
