// hex_paths_none.cpp: processor families without a hexadecimal vector path: the table path decodes.
#include "crypto/hex_decode.h"

HexDecoder HexVectorPath() { return nullptr; }
