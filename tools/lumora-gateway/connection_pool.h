// connection_pool.h: the simulator's connection threads: one thread for each open connection, up to a
// bound, and a deadline for each request, so that idle or slow clients hold only their own thread, and only
// for a while, and never keep others from an answer.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include <httplib.h>

// A task queue for httplib::Server (its new_task_queue): a thread is started whenever a connection would
// otherwise wait, until `mostThreads` exist; beyond that connections wait their turn. The threads stay until
// shutdown, which lets the running connections end and joins them.
//
// A connection has `requestTime` for each request, counted from when a thread takes it up, or from the end
// of its previous answer: reading the request (a TLS handshake, the header, the body), and the writing of the
// previous answer and the wait for the next request. A connection past it is shut down (its reads and writes
// end at once), so a client that sends a byte now and then holds a thread for that long at most. The time the
// handler takes (a latency, a held answer) does not count: it calls PauseDeadline and RestartDeadline.
class ConnectionPool : public httplib::TaskQueue {
 public:
  // `port` is the listening port: the connections' sockets are found among the process's by it.
  ConnectionPool(std::size_t mostThreads, int port, std::chrono::milliseconds requestTime);
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;
  ~ConnectionPool() override;

  void enqueue(std::function<void()> connection) override;
  void shutdown() override;

  // On a connection's own thread (the request handler): the deadline stops while the request is answered,
  // and starts again for the rest of the exchange. Nothing outside a connection's thread.
  static void PauseDeadline();
  static void RestartDeadline();

 private:
  using Clock = std::chrono::steady_clock;

  struct Connection {
    std::function<void()> run;
    int socket = -1;  // a duplicate of the connection's socket, so that it never names another one; -1: none
    ino_t inode = 0;
    std::atomic<bool> counting{false};
    std::atomic<Clock::rep> since{0};  // when the current request's time began
    bool cut = false;                  // shut down for its deadline (under mutex_)
  };

  void Serve();
  void WatchDeadlines();
  int FindNewSocket(ino_t& inode) const;
  void Release(std::list<Connection>::iterator connection);

  const std::size_t mostThreads_;
  const int port_;
  const std::chrono::milliseconds requestTime_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable stop_;
  std::deque<std::list<Connection>::iterator> waiting_;
  std::list<Connection> connections_;      // waiting and running, in the order they came
  std::unordered_set<ino_t> adopted_;      // the sockets of connections_
  std::vector<std::thread> threads_;
  std::thread watcher_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};
