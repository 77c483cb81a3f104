// connection_pool.h: the simulator's connection threads: one thread for each open connection, up to a
// bound, so that idle or slow clients hold only their own thread and never keep others from an answer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

// A task queue for httplib::Server (its new_task_queue): a thread is started whenever a connection would
// otherwise wait, until `mostThreads` exist; beyond that connections wait their turn. The threads stay until
// shutdown, which lets the running connections end and joins them.
class ConnectionPool : public httplib::TaskQueue {
 public:
  explicit ConnectionPool(std::size_t mostThreads) : mostThreads_(mostThreads) {}
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;
  ~ConnectionPool() override;

  void enqueue(std::function<void()> connection) override;
  void shutdown() override;

 private:
  void Serve();

  const std::size_t mostThreads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> waiting_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};
