// counting_allocator.cpp: replaces malloc, calloc, realloc, free and the operator new and delete
// family of the test program with counting forms that pass on to AddressSanitizer's allocator
// (whose LeakSanitizer then sees every block), and the module's large-block functions, which count too
// (linked in place of host/zeroed_block_posix.cpp).
#include "counting_allocator.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>

#include "host/platform.h"

// AddressSanitizer's own entry points, which the program's malloc would otherwise hide.
extern "C" void* __interceptor_malloc(std::size_t size);
extern "C" void* __interceptor_calloc(std::size_t count, std::size_t size);
extern "C" void* __interceptor_realloc(void* block, std::size_t size);
extern "C" void __interceptor_free(void* block);

namespace {

struct Counter {
  bool armed = false;
  long count = 0;
  long failAt = 0;
  FailureMode mode = FailureMode::kOnce;
  bool injected = false;
  bool showStack = false;
};

// Plain data with a constant initialiser: reading it allocates nothing.
thread_local Counter t_counter;

// Counts one allocation of an armed thread; true when it is to fail.
bool CountAndDecide() {
  Counter& c = t_counter;
  if (!c.armed) return false;
  ++c.count;
  if (c.failAt == 0) return false;
  const bool fail = c.mode == FailureMode::kOnce ? c.count == c.failAt : c.count >= c.failAt;
  if (fail && !c.injected && c.showStack) __sanitizer_print_stack_trace();
  if (fail) c.injected = true;
  return fail;
}

void* NewBlock(std::size_t size) {
  if (CountAndDecide()) return nullptr;
  return __interceptor_malloc(size ? size : 1);
}

void* NewAlignedBlock(std::size_t size, std::align_val_t alignment) {
  if (CountAndDecide()) return nullptr;
  void* block = nullptr;
  const std::size_t align = static_cast<std::size_t>(alignment);
  if (posix_memalign(&block, align < sizeof(void*) ? sizeof(void*) : align, size ? size : 1) != 0) return nullptr;
  return block;
}

void* NewOrThrow(void* block) {
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace

void ArmAllocationFailure(long k, FailureMode mode, bool showStack) {
  t_counter.showStack = showStack;
  t_counter.count = 0;
  t_counter.failAt = k;
  t_counter.mode = mode;
  t_counter.injected = false;
  t_counter.armed = true;
}

long DisarmAllocationFailure() {
  t_counter.armed = false;
  return t_counter.count;
}

bool AllocationFailureInjected() { return t_counter.injected; }

// The module's large blocks, as host/zeroed_block_posix.cpp maps them; each counts as an allocation.
char* AllocateZeroedBlock(std::size_t size) {
  if (CountAndDecide()) return nullptr;
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : static_cast<char*>(block);
}

void FreeZeroedBlock(char* block, std::size_t size, std::size_t) {
  if (block) munmap(block, size);
}

void ReleaseKeptBlocks() {}  // nothing is kept here

extern "C" void* malloc(std::size_t size) {
  if (CountAndDecide()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __interceptor_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
  if (CountAndDecide()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __interceptor_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size) {
  if (CountAndDecide()) {
    errno = ENOMEM;
    return nullptr;  // the old block stays the caller's
  }
  return __interceptor_realloc(block, size);
}

extern "C" void free(void* block) { __interceptor_free(block); }

void* operator new(std::size_t size) { return NewOrThrow(NewBlock(size)); }
void* operator new[](std::size_t size) { return NewOrThrow(NewBlock(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size); }
void* operator new(std::size_t size, std::align_val_t a) { return NewOrThrow(NewAlignedBlock(size, a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return NewOrThrow(NewAlignedBlock(size, a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return NewAlignedBlock(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return NewAlignedBlock(size, a);
}

void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, std::size_t) noexcept { free(block); }
void operator delete[](void* block, std::size_t) noexcept { free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { free(block); }
void operator delete(void* block, std::align_val_t) noexcept { free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { free(block); }
