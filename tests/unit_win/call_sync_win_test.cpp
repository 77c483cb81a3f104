// call_lock_win_test.cpp: the Windows call lock: the thread that holds it may enter it again (a call made from
// a window procedure while the scan window's loop runs), and another thread waits until it is released.
#include <gtest/gtest.h>

#include <windows.h>

#include "module/call_lock.h"

namespace {

DWORD WINAPI EnterTwice(LPVOID entered) {
  CallLock outer;
  {
    CallLock inner;  // the same thread again, as a nested call would; it is told so
    static_cast<volatile LONG*>(entered)[0] = inner.nested() && !outer.nested() ? 1 : 2;
  }
  return 0;
}

DWORD WINAPI EnterOnce(LPVOID entered) {
  CallLock lock;
  InterlockedExchange(static_cast<LONG*>(entered), 1);
  return 0;
}

// Runs `body` on a thread of its own and answers whether it ended within `milliseconds`.
bool EndsWithin(LPTHREAD_START_ROUTINE body, LONG* entered, DWORD milliseconds, HANDLE* thread) {
  *thread = CreateThread(nullptr, 0, body, entered, 0, nullptr);
  return *thread && WaitForSingleObject(*thread, milliseconds) == WAIT_OBJECT_0;
}

TEST(CallLock, TheHoldingThreadMayEnterAgain) {
  LONG entered = 0;
  HANDLE thread = nullptr;
  EXPECT_TRUE(EndsWithin(&EnterTwice, &entered, 10000, &thread)) << "a nested call on the same thread hangs";
  EXPECT_EQ(1, entered);
  if (thread) CloseHandle(thread);
}

TEST(CallLock, AnotherThreadWaitsUntilTheLockIsReleased) {
  LONG entered = 0;
  HANDLE thread = nullptr;
  {
    CallLock held;
    EXPECT_FALSE(EndsWithin(&EnterOnce, &entered, 200, &thread)) << "a second thread entered a held lock";
    EXPECT_EQ(0, InterlockedCompareExchange(&entered, 0, 0));
  }
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000)) << "the waiting thread never entered";
  EXPECT_EQ(1, entered);
  CloseHandle(thread);
}

}  // namespace
