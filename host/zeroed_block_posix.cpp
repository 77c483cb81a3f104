// zeroed_block_posix.cpp: the call's large zero-filled blocks, mapped straight from the system.
#include <sys/mman.h>

#include "host/platform.h"

char* AllocateZeroedBlock(std::size_t size) {
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : static_cast<char*>(block);
}

void FreeZeroedBlock(char* block, std::size_t size) {
  if (block) munmap(block, size);
}
