// buffers.cpp: storage of the module-wide text buffers (zero when the module loads).
#include "module/buffers.h"

char g_szGatewayUrl[kGatewayUrlSize];
char g_szAppKey[kAppKeySize];
char g_szResultCode[kResultCodeSize];
char g_szOutOfMemoryResult[kOutOfMemoryResultSize] = "{\"code\":-6,\"codeMessage\":\"out of memory\"}";
char g_szOutOfMemoryPage[64];
