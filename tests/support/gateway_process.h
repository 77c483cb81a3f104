// gateway_process.h: the built gateway simulator run as a child process on loopback, for the tests and
// the benchmarks (gateway_process_posix.cpp).
#pragma once

#include <string>
#include <vector>

// The simulator started with the given options, its standard output in `outputFile`; ended (SIGTERM,
// then SIGKILL after 5 s) when the object goes.
class GatewayProcess {
 public:
  GatewayProcess(const std::string& executable, const std::vector<std::string>& options,
                 const std::string& outputFile);
  ~GatewayProcess();
  GatewayProcess(const GatewayProcess&) = delete;
  GatewayProcess& operator=(const GatewayProcess&) = delete;

  // The URL of the first line, "listening on URL", or "" when none came within 10 s.
  std::string WaitForUrl();
  // Waits up to 10 s for the process to end by itself; its exit status, or -1.
  int WaitForExit();
  // What the simulator has printed so far.
  std::string Output() const;
  // The child's process id (-1 when it could not be started).
  int Pid() const { return pid_; }

 private:
  bool HasExited();
  void Stop();

  std::string output_;
  int pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
};
