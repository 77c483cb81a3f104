// zeroed_block_win.cpp: the call's large zero-filled blocks, committed from the system once and kept
// between calls (a block handed back is zero-filled again, as far as it was written, before it is kept), and
// released at unload.
#include <windows.h>

#include <cstring>

#include "host/platform.h"
#include "host/zeroed_block.h"

namespace {

// The most blocks kept: the three a call uses.
constexpr int kKeptBlocks = 3;
// The head of a block that is zeroed with memset on release; the written part past it is decommitted and
// committed again, which gives zero-filled pages that cost nothing until they are touched, so that no page a
// large call touched stays resident and no written byte survives into the next call. Pages past the written
// part were never touched.
constexpr std::size_t kZeroedHead = 64 * 1024;  // a multiple of the allocation granularity
constexpr std::size_t kPageSize = 4096;           // x86 and x64

struct KeptBlock {
  char* data;
  std::size_t size;
};

SRWLOCK g_keptLock = SRWLOCK_INIT;
KeptBlock g_kept[kKeptBlocks];
int g_keptCount = 0;

// Zero-fills the block's first `written` bytes again (the rest is still zero); false when the system refused.
bool ZeroAgain(char* block, std::size_t size, std::size_t written) {
  const PagesToHandBack pages = ZeroWrittenHead(block, size, written, kZeroedHead, kPageSize);
  char* const from = block + pages.offset;
  return pages.length == 0 || (VirtualFree(from, pages.length, MEM_DECOMMIT) &&
                               VirtualAlloc(from, pages.length, MEM_COMMIT, PAGE_READWRITE) == from);
}

// Takes a kept block of `size` bytes out of the list; nullptr when none is kept.
char* TakeKeptBlock(std::size_t size) {
  char* block = nullptr;
  AcquireSRWLockExclusive(&g_keptLock);
  for (int i = 0; i < g_keptCount; ++i) {
    if (g_kept[i].size != size) continue;
    block = g_kept[i].data;
    g_kept[i] = g_kept[--g_keptCount];
    break;
  }
  ReleaseSRWLockExclusive(&g_keptLock);
  return block;
}

bool KeepBlock(char* block, std::size_t size) {
  AcquireSRWLockExclusive(&g_keptLock);
  const bool kept = g_keptCount < kKeptBlocks;
  if (kept) g_kept[g_keptCount++] = {block, size};
  ReleaseSRWLockExclusive(&g_keptLock);
  return kept;
}

}  // namespace

char* AllocateZeroedBlock(std::size_t size) {
  if (char* kept = TakeKeptBlock(size)) return kept;
  // Committed pages come zero-filled and cost nothing until they are touched.
  return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void FreeZeroedBlock(char* block, std::size_t size, std::size_t written) {
  if (!block) return;
  if (ZeroAgain(block, size, written) && KeepBlock(block, size)) return;
  VirtualFree(block, 0, MEM_RELEASE);
}

void ReleaseKeptBlocks() {
  AcquireSRWLockExclusive(&g_keptLock);
  for (int i = 0; i < g_keptCount; ++i) VirtualFree(g_kept[i].data, 0, MEM_RELEASE);
  g_keptCount = 0;
  ReleaseSRWLockExclusive(&g_keptLock);
}
