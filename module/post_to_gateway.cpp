// post_to_gateway.cpp: the transport takes its URL as a parameter; the module keeps it in g_szGatewayUrl.
#include "module/post_to_gateway.h"

#include "module/buffers.h"
#include "transport/http_post.h"

int PostToGateway(char* message, const char* envelope, char* answer, char* detail) {
  return PostToUrl(g_szGatewayUrl, message, envelope, answer, detail);
}
