// network_watch_posix.cpp: the netlink watch over links and IPv4 addresses (RTMGRP_LINK | RTMGRP_IPV4_IFADDR):
// opened in the caller's network namespace, emptied without blocking at every question, and opened afresh
// after a fork, in another network namespace, or when messages were lost.
#include "host/network_watch_posix.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The calling thread's network namespace (a thread may have one of its own), as the link "net:[INODE]".
constexpr const char* kNamespaceLink = "/proc/thread-self/ns/net";

// Reads at most this many messages per question; a longer queue is dropped by opening the socket afresh.
constexpr int kMostReadsPerQuestion = 64;

// The inode number of the calling thread's network namespace, 0 when it cannot be read (no /proc). A readlink
// costs half of a stat of the same path, which the namespace's file system answers too.
unsigned long long CurrentNamespace() {
  char link[64];
  const ssize_t length = readlink(kNamespaceLink, link, sizeof link - 1);
  if (length <= 0) return 0;
  link[length] = '\0';
  const char* open = std::strchr(link, '[');
  return open ? std::strtoull(open + 1, nullptr, 10) : 0;
}

}  // namespace

bool NetworkWatch::ReportsNoChange() {
  const unsigned long long space = CurrentNamespace();
  if (space == 0) {  // a change of namespace could not be seen
    Close();
    return false;
  }
  if (socket_ >= 0 && pid_ == getpid() && space == namespace_ && IsOwnSocket()) {
    const Drained drained = Drain();
    if (drained == Drained::kQuiet) return true;
    if (drained == Drained::kChanged) return false;
  }
  Open(space);
  return false;
}

void NetworkWatch::Close() {
  if (socket_ >= 0 && IsOwnSocket()) close(socket_);
  Forget();
}

bool NetworkWatch::IsOwnSocket() const {
  struct stat info{};
  return fstat(socket_, &info) == 0 && FileId{info.st_dev, info.st_ino} == socketId_;
}

NetworkWatch::Drained NetworkWatch::Drain() {
  char message[4096];  // only the arrival counts: a longer message is cut, which is harmless
  bool changed = false;
  for (int read = 0; read < kMostReadsPerQuestion; ++read) {
    if (recv(socket_, message, sizeof message, MSG_DONTWAIT) >= 0) {
      changed = true;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return changed ? Drained::kChanged : Drained::kQuiet;
    return Drained::kBroken;  // ENOBUFS: the kernel dropped messages; anything else: the socket is unusable
  }
  return Drained::kBroken;
}

// A descriptor inherited over fork is the parent's socket as well: the child closes its own reference and
// opens a socket of its own, which leaves the parent's queue alone. A descriptor that is no longer this
// socket belongs to the host now and is left open.
void NetworkWatch::Open(unsigned long long space) {
  Close();
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return;
  sockaddr_nl groups{};
  groups.nl_family = AF_NETLINK;
  groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
  struct stat info{};
  if (bind(fd, reinterpret_cast<const sockaddr*>(&groups), sizeof groups) != 0 || fstat(fd, &info) != 0) {
    close(fd);
    return;
  }
  socket_ = fd;
  pid_ = getpid();
  socketId_ = {info.st_dev, info.st_ino};
  namespace_ = space;
}

void NetworkWatch::Forget() {
  socket_ = -1;
  pid_ = 0;
  socketId_ = {};
  namespace_ = 0;
}
