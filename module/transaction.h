// transaction.h: one transaction, from the host's request to the result JSON.
#pragma once

#include <json/value.h>

#include <string>

// How the pipeline posts its envelope: PostToGateway's contract (0 and the answer in `answer` up to its first NUL,
// or non-zero, the error text in `message` and why, when known, in `detail`; both kMessageSize bytes). The
// answer block comes zero-filled and must be left with no other byte written, also when the post fails or
// throws: the pipeline clears it only as far as the answer's text reaches.
using PostFunction = int (*)(char* message, const char* envelope, char* answer, char* detail);

// Runs the whole pipeline for one call and answers the result code ("0000", "-1" ... "-6");
// `resultJson` receives the result JSON in the host's code page of the call.
std::string RunTransaction(const char* url, const char* request, std::string& resultJson);

// The same pipeline with another way of posting (tests and fuzzing drive each half with it).
std::string RunTransactionWith(PostFunction post, const char* url, const char* request, std::string& resultJson);

// A failure result for the host: always JSON, every text a standard quoted string (each byte 0x5C, the second
// byte of a double-byte character included, as "\\", for a host that reads its code page byte by byte).
std::string WriteForHost(const Json::Value& value);
