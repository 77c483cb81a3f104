// zeroed_block_win.cpp: the call's large zero-filled blocks, committed straight from the system.
#include <windows.h>

#include "host/platform.h"

char* AllocateZeroedBlock(std::size_t size) {
  // Committed pages come zero-filled and cost nothing until they are touched.
  return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void FreeZeroedBlock(char* block, std::size_t) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}
