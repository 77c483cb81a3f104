// test_support_win.cpp: temporary folders, scoped settings and a refusing loopback port on Win32.
#include "tests/support/test_support.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// Deletes a folder's files and sub-folders, then the folder (`folder` ends with a backslash).
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA entry{};
  const HANDLE search = FindFirstFileA((folder + "*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(folder + name + "\\");
      else DeleteFileA((folder + name).c_str());
    } while (FindNextFileA(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

// Sets or (value nullptr) removes a variable in both the process environment and the C runtime's copy.
void PutSetting(const std::string& name, const char* value) {
  SetEnvironmentVariableA(name.c_str(), value);
  _putenv((name + "=" + (value ? value : "")).c_str());
}

}  // namespace

TempFolder::TempFolder() {
  char base[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(MAX_PATH, base);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("no temporary folder");
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = std::string(base) + "lumora-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(GetTickCount() + attempt) + "\\";
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() { RemoveTree(path_); }

const char* PrivateLogSetting() { return "LOCALAPPDATA"; }

std::string TestLogFolder() {
  const char* setting = std::getenv("LUMORA_LOG_DIR");
  std::string base = setting ? setting : "";
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += "\\";
  return base + "dlllog(Lumora)\\";
}

std::string TestPrivateLogFolder() {
  const char* base = std::getenv(PrivateLogSetting());
  return std::string(base ? base : "") + "\\Lumora\\dlllog(Lumora)\\";
}

ScopedSetting::ScopedSetting(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  hadOld_ = old != nullptr;
  if (old) old_ = old;
  PutSetting(name_, value);
}

ScopedSetting::~ScopedSetting() { PutSetting(name_, hadOld_ ? old_.c_str() : nullptr); }

RefusingLoopbackPort::RefusingLoopbackPort() {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("no Windows Sockets");
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  // SO_EXCLUSIVEADDRUSE: no other socket may bind the port while this one holds it, not even with SO_REUSEADDR.
  BOOL exclusive = TRUE;
  if (s != INVALID_SOCKET) {
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  }
  const bool ok = s != INVALID_SOCKET && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (!ok) {
    if (s != INVALID_SOCKET) closesocket(s);
    WSACleanup();
    throw std::runtime_error("no loopback port");
  }
  socket_ = static_cast<std::uintptr_t>(s);
  port_ = ntohs(address.sin_port);
}

RefusingLoopbackPort::~RefusingLoopbackPort() {
  closesocket(static_cast<SOCKET>(socket_));
  WSACleanup();
}
