// raw_http.h: reading one HTTP request from a plain socket, for the tests' hand-made servers.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

// Reads one request (head and Content-Length body) from `fd` for at most `timeoutMs`; what arrived.
inline std::string ReadHttpRequest(int fd, int timeoutMs) {
  std::string request;
  std::size_t expected = std::string::npos;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (request.size() < expected && std::chrono::steady_clock::now() < deadline) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 100) != 1) continue;
    char chunk[8192];
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    request.append(chunk, static_cast<std::size_t>(got));
    const std::size_t headEnd = request.find("\r\n\r\n");
    const std::size_t lengthAt = request.find("Content-Length: ");
    if (headEnd != std::string::npos && lengthAt != std::string::npos && lengthAt < headEnd) {
      expected = headEnd + 4 + std::stoul(request.substr(lengthAt + 16));
    }
  }
  return request;
}
