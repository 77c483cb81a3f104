// post_to_gateway.cpp: the transport takes its URL as a parameter; the call hands it its own copy.
#include "module/post_to_gateway.h"

#include "transport/http_post.h"

int PostToGateway(const char* url, char* message, const char* envelope, TextBlock& answer, char* detail,
                  const CallCodePage& page) {
  return PostToUrl(url, message, envelope, answer, detail, page);
}
