/*
 * Collects callables from any thread under one mutex and runs them outside it. A task whose mark
 * is unset when its queue is drained moves to a separate list, which is polled until the mark is
 * set or the list is dropped; responses have no marks and run in the drain that takes them.
 */
#include "navigation/FrameQueues.h"

#include <cstddef>
#include <utility>

namespace velnorzui {

void FrameQueues::postTask(Task task, DoneMark waitsFor) {
    std::lock_guard<std::mutex> lock(queueMutex);
    pendingTasks.push_back(WaitingTask{std::move(task), std::move(waitsFor)});
}

void FrameQueues::postResponse(Task delivery) {
    std::lock_guard<std::mutex> lock(queueMutex);
    pendingResponses.push_back(std::move(delivery));
}

std::size_t FrameQueues::pendingTaskCount() const {
    std::lock_guard<std::mutex> lock(queueMutex);
    return pendingTasks.size();
}

std::size_t FrameQueues::pendingResponseCount() const {
    std::lock_guard<std::mutex> lock(queueMutex);
    return pendingResponses.size();
}

void FrameQueues::runPendingTasks() {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (pendingTasks.empty()) {
            return;
        }
        _drainingTasks.swap(pendingTasks);
    }
    for (WaitingTask& waiting : _drainingTasks) {
        // A mark already set by now lets the task run here, without passing through the list of
        // tasks let go.
        if (!isDone(waiting.waitsFor)) {
            _letGo.push_back(std::move(waiting));
            continue;
        }
        if (waiting.task) {
            waiting.task();
        }
        waiting.task = nullptr;
    }
    _drainingTasks.clear();
}

void FrameQueues::runTasksWhoseWorkIsDone() {
    // An index survives changes to the list made by a running task, where an iterator might not.
    // With A, B, C waiting and only B done, index 0 moves to 1, B is erased and runs, and C, now
    // at 1, is looked at next.
    for (std::size_t index = 0; index < _letGo.size();) {
        if (!isDone(_letGo[index].waitsFor)) {
            ++index;
            continue;
        }
        // Out of the list before it runs: it may post, or let go, other tasks.
        Task task = std::move(_letGo[index].task);
        _letGo.erase(_letGo.begin() + static_cast<std::ptrdiff_t>(index));
        if (task) {
            task();
        }
    }
}

void FrameQueues::deliverPendingResponses() {
    drain(queueMutex, pendingResponses, _drainingResponses);
}

void FrameQueues::drain(std::mutex& mutex, std::vector<Task>& queue, std::vector<Task>& draining) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (queue.empty()) {
            return;
        }
        draining.swap(queue);
    }
    for (Task& task : draining) {
        if (task) {
            task();
        }
        task = nullptr;
    }
    draining.clear();
}

}  // namespace velnorzui
