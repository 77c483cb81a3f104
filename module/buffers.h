// buffers.h: the module-wide text buffers that outlive a call.
#pragma once

#include <cstddef>

#include "host/limits.h"

// The module-wide buffers hold the latest call's values; each is written under ModuleBuffersLock
// (module/call_sync.h) at the moment a call writes it. A call reads its own copies, never these.
//
// The gateway URL of the latest call to start.
extern char g_szGatewayUrl[kGatewayUrlSize];
// The application key of the latest call to start.
extern char g_szAppKey[kAppKeySize];
// The result code of the latest call to end.
extern char g_szResultCode[kResultCodeSize];

// The result for memory exhaustion as last written for a code page (ASCII before the first call), and the name
// of that code page: a call copies it when its code page is the same, instead of writing it again.
constexpr std::size_t kOutOfMemoryResultSize = 128;
extern char g_szOutOfMemoryResult[kOutOfMemoryResultSize];
extern char g_szOutOfMemoryPage[64];
