// platform_posix.cpp: clock, executable folder, folder listing, files and settings on POSIX.
#include "host/platform.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

LocalTime ReadLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000)};
}

std::int64_t CalendarSeconds() { return static_cast<std::int64_t>(time(nullptr)); }

void LocalDateOf(std::int64_t seconds, int& year, int& month, int& day) {
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&t, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

std::string ExecutableFolder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

const char* PathSeparator() { return "/"; }

void MakeFolder(const std::string& path) { mkdir(path.c_str(), 0777); }

namespace {
bool EndsWithTxtIgnoringCase(const char* name) {
  const std::size_t n = std::strlen(name);
  return n >= 4 && strcasecmp(name + n - 4, ".txt") == 0;
}
}  // namespace

std::vector<std::string> ListTextFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    if (!EndsWithTxtIgnoringCase(entry->d_name)) continue;
    struct stat info{};
    if (stat((folder + entry->d_name).c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

std::FILE* OpenForAppending(const std::string& path) { return std::fopen(path.c_str(), "a+"); }

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

std::string ReadSetting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}
