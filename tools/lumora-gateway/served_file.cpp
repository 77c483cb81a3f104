// served_file.cpp: reading a served file through its folder's descriptor: the entry is looked at without
// following a link, opened without following one and without waiting (a FIFO would wait for a writer), and
// read only when what was opened is the regular file that was looked at.
#include "tools/lumora-gateway/served_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Closes a descriptor when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool ReadAll(int fd, std::string& bytes) {
  bytes.clear();
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got == 0) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace

FileReading ReadServedFile(const std::string& folder, const std::string& name, std::string& bytes) {
  const Descriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat seen{};
  if (directory.get() < 0 || fstatat(directory.get(), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    return FileReading::kMissing;
  }
  if (!S_ISREG(seen.st_mode)) return FileReading::kNotRegular;
  const Descriptor file(openat(directory.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened{};
  if (file.get() < 0) return errno == ELOOP ? FileReading::kNotRegular : FileReading::kMissing;
  // The entry may have been replaced between the look and the open.
  if (fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || !SameFile(seen, opened)) {
    return FileReading::kNotRegular;
  }
  return ReadAll(file.get(), bytes) ? FileReading::kRead : FileReading::kMissing;
}
