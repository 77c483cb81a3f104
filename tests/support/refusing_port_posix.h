// refusing_port_posix.h: a loopback port that refuses connections: bound on 127.0.0.1 and never listened on,
// so that a connection to it is refused and, while it stays bound, no other program can take the port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Binds a socket to a free port of 127.0.0.1 without SO_REUSEADDR and without listening; the descriptor (to
// be closed when the port may go), with the port in `port`, or -1.
inline int BindRefusingLoopbackPort(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}
