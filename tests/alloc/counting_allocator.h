// counting_allocator.h: the allocation counter of the allocation-failure test: every malloc, calloc,
// realloc, operator new and large block of an armed thread is counted, and one of them, or every
// one from some point on, is made to fail.
#pragma once

enum class FailureMode {
  kOnce,       // only allocation number k fails
  kFromThenOn  // allocation number k and every later one fail (memory stays exhausted)
};

// Starts counting on the calling thread; allocation number `k` (from 1) fails as `mode` says,
// 0 fails none. Allocations of other threads are neither counted nor failed. `showStack` prints
// where the first failing allocation was asked for.
void ArmAllocationFailure(long k, FailureMode mode = FailureMode::kOnce, bool showStack = false);

// Stops counting; answers how many allocations the armed thread asked for meanwhile.
long DisarmAllocationFailure();

// True when the last armed stretch reached allocation number k.
bool AllocationFailureInjected();
