// check_win.cpp: the Windows parts of lumora-host --check: the ANSI code page and what lacking Chinese means,
// the desktop, the certificate store, the skin beside the DLL, a TCP connection over Winsock.
#include "lumora-host/check.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <string>

namespace {

std::string ErrorText(int error) {
  char text[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(error), 0,
                 text, sizeof text, nullptr);
  std::string result = text;
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) result.pop_back();
  return result.empty() ? "error " + std::to_string(error) : result;
}

// Connects one socket to `address` within `timeoutMs`; 0 or the Winsock error.
int ConnectOne(const addrinfo& address, int timeoutMs) {
  SOCKET s = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (s == INVALID_SOCKET) return WSAGetLastError();
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  int error = 0;
  if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
    error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
      const int ready = select(0, nullptr, &writable, &failed, &wait);
      int size = sizeof error;
      if (ready == 0) error = WSAETIMEDOUT;
      else if (ready < 0) error = WSAGetLastError();
      else if (FD_ISSET(s, &failed)) getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
      else error = 0;
    }
  }
  closesocket(s);
  return error;
}

std::string AddressText(const addrinfo& address) {
  char host[NI_MAXHOST] = {}, port[NI_MAXSERV] = {};
  getnameinfo(address.ai_addr, static_cast<socklen_t>(address.ai_addrlen), host, sizeof host, port, sizeof port,
              NI_NUMERICHOST | NI_NUMERICSERV);
  return address.ai_family == AF_INET6 ? "[" + std::string(host) + "]:" + port : std::string(host) + ":" + port;
}

}  // namespace

PlatformFinding DescribeCodePage() { return {true, "ANSI code page " + std::to_string(GetACP())}; }

// The ANSI code page is the machine's: hosts on the narrow entries lose their Chinese texts (and the module's
// messages show as "?"), while the Unicode entries carry every character. A warning, not a failure.
PlatformFinding ChineseTextLost() {
  return {false, "Chinese text would be lost: use LumoraTransW or LumoraTransUtf8", true};
}

PlatformFinding CheckDisplay() { return {true, "the Windows desktop"}; }

PlatformFinding CheckSystemCaStore() { return {true, "not set: the Windows certificate store"}; }

std::string SkinFolderFor(const std::string& moduleFolder) { return moduleFolder + "skin"; }

PlatformFinding ConnectTo(const std::string& host, const std::string& port, int timeoutMs) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return {false, "Winsock cannot start"};
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  PlatformFinding finding{false, ""};
  if (status != 0) finding.detail = host + ":" + port + ": the address cannot be found (" + ErrorText(status) + ")";
  for (const addrinfo* address = status == 0 ? found : nullptr; address && !finding.ok; address = address->ai_next) {
    const int error = ConnectOne(*address, timeoutMs);
    finding.ok = error == 0;
    finding.detail += (finding.detail.empty() ? "" : "; ") + AddressText(*address) +
                      (error ? " refuses: " + ErrorText(error) : std::string(" accepts a connection"));
  }
  if (found) freeaddrinfo(found);
  WSACleanup();
  return finding;
}
