// zeroed_block_posix.cpp: the call's large zero-filled blocks, mapped from the system once and kept
// between calls (a block handed back is zero-filled again, as far as it was written, before it is kept), and
// unmapped at unload.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "host/platform.h"
#include "host/zeroed_block.h"

namespace {

// The most blocks kept: the three a call uses.
constexpr int kKeptBlocks = 3;
// The head of a block that is zeroed with memset on release (a typical call writes far less); the written pages
// past it are handed back to the system with MADV_DONTNEED, which reads as zeros again (private anonymous
// pages), so that no page a large call touched stays resident and no written byte survives into the next call.
// (It costs half of mapping the rest afresh with MAP_FIXED.) Pages past the written part were never touched.
constexpr std::size_t kZeroedHead = 32 * 1024;

struct KeptBlock {
  char* data;
  std::size_t size;
};

std::mutex g_keptMutex;
KeptBlock g_kept[kKeptBlocks];
int g_keptCount = 0;

char* MapBlock(std::size_t size) {
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : static_cast<char*>(block);
}

// Zero-fills the block's first `written` bytes again (the rest is still zero); false when the system refused
// (the block is then unmapped).
bool ZeroAgain(char* block, std::size_t size, std::size_t written) {
  const long page = sysconf(_SC_PAGESIZE);
  const PagesToHandBack pages =
      ZeroWrittenHead(block, size, written, kZeroedHead, page > 0 ? static_cast<std::size_t>(page) : 4096);
  return pages.length == 0 || madvise(block + pages.offset, pages.length, MADV_DONTNEED) == 0;
}

// Takes a kept block of `size` bytes out of the list; nullptr when none is kept.
char* TakeKeptBlock(std::size_t size) {
  std::lock_guard<std::mutex> lock(g_keptMutex);
  for (int i = 0; i < g_keptCount; ++i) {
    if (g_kept[i].size != size) continue;
    char* block = g_kept[i].data;
    g_kept[i] = g_kept[--g_keptCount];
    return block;
  }
  return nullptr;
}

bool KeepBlock(char* block, std::size_t size) {
  std::lock_guard<std::mutex> lock(g_keptMutex);
  if (g_keptCount == kKeptBlocks) return false;
  g_kept[g_keptCount++] = {block, size};
  return true;
}

}  // namespace

char* AllocateZeroedBlock(std::size_t size) {
  if (char* kept = TakeKeptBlock(size)) return kept;
  return MapBlock(size);
}

void FreeZeroedBlock(char* block, std::size_t size, std::size_t written) {
  if (!block) return;
  if (ZeroAgain(block, size, written) && KeepBlock(block, size)) return;
  munmap(block, size);
}

void ReleaseKeptBlocks() {
  std::lock_guard<std::mutex> lock(g_keptMutex);
  for (int i = 0; i < g_keptCount; ++i) munmap(g_kept[i].data, g_kept[i].size);
  g_keptCount = 0;
}
