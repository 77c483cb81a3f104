// transaction.h: one transaction, from the host's request to the result JSON.
#pragma once

#include <json/value.h>

#include <string>

#include "host/codepage.h"
#include "host/text_block.h"
#include "module/call_context.h"

// How the pipeline posts its envelope to the call's URL: PostToGateway's contract (0 and the answer in `answer` up
// to its first NUL, or non-zero, the error text in `message` in the call's code page and why, when known, in
// `detail`; both kMessageSize bytes). The answer block comes zero-filled and may be grown (TextBlock::Reserve);
// it must be left with no other byte written, also when the post fails or throws: the pipeline clears it only as
// far as the answer's text reaches.
using PostFunction = int (*)(const char* url, char* message, const char* envelope, TextBlock& answer, char* detail,
                             const CallCodePage& page);

// Runs the whole pipeline for one call in its context and answers the result code ("0000", "-1" ... "-6");
// `resultJson` receives the result JSON in the host's code page of the call.
std::string RunTransaction(CallContext& context, const char* url, const char* request, std::string& resultJson);

// The same pipeline with another way of posting (tests and fuzzing drive each half with it); without a context,
// in one of its own for an ANSI host.
std::string RunTransactionWith(CallContext& context, PostFunction post, const char* url, const char* request,
                               std::string& resultJson);
std::string RunTransactionWith(PostFunction post, const char* url, const char* request, std::string& resultJson);

// A failure result for the host: always JSON, every text a standard quoted string (each byte 0x5C, the second
// byte of a double-byte character included, as "\\", for a host that reads its code page byte by byte).
std::string WriteForHost(const Json::Value& value);
