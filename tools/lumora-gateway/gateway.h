// gateway.h: the gateway simulator: its settings, the answer to one request, and the server.
#pragma once

#include <functional>
#include <string>

// The demo credentials the simulator uses when none are given (not secrets).
constexpr const char* kGatewayDemoAppId = "DEMO0000000000000000000000000001";
constexpr const char* kGatewayDemoAppKey = "00112233445566778899AABBCCDDEEFF";

struct GatewaySettings {
  std::string host = "127.0.0.1";
  int port = 0;               // 0: any free port
  std::string certFile;       // both set: HTTPS
  std::string keyFile;
  std::string appId = kGatewayDemoAppId;
  std::string appKey = kGatewayDemoAppKey;
  std::string recordFile;     // each raw request body is appended here, one per line
  std::string answersFolder;  // the files that /file/NAME serves
  std::string dataFolder;     // the JSON files that /data/NAME seals into a success answer
  long latencyMs = 0;         // the wait before each answer
  bool quiet = false;
  long maxRequests = 0;       // 0: no limit
};

// One request as the simulator sees it.
struct GatewayRequest {
  std::string method;
  std::string path;
  std::function<std::string(const char*)> param;  // a query parameter, "" when absent
  std::string body;
};

// What the simulator answers.
struct GatewayReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json;charset=UTF-8";
  std::string location;    // set: a redirect
  std::string headerName;  // set: one more header line, with headerValue
  std::string headerValue;
  bool gzip = false;       // send the body gzip-encoded
  bool hang = false;       // answer nothing until the connection is given up
  std::string log;         // what the simulator prints about the request
};

// Builds the answer to one request: the success answer, or the fault the path names.
GatewayReply AnswerRequest(const GatewaySettings& settings, const GatewayRequest& request);

// The answering paths with a line of help each, for --help.
std::string DescribeRoutes();

// Binds, prints "listening on URL" and serves until a signal or maxRequests; the exit status.
int RunGateway(const GatewaySettings& settings);
