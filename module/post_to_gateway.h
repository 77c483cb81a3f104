// post_to_gateway.h: the pipeline's way of posting: the transport, aimed at the call's gateway URL.
#pragma once

#include "host/codepage.h"
#include "host/text_block.h"

// Posts the envelope to `url` (the call's own copy of the URL that g_szGatewayUrl also holds) by the transport's
// PostToUrl contract, receiving the answer into the call's block.
int PostToGateway(const char* url, char* message, const char* envelope, TextBlock& answer, char* detail,
                  const CallCodePage& page);
