// gateway_process.h: the built gateway simulator run as a child process for a test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

// lumora-gateway started with the given options, its stdout in a file; ended when the object goes.
class GatewayProcess {
 public:
  GatewayProcess(const TempFolder& folder, const std::vector<std::string>& options)
      : output_(folder.path() + "gateway.out") {
    std::vector<std::string> arguments = {LUMORA_GATEWAY_EXE};
    arguments.insert(arguments.end(), options.begin(), options.end());
    pid_ = fork();
    if (pid_ == 0) RunChild(arguments);
  }
  ~GatewayProcess() { Stop(); }

  // The URL of the "listening on" line, or "" when none came within 10 s.
  std::string WaitForUrl() {
    const std::string prefix = "listening on ";
    for (int i = 0; i < 200; ++i) {
      const std::string text = ReadFileBytes(output_);
      const std::size_t end = text.find('\n');
      if (text.rfind(prefix, 0) == 0 && end != std::string::npos) {
        return text.substr(prefix.size(), end - prefix.size());
      }
      if (HasExited()) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }

  // Waits up to 10 s for the process to end by itself; its exit status, or -1.
  int WaitForExit() {
    for (int i = 0; i < 200 && !HasExited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return HasExited() && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  std::string Output() const { return ReadFileBytes(output_); }

 private:
  [[noreturn]] void RunChild(const std::vector<std::string>& arguments) {
    const int fd = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }

  bool HasExited() {
    if (exited_) return true;
    exited_ = waitpid(pid_, &status_, WNOHANG) == pid_;
    return exited_;
  }

  void Stop() {
    if (pid_ <= 0 || HasExited()) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && !HasExited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!HasExited()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
  }

  std::string output_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
};

