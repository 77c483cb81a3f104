// refusing_port.cpp: holds a loopback port that refuses connections, for the scripts' "connection refused"
// cases: prints the port of 127.0.0.1 it bound (never listened on) and keeps it bound, so that no other
// program can take it before the case uses it, until it is ended or SECONDS have passed.
//
// Usage: refusing_port [SECONDS]   (default 600)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/refusing_port_posix.h"

int main(int argc, char** argv) {
  const unsigned seconds = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 600;
  int port = 0;
  const int fd = BindRefusingLoopbackPort(port);
  if (fd < 0) {
    std::perror("refusing_port: no loopback port");
    return 1;
  }
  std::printf("%d\n", port);
  std::fflush(stdout);
  for (unsigned left = seconds; left > 0;) left = sleep(left);
  close(fd);
  return 0;
}
