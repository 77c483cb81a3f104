// gateway_process.h: the gateway simulator as a child process on loopback, for the whole-call
// measurements.
#pragma once

#include <string>
#include <vector>

class GatewayProcess {
 public:
  // Starts the simulator with --port 0 and the given options and waits (at most 10 s) for its
  // "listening on URL" line; url() is empty when that failed.
  GatewayProcess(const std::string& executable, const std::vector<std::string>& options);
  ~GatewayProcess();
  GatewayProcess(const GatewayProcess&) = delete;
  GatewayProcess& operator=(const GatewayProcess&) = delete;

  const std::string& url() const { return url_; }

 private:
  int pid_ = -1;
  int output_ = -1;
  std::string url_;
};
