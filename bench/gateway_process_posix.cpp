// gateway_process_posix.cpp: starting the gateway simulator with posix_spawn, reading its
// listening line through a pipe, and stopping it with SIGTERM.
#include "bench/gateway_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

// Runs a child process on loopback and learns its address from the first line it prints. The
// constructor ties the child's standard output to a pipe, waits for that line and stores the URL;
// any failure leaves the URL empty. The read end stays open for the object's whole life, and the
// destructor uses the stored process id and descriptor to know what there is to release.
extern char** environ;

namespace {

constexpr const char* kListeningPrefix = "listening on ";
constexpr int kStartTimeoutMs = 10000;

// The first line of the child's output, within the time limit.
std::string ReadFirstLine(int fd) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (line.find('\n') == std::string::npos) {
    // Recomputed on each round, so output arriving in small pieces cannot stretch the total limit.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) return "";
    char buffer[256];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return "";
    line.append(buffer, static_cast<std::size_t>(got));
  }
  return line.substr(0, line.find('\n'));
}

}  // namespace

GatewayProcess::GatewayProcess(const std::string& executable, const std::vector<std::string>& options) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return;
  std::vector<std::string> arguments = {executable, "--host", "127.0.0.1", "--port", "0", "--quiet"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  std::vector<char*> argv;
  // argv points into the strings of `arguments`, which must not change until the spawn is done.
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Without closing the parent's write end, a child that dies early would never cause end of file,
  // and the read would wait out the full time limit.
  close(pipeEnds[1]);
  output_ = pipeEnds[0];
  if (spawned != 0) return;
  pid_ = pid;
  const std::string line = ReadFirstLine(output_);
  if (line.compare(0, std::strlen(kListeningPrefix), kListeningPrefix) == 0)
    url_ = line.substr(std::strlen(kListeningPrefix));
}

GatewayProcess::~GatewayProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Collects the exit status so that no zombie remains; it blocks until the child has ended.
    waitpid(pid_, &status, 0);
  }
  if (output_ >= 0) close(output_);
}
