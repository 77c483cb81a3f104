// zeroed_block.h: what both platforms' block files do to clear a block handed back (zeroed_block_*.cpp).
#pragma once

#include <cstddef>
#include <cstring>

// The pages a written block hands back to the system, past the head that is zeroed by hand.
struct PagesToHandBack {
  std::size_t offset;  // the head's end (a multiple of the page size)
  std::size_t length;  // up to the written end rounded up to whole pages, within the block; 0: none
};

// Zeroes the block's head as far as the block was written, and answers the written pages past the head.
inline PagesToHandBack ZeroWrittenHead(char* block, std::size_t size, std::size_t written, std::size_t head,
                                       std::size_t page) {
  if (written > size) written = size;
  if (written <= head) {
    std::memset(block, 0, written);
    return {head, 0};
  }
  std::memset(block, 0, head);
  std::size_t end = written % page != 0 ? written + page - written % page : written;
  if (end > size) end = size;
  return {head, end - head};
}
