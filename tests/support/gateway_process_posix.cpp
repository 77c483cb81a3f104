// gateway_process_posix.cpp: starting the gateway simulator with fork and exec, reading its listening
// line from its output file, and stopping it.
#include "tests/support/gateway_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kListeningPrefix = "listening on ";
constexpr int kPolls = 200;  // of 50 ms: 10 s
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// Runs in the forked child and never returns. If the output file cannot be opened, standard output
// stays the one inherited from the parent.
[[noreturn]] void RunChild(const std::vector<std::string>& arguments, const std::string& outputFile) {
  const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) dup2(fd, STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied from the
  // test process. WaitForExit then gives 127.
  _exit(127);
}

}  // namespace

GatewayProcess::GatewayProcess(const std::string& executable, const std::vector<std::string>& options,
                               const std::string& outputFile)
    : output_(outputFile) {
  std::vector<std::string> arguments = {executable};
  arguments.insert(arguments.end(), options.begin(), options.end());
  // A failed fork leaves -1 here, which HasExited counts as ended, so Stop never calls kill(-1),
  // which would signal every process it may.
  pid_ = fork();
  if (pid_ == 0) RunChild(arguments, output_);
}

GatewayProcess::~GatewayProcess() { Stop(); }

std::string GatewayProcess::WaitForUrl() {
  const std::string prefix = kListeningPrefix;
  for (int i = 0; i < kPolls; ++i) {
    const std::string text = Output();
    const std::size_t end = text.find('\n');
    // The newline must be there too, so that a half-written line never gives a cut-off URL.
    if (text.rfind(prefix, 0) == 0 && end != std::string::npos) return text.substr(prefix.size(), end - prefix.size());
    if (HasExited()) return "";
    std::this_thread::sleep_for(kPollInterval);
  }
  return "";
}

int GatewayProcess::WaitForExit() {
  for (int i = 0; i < kPolls && !HasExited(); ++i) std::this_thread::sleep_for(kPollInterval);
  // -1 stands for a timeout, a failed fork and an end by signal alike.
  return HasExited() && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

std::string GatewayProcess::Output() const {
  std::ifstream file(output_, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool GatewayProcess::HasExited() {
  if (pid_ <= 0) return true;
  // A child can be reaped only once, so exited_ and status_ keep the result for later calls.
  if (!exited_) exited_ = waitpid(pid_, &status_, WNOHANG) == pid_;
  return exited_;
}

void GatewayProcess::Stop() {
  if (HasExited()) return;
  kill(pid_, SIGTERM);
  // 100 polls of 50 ms make the 5 s of grace.
  for (int i = 0; i < kPolls / 2 && !HasExited(); ++i) std::this_thread::sleep_for(kPollInterval);
  if (!HasExited()) {
    kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait ends soon and leaves no zombie.
    waitpid(pid_, &status_, 0);
    exited_ = true;
  }
}
