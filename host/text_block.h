// text_block.h: a call's large zero-filled text blocks: the kept ones of the first call in progress, or blocks
// that grow as far as an overlapping call's texts need.
#pragma once

#include <cstddef>
#include <string>

#include "host/limits.h"

// One of a call's large zero-filled blocks (envelope, payload, answer), at most kTextBlockSize bytes. A kept block
// is one of the blocks the module keeps between calls, kTextBlockSize bytes from the start (pages never written
// cost nothing); a grown block starts small and grows, zero-filled, as far as Reserve asks, so that many calls at
// once need no 30 MiB each. The block knows how far it may have been written, so that handing it back clears no
// more than that (and clears all of it: no byte of a call survives it).
class TextBlock {
 public:
  enum class Kind { kKept, kGrown };

  explicit TextBlock(Kind kind) : kind_(kind) {}
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;
  ~TextBlock();

  // Makes the block (throws std::bad_alloc when it cannot be had).
  void Allocate();
  char* data() { return data_; }
  const char* data() const { return data_; }
  // The bytes the block holds now (kTextBlockSize for a kept one).
  std::size_t capacity() const { return capacity_; }

  // Makes the block hold at least `bytes` bytes (the text is kept, the rest is zero); false when `bytes` is over
  // kTextBlockSize. data() may move. Throws std::bad_alloc when memory runs out.
  bool Reserve(std::size_t bytes);

  // Records that the block's first `bytes` bytes may have been written (before the writing, where it can fail
  // midway); a text and its NUL: TextWritten.
  void Wrote(std::size_t bytes);
  void TextWritten();

  // Zero-fills the block again; only the bytes of its text were ever written.
  void Clear();

  // Puts a text and its NUL into the block; false when it does not fit a block of kTextBlockSize bytes.
  bool Hold(const std::string& text);
  // Puts the text head + middle + tail and its NUL into the block; false as Hold.
  bool Hold(const std::string& head, const char* middle, std::size_t middleLength, const std::string& tail);

 private:
  const Kind kind_;
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t written_ = 0;
};

// The kept blocks are one call's at a time: the call that claims them (the first of overlapping calls) uses
// them, every other call grows its own. ClaimKeptBlocks answers whether the caller got them; the caller that
// did hands them back with ReturnKeptBlocks once its blocks are freed. Lock-free; throws nothing.
bool ClaimKeptBlocks();
void ReturnKeptBlocks();
