// network_watch_posix.h: a netlink socket subscribed to every change of a link or an IPv4 address, which
// tells the terminal identity whether what it found last time may still stand.
#pragma once

#include <sys/types.h>

class NetworkWatch {
 public:
  NetworkWatch() = default;
  ~NetworkWatch() { Close(); }
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  // True only when the watch was already open in this process and this network namespace and the kernel
  // has reported nothing since the last question: then the interfaces are as they were. False otherwise,
  // with the watch (re)opened and emptied where that is possible, so that the caller looks the interfaces up
  // afterwards and a change made after that is reported next time. Never blocks.
  bool ReportsNoChange();

  // Closes the socket (at unload); the next question opens it again.
  void Close();

 private:
  struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId& other) const { return device == other.device && inode == other.inode; }
  };

  enum class Drained { kQuiet, kChanged, kBroken };

  bool IsOwnSocket() const;
  Drained Drain();
  void Open(unsigned long long space);
  void Forget();

  int socket_ = -1;
  pid_t pid_ = 0;     // the process that opened the socket: a forked child must not read its parent's
  FileId socketId_;   // the socket itself: a host may have closed the descriptor and reused its number
  unsigned long long namespace_ = 0;  // the inode of the network namespace the socket listens to
};
