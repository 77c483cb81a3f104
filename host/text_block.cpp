// text_block.cpp: the call's text blocks over the kept zero-filled blocks (zeroed_block_*.cpp) or the heap,
// and the claim on the kept blocks.
#include "host/text_block.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/platform.h"

namespace {

// A grown block's first size: a request, its envelope and a short answer of a typical call fit.
constexpr std::size_t kFirstGrownSize = 4096;

std::atomic<bool> g_keptBlocksClaimed{false};

}  // namespace

TextBlock::~TextBlock() {
  if (!data_) return;
  if (kind_ == Kind::kKept) {
    FreeZeroedBlock(data_, kTextBlockSize, written_);
    return;
  }
  std::memset(data_, 0, written_);
  std::free(data_);
}

void TextBlock::Allocate() {
  if (kind_ == Kind::kKept) {
    data_ = AllocateZeroedBlock(kTextBlockSize);
    capacity_ = kTextBlockSize;
  } else {
    data_ = static_cast<char*>(std::calloc(kFirstGrownSize, 1));
    capacity_ = kFirstGrownSize;
  }
  if (!data_) {
    capacity_ = 0;
    throw std::bad_alloc();
  }
}

bool TextBlock::Reserve(std::size_t bytes) {
  if (bytes > kTextBlockSize) return false;
  if (bytes <= capacity_) return true;
  // Doubling keeps an answer received piece by piece from being copied more than about twice.
  const std::size_t size = std::min(kTextBlockSize, std::max(bytes, 2 * capacity_));
  char* grown = static_cast<char*>(std::calloc(size, 1));
  if (!grown) throw std::bad_alloc();
  std::memcpy(grown, data_, written_);
  std::memset(data_, 0, written_);
  std::free(data_);
  data_ = grown;
  capacity_ = size;
  return true;
}

void TextBlock::Wrote(std::size_t bytes) { written_ = std::max(written_, std::min(bytes, capacity_)); }

void TextBlock::TextWritten() { Wrote(strnlen(data_, capacity_) + 1); }

void TextBlock::Clear() { std::memset(data_, 0, strnlen(data_, capacity_)); }

bool TextBlock::Hold(const std::string& text) { return Hold(text, "", 0, ""); }

bool TextBlock::Hold(const std::string& head, const char* middle, std::size_t middleLength, const std::string& tail) {
  const std::size_t length = head.size() + middleLength + tail.size();
  if (!Reserve(length + 1)) return false;
  Wrote(length + 1);
  std::memcpy(data_, head.data(), head.size());
  std::memcpy(data_ + head.size(), middle, middleLength);
  std::memcpy(data_ + head.size() + middleLength, tail.c_str(), tail.size() + 1);
  return true;
}

bool ClaimKeptBlocks() { return !g_keptBlocksClaimed.exchange(true, std::memory_order_acquire); }

void ReturnKeptBlocks() { g_keptBlocksClaimed.store(false, std::memory_order_release); }
