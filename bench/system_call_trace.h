// system_call_trace.h: the system calls of stretches of this process's work, counted by strace attached to
// the process itself (every thread), between markers the process writes into the trace.
#pragma once

#include <string>
#include <vector>

class SystemCallTrace {
 public:
  // Attaches strace to this process (waits up to 10 s for it); problem() says why not.
  SystemCallTrace();
  // Detaches strace and removes the trace file.
  ~SystemCallTrace();
  SystemCallTrace(const SystemCallTrace&) = delete;
  SystemCallTrace& operator=(const SystemCallTrace&) = delete;

  // Begins the stretch `index` (0, 1, ...): a marker in the trace.
  void Mark(int index);
  // Detaches strace and answers the system calls between each marker and the next (the last marker to the
  // end), the markers themselves not counted; empty when the trace could not be read.
  std::vector<long> Finish();
  const std::string& problem() const { return problem_; }

 private:
  void Stop();

  std::string folder_;
  std::string file_;
  int pid_ = -1;
  std::string problem_;
};
