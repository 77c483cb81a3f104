// call_sync_win_test.cpp: how calls on Windows threads meet: a call made again on its own thread (from a window
// procedure while the scan window's loop runs) is told so, a call on another thread is not nested and waits for
// nothing, and a second scan window's turn waits until the first has ended.
#include <gtest/gtest.h>

#include <windows.h>

#include "module/call_sync.h"

namespace {

DWORD WINAPI MarkTwice(LPVOID result) {
  ThreadCall outer;
  {
    ThreadCall inner;  // the same thread again, as a nested call would; it is told so
    static_cast<volatile LONG*>(result)[0] = inner.nested() && !outer.nested() ? 1 : 2;
  }
  return 0;
}

DWORD WINAPI MarkOnce(LPVOID result) {
  ThreadCall call;
  InterlockedExchange(static_cast<LONG*>(result), call.nested() ? 2 : 1);
  return 0;
}

DWORD WINAPI TakeScanTurn(LPVOID entered) {
  ScanWindowTurn turn;
  InterlockedExchange(static_cast<LONG*>(entered), 1);
  return 0;
}

// Runs `body` on a thread of its own and answers whether it ended within `milliseconds`.
bool EndsWithin(LPTHREAD_START_ROUTINE body, LONG* result, DWORD milliseconds, HANDLE* thread) {
  *thread = CreateThread(nullptr, 0, body, result, 0, nullptr);
  return *thread && WaitForSingleObject(*thread, milliseconds) == WAIT_OBJECT_0;
}

TEST(ThreadCall, TheSameThreadIsToldItsCallIsNested) {
  LONG result = 0;
  HANDLE thread = nullptr;
  EXPECT_TRUE(EndsWithin(&MarkTwice, &result, 10000, &thread)) << "a nested call on the same thread hangs";
  EXPECT_EQ(1, result);
  if (thread) CloseHandle(thread);
}

TEST(ThreadCall, AnotherThreadsCallIsNotNestedAndDoesNotWait) {
  LONG result = 0;
  HANDLE thread = nullptr;
  {
    ThreadCall inProgress;
    EXPECT_TRUE(EndsWithin(&MarkOnce, &result, 10000, &thread)) << "another thread waited for a call in progress";
  }
  EXPECT_EQ(1, result);
  if (thread) CloseHandle(thread);
}

TEST(ScanWindowTurn, ASecondTurnWaitsUntilTheFirstHasEnded) {
  LONG entered = 0;
  HANDLE thread = nullptr;
  {
    ScanWindowTurn first;
    EXPECT_FALSE(EndsWithin(&TakeScanTurn, &entered, 200, &thread)) << "two scan windows at once";
    EXPECT_EQ(0, InterlockedCompareExchange(&entered, 0, 0));
  }
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000)) << "the second scan never got its turn";
  EXPECT_EQ(1, entered);
  CloseHandle(thread);
}

}  // namespace
