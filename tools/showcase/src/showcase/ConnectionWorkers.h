#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velnorzui::showcase {

// The threads that serve the server's connections. The HTTP library hands over one task per
// accepted connection, and a task holds its thread for as long as the client keeps the connection
// open, idle between requests or sending slowly. A fixed pool would let a handful of idle clients
// stall everybody else, so a thread is started whenever a connection arrives and none is free, up
// to `maxThreads`; threads beyond `keptThreads` end after `idleSeconds` without work.
class ConnectionWorkers : public httplib::TaskQueue {
  public:
    ConnectionWorkers(size_t keptThreads, size_t maxThreads, int idleSeconds);
    ~ConnectionWorkers() override;
    ConnectionWorkers(const ConnectionWorkers&) = delete;
    ConnectionWorkers& operator=(const ConnectionWorkers&) = delete;

    void enqueue(std::function<void()> task) override;
    void shutdown() override;

    // Connections handed over since the start (the library calls `enqueue` once per accepted
    // connection), shared with whoever reports on the server.
    void countConnectionsInto(std::atomic<std::uint64_t>* connections) { _connections = connections; }

  private:
    void work();
    // Joins the threads that ended for lack of work. Called with the lock held.
    void reapFinishedThreads();

    const size_t _keptThreads;
    const size_t _maxThreads;
    const int _idleSeconds;
    std::atomic<std::uint64_t>* _connections = nullptr;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _tasks;
    std::vector<std::thread> _threads;
    std::vector<std::thread::id> _finished;
    size_t _running = 0;
    size_t _idle = 0;
    bool _stopping = false;
};

}  // namespace velnorzui::showcase
