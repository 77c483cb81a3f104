// system_call_trace.cpp: strace -f -p (this process) into a file of a temporary folder; the markers are
// writes to descriptor -1, which fail at once and show in the trace with their text.
#include "bench/system_call_trace.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

constexpr const char* kMarker = "lumora-bench stretch ";

// The TracerPid of this process's status: non-zero once a tracer is attached.
long TracerPid() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 10, "TracerPid:") == 0) return std::strtol(line.c_str() + 10, nullptr, 10);
  }
  return 0;
}

// A line of the trace that is a system call of its own: not the end of one that another thread's line
// interrupted ("<... read resumed>"), not a signal ("---") or an exit ("+++").
bool IsSystemCall(const std::string& line) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string::npos) return false;
  const std::string rest = line.substr(line.find_first_not_of(' ', blank));
  return rest.compare(0, 4, "<...") != 0 && rest.compare(0, 3, "---") != 0 && rest.compare(0, 3, "+++") != 0;
}

}  // namespace

SystemCallTrace::SystemCallTrace() {
  char folder[] = "/tmp/lumora-bench-strace-XXXXXX";
  if (!mkdtemp(folder)) {
    problem_ = "no temporary folder for the trace";
    return;
  }
  folder_ = folder;
  file_ = folder_ + "/trace.txt";
  const std::string self = std::to_string(getpid());
  pid_ = fork();
  if (pid_ == 0) {
    execlp("strace", "strace", "-f", "-qq", "-o", file_.c_str(), "-p", self.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 1000 && pid_ > 0 && TracerPid() == 0; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      problem_ = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "strace is not installed" : "strace did not attach";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (pid_ < 0 || TracerPid() == 0) problem_ = "strace did not attach";
}

SystemCallTrace::~SystemCallTrace() {
  Stop();
  if (!file_.empty()) std::remove(file_.c_str());
  if (!folder_.empty()) rmdir(folder_.c_str());
}

void SystemCallTrace::Mark(int index) {
  const std::string text = kMarker + std::to_string(index);
  (void)!write(-1, text.c_str(), text.size());
}

void SystemCallTrace::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGINT);  // strace detaches and writes out what it has
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::vector<long> SystemCallTrace::Finish() {
  Stop();
  std::ifstream in(file_);
  std::vector<long> counts;
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(kMarker) != std::string::npos && line.find("write(-1") != std::string::npos) {
      counts.push_back(0);
    } else if (!counts.empty() && IsSystemCall(line)) {
      ++counts.back();
    }
  }
  return counts;
}
