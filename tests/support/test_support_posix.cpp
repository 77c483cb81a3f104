// test_support_posix.cpp: temporary folders, scoped settings and a refusing loopback port on POSIX.
#include "tests/support/test_support.h"

#include <cstdlib>
#include <stdexcept>

#include <ftw.h>
#include <unistd.h>

#include "tests/support/refusing_port_posix.h"

namespace {
// Each class here takes something in its constructor and gives it back or restores it in its
// destructor, so a test keeps the object alive for as long as it needs the folder, the setting or
// the port.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
}  // namespace

TempFolder::TempFolder() {
  char pattern[] = "/tmp/lumora-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = std::string(pattern) + "/";
}

// FTW_DEPTH visits a folder's contents before the folder itself, since remove() fails on a folder
// that isn't empty; FTW_PHYS keeps the walk from following symbolic links.
TempFolder::~TempFolder() { nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

const char* PrivateLogSetting() { return "XDG_STATE_HOME"; }

std::string TestLogFolder() {
  const char* setting = std::getenv("LUMORA_LOG_DIR");
  std::string base = setting ? setting : "";
  if (!base.empty() && base.back() != '/' && base.back() != '/') base += "/";
  return base + "dlllog(Lumora)/";
}

std::string TestPrivateLogFolder() {
  const char* base = std::getenv(PrivateLogSetting());
  return std::string(base ? base : "") + "/lumora/dlllog(Lumora)/";
}

ScopedSetting::ScopedSetting(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  hadOld_ = old != nullptr;
  // Copied before the change below, because setenv may invalidate the pointer from getenv.
  if (old) old_ = old;
  if (value) setenv(name, value, 1); else unsetenv(name);
}

ScopedSetting::~ScopedSetting() {
  if (hadOld_) setenv(name_.c_str(), old_.c_str(), 1); else unsetenv(name_.c_str());
}

RefusingLoopbackPort::RefusingLoopbackPort() {
  const int fd = BindRefusingLoopbackPort(port_);
  if (fd < 0) throw std::runtime_error("no loopback port");
  socket_ = static_cast<std::uintptr_t>(fd);
}

RefusingLoopbackPort::~RefusingLoopbackPort() { close(static_cast<int>(socket_)); }
