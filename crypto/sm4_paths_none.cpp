// sm4_paths_none.cpp: no SM4 vector path, for processor families without one; Sm4CryptBlocks takes the plain path.
#include "crypto/sm4_bulk.h"

Sm4BulkPathList Sm4VectorPaths() { return {nullptr, 0}; }
