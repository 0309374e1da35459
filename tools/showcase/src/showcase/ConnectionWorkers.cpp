/*
 * Runs queued tasks on threads that are started on demand and retired when idle. `enqueue` hands a
 * task to a waiting thread or starts one, `work` is the loop each thread runs, and `shutdown` lets
 * the queue drain before joining them. The queue, the thread lists and the counts are guarded by
 * one mutex, which is released while a task runs.
 */
#include "showcase/ConnectionWorkers.h"

#include <algorithm>
#include <chrono>

namespace velnorzui::showcase {

ConnectionWorkers::ConnectionWorkers(size_t keptThreads, size_t maxThreads, int idleSeconds)
    : _keptThreads(keptThreads), _maxThreads(std::max<size_t>(1, maxThreads)), _idleSeconds(idleSeconds) {}

ConnectionWorkers::~ConnectionWorkers() {
    shutdown();
}

void ConnectionWorkers::enqueue(std::function<void()> task) {
    if (_connections != nullptr) {
        _connections->fetch_add(1, std::memory_order_relaxed);
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _tasks.push_back(std::move(task));
    // Waiting tasks count against idle threads because a notified thread still counts as idle
    // until it wakes: with one idle and two queued, another thread is started.
    if (_idle >= _tasks.size() || _running >= _maxThreads) {
        _wake.notify_one();
        return;
    }
    reapFinishedThreads();
    ++_running;
    _threads.emplace_back([this] { work(); });
}

void ConnectionWorkers::reapFinishedThreads() {
    for (std::thread::id finished : _finished) {
        auto thread = std::find_if(_threads.begin(), _threads.end(),
                                   [finished](const std::thread& t) { return t.get_id() == finished; });
        if (thread != _threads.end()) {
            // It has left `work` and given up the lock, so this only waits for the thread's end.
            thread->join();
            _threads.erase(thread);
        }
    }
    _finished.clear();
}

void ConnectionWorkers::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
        // The threads are joined outside the lock, which they need in order to finish. A second
        // call finds an empty list.
        threads.swap(_threads);
    }
    _wake.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void ConnectionWorkers::work() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        ++_idle;
        const bool woken = _wake.wait_for(lock, std::chrono::seconds(_idleSeconds),
                                          [this] { return _stopping || !_tasks.empty(); });
        --_idle;
        // Stopping is considered only once the queue is empty, so tasks already accepted still
        // run.
        if (_tasks.empty()) {
            if (_stopping || (!woken && _running > _keptThreads)) {
                --_running;
                if (!_stopping) {
                    _finished.push_back(std::this_thread::get_id());
                }
                return;
            }
            continue;
        }
        std::function<void()> task = std::move(_tasks.front());
        _tasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace velnorzui::showcase
