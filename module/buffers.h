// buffers.h: the three module-wide text buffers that outlive a call.
#pragma once

#include <cstddef>

constexpr std::size_t kGatewayUrlSize = 512;
constexpr std::size_t kAppKeySize = 512;
constexpr std::size_t kResultCodeSize = 128;

// The gateway URL of the current call; read by the transport when it posts.
extern char g_szGatewayUrl[kGatewayUrlSize];
// The application key of the current call; sealed to derive the data key.
extern char g_szAppKey[kAppKeySize];
// The result code of the last call; its address is what the export returns.
extern char g_szResultCode[kResultCodeSize];
