// test_support.h: helpers shared by the tests (temporary folders, child processes, settings).
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/demo_credentials.h"

// A fresh empty folder in the system's temporary folder, removed with its contents when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }  // ends with the path separator
 private:
  std::string path_;
};

// Sets an environment variable for the object's lifetime, restoring the old value after.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, const char* value);  // value nullptr: unset
  ~ScopedSetting();
 private:
  std::string name_, old_;
  bool hadOld_;
};

// The setting that names the folder above the user's private log folder (POSIX XDG_STATE_HOME, Win32
// LOCALAPPDATA); every test sets it to a folder of its own (per_test_log.cpp).
const char* PrivateLogSetting();

// The log folder of the running test (LUMORA_LOG_DIR's "dlllog(Lumora)", ending with the separator), and the
// private folder that takes its lines when it is refused.
std::string TestLogFolder();
std::string TestPrivateLogFolder();

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// A loopback port bound for the object's lifetime and never listened on: a connection to it is refused, and
// no other program can take the port meanwhile.
class RefusingLoopbackPort {
 public:
  RefusingLoopbackPort();
  ~RefusingLoopbackPort();
  RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
  RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  std::uintptr_t socket_ = 0;
  int port_ = 0;
};
