// transaction.h: one transaction, from the host's request to the result JSON.
#pragma once

#include <json/value.h>

#include <string>

// How the pipeline posts its envelope: PostToGateway's contract (0 and the answer in `answer`,
// or non-zero, the error text in `message` and why, when known, in `detail`; both kMessageSize bytes).
using PostFunction = int (*)(char* message, const char* envelope, char* answer, char* detail);

// Runs the whole pipeline for one call and answers the result code ("0000", "-1" ... "-6");
// `resultJson` receives the result in the module's text form (ANSI code page).
std::string RunTransaction(const char* url, const char* request, std::string& resultJson);

// The same pipeline with another way of posting (tests and fuzzing drive each half with it).
std::string RunTransactionWith(PostFunction post, const char* url, const char* request, std::string& resultJson);

// A result for the host, which reads it byte by byte in the ANSI code page: always JSON, in the
// module's text form wherever that is JSON, the second byte 0x5C of a double-byte character as "\\".
std::string WriteForHost(const Json::Value& value);
