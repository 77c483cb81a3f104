// child_process.h: running a piece of a test in a forked child (e.g. inside namespaces of its own, which the
// test process must not enter) and taking back the text it gives.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

// Runs `work` in a forked child and answers the text it gave. With `limitSeconds`, a child still at work after
// that long is ended (SIGALRM) and gives no text: a case that could wait for good fails instead of hanging.
inline std::string RunInChild(const std::function<std::string()>& work, unsigned limitSeconds = 0) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    if (limitSeconds > 0) alarm(limitSeconds);
    close(pipeFds[0]);
    const std::string out = work();
    (void)!write(pipeFds[1], out.c_str(), out.size());
    _exit(0);
  }
  close(pipeFds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  waitpid(child, nullptr, 0);
  return text;
}
