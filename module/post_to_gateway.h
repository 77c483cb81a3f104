// post_to_gateway.h: the pipeline's way of posting: the transport, aimed at the module-wide gateway URL.
#pragma once

// Posts the envelope to the URL in g_szGatewayUrl (the transport's PostToUrl contract).
int PostToGateway(char* message, const char* envelope, char* answer, char* detail);
