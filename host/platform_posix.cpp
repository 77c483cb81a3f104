// platform_posix.cpp: clock, executable folder, folder listing, files and settings on POSIX.
#include "host/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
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

// The log holds patient data: its folder and day files are the host user's alone, whatever the umask.
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), kPrivateFolderMode) == 0) chmod(path.c_str(), kPrivateFolderMode);
}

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
    // Regular files only: a symbolic link, a folder or a device named like a text file stays.
    struct stat info{};
    if (lstat((folder + entry->d_name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

// Appends only to a regular file at the path itself: a symbolic link planted in its place is not
// followed, and a FIFO or device is not written (O_NONBLOCK keeps the open of a FIFO from waiting).
std::FILE* OpenForAppending(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      kPrivateFileMode);
  if (fd < 0) return nullptr;
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  if ((info.st_mode & 07777) != kPrivateFileMode) fchmod(fd, kPrivateFileMode);  // a failure leaves it as it is
  std::FILE* file = fdopen(fd, "a");
  if (!file) close(fd);
  return file;
}

void AppendLineToFile(std::FILE* file, const char* prefix, std::size_t prefixLength, const char* text) {
  static char lineBreak[] = "\n";
  iovec parts[3] = {{const_cast<char*>(prefix), prefixLength},
                    {const_cast<char*>(text), std::strlen(text)},
                    {lineBreak, 1}};
  iovec* next = parts;
  int left = 3;
  const int fd = fileno(file);
  while (left > 0) {  // a regular file takes the whole line at once; a short write is finished
    const ssize_t written = writev(fd, next, left);
    if (written <= 0) return;
    std::size_t done = static_cast<std::size_t>(written);
    while (left > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --left;
    }
    if (left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

std::string ReadSetting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}
