// connection_pool.cpp: ConnectionPool: taking up each new connection with its socket, growing the threads as
// connections come, serving them, the watch over their deadlines, and the shutdown that joins them.
#include "tools/lumora-gateway/connection_pool.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace {

constexpr auto kWatchInterval = std::chrono::milliseconds(100);

// The connection the calling thread serves; set while it runs.
thread_local void* t_connection = nullptr;

int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return 0;
}

// Whether descriptor `fd` is a connection accepted on `port` (not the listening socket itself).
bool IsAcceptedOn(int fd, int port) {
  int listening = 0;
  socklen_t size = sizeof listening;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && !listening &&
         getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && PortOf(address) == port;
}

}  // namespace

ConnectionPool::ConnectionPool(std::size_t mostThreads, int port, std::chrono::milliseconds requestTime)
    : mostThreads_(mostThreads), port_(port), requestTime_(requestTime) {
  watcher_ = std::thread([this] { WatchDeadlines(); });
}

ConnectionPool::~ConnectionPool() { shutdown(); }

// The HTTP library hands over a connection right after accepting it, on its listening thread: the one socket
// on the port that no connection has yet is this connection's.
int ConnectionPool::FindNewSocket(ino_t& inode) const {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    struct stat info{};
    if (fd == dirfd(dir) || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode) || adopted_.count(info.st_ino)) continue;
    if (IsAcceptedOn(fd, port_)) {
      found = fcntl(fd, F_DUPFD_CLOEXEC, 0);
      inode = info.st_ino;
      break;
    }
  }
  closedir(dir);
  return found;
}

void ConnectionPool::enqueue(std::function<void()> connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.emplace_back();
  const auto added = std::prev(connections_.end());
  added->run = std::move(connection);
  added->socket = FindNewSocket(added->inode);
  if (added->socket >= 0) adopted_.insert(added->inode);
  waiting_.push_back(added);
  if (waiting_.size() > idle_ && threads_.size() < mostThreads_) threads_.emplace_back([this] { Serve(); });
  ready_.notify_one();
}

void ConnectionPool::shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ && !watcher_.joinable()) return;
    stopping_ = true;
  }
  ready_.notify_all();
  stop_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  if (watcher_.joinable()) watcher_.join();
}

void ConnectionPool::Release(std::list<Connection>::iterator connection) {
  if (connection->socket >= 0) {
    adopted_.erase(connection->inode);
    close(connection->socket);
  }
  connections_.erase(connection);
}

void ConnectionPool::PauseDeadline() {
  if (auto* connection = static_cast<Connection*>(t_connection)) connection->counting = false;
}

void ConnectionPool::RestartDeadline() {
  if (auto* connection = static_cast<Connection*>(t_connection)) {
    connection->since = Clock::now().time_since_epoch().count();
    connection->counting = true;
  }
}

// A thread's life: the waiting connections one after another, until shutdown finds none waiting.
void ConnectionPool::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    --idle_;
    if (waiting_.empty()) return;
    const auto connection = waiting_.front();
    waiting_.pop_front();
    t_connection = &*connection;
    RestartDeadline();
    lock.unlock();
    connection->run();
    lock.lock();
    t_connection = nullptr;
    Release(connection);
  }
}

// Every interval: each running connection past its request time is shut down, once.
void ConnectionPool::WatchDeadlines() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    stop_.wait_for(lock, kWatchInterval);
    const Clock::rep now = Clock::now().time_since_epoch().count();
    const Clock::rep limit = std::chrono::duration_cast<Clock::duration>(requestTime_).count();
    for (Connection& connection : connections_) {
      if (connection.socket < 0 || connection.cut || !connection.counting) continue;
      if (now - connection.since.load() > limit) {
        ::shutdown(connection.socket, SHUT_RDWR);
        connection.cut = true;
      }
    }
  }
}
