// sm4_bulk.cpp: SM4 on many blocks at once (ECB): the plain block-by-block path and the choice between it and
// the vector paths that sm4_paths_<family>.cpp lists for the processor family.
#include "crypto/sm4_bulk.h"

#include "crypto/sm4.h"

namespace {

constexpr std::size_t kBlockSize = 16;

bool AlwaysAvailable() { return true; }

const Sm4BulkPath kPlainPath = {"plain", "plain (Sm4CryptBlock on each block, byte-table S-box)", &Sm4CryptBlocksPlain,
                                &AlwaysAvailable};

const Sm4BulkPath& ChoosePath() {
  const Sm4BulkPathList vector = Sm4VectorPaths();
  for (std::size_t i = 0; i < vector.count; ++i) {
    if (vector.paths[i].available()) return vector.paths[i];
  }
  return kPlainPath;
}

}  // namespace

const Sm4BulkPath& Sm4PlainPath() { return kPlainPath; }

const Sm4BulkPath& Sm4ChosenPath() {
  static const Sm4BulkPath& chosen = ChoosePath();
  return chosen;
}

void Sm4CryptBlocksPlain(const std::uint32_t roundKeys[32], const unsigned char* input, unsigned char* output,
                         std::size_t blockCount) {
  for (std::size_t i = 0; i < blockCount; ++i)
    Sm4CryptBlock(roundKeys, input + kBlockSize * i, output + kBlockSize * i);
}

void Sm4CryptBlocks(const std::uint32_t roundKeys[32], const unsigned char* input, unsigned char* output,
                    std::size_t blockCount) {
  Sm4ChosenPath().crypt(roundKeys, input, output, blockCount);
}
