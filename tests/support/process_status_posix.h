// process_status_posix.h: what this process's /proc entries show (Linux), for the tests and benchmarks that
// watch memory and descriptors over many calls.
#pragma once

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// The number on the "FIELD: N ..." line of /proc/self/status (kB for the Vm lines: "VmRSS", "VmHWM",
// "VmSize"); -1 when there is no such line.
inline long ProcessStatusValue(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
      return std::strtol(line.c_str() + length + 1, nullptr, 10);
    }
  }
  return -1;
}

// The process's open descriptors, the listing's own not counted; -1 when they cannot be listed.
inline int OpenDescriptorCount() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count - 1;
}
