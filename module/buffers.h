// buffers.h: the module-wide text buffers that outlive a call.
#pragma once

#include <cstddef>

#include "host/limits.h"

// The gateway URL of the current call; handed to the transport when it posts.
extern char g_szGatewayUrl[kGatewayUrlSize];
// The application key of the current call; sealed to derive the data key.
extern char g_szAppKey[kAppKeySize];
// The result code of the last call.
extern char g_szResultCode[kResultCodeSize];

// The result for memory exhaustion, prepared at the start of each call while memory is there (ASCII
// until then, and when even that fails), so that it can be written without allocating.
constexpr std::size_t kOutOfMemoryResultSize = 128;
extern char g_szOutOfMemoryResult[kOutOfMemoryResultSize];
