#include "navigation/FrameQueues.h"

#include <utility>

namespace velnorzui {

void FrameQueues::postTask(Task task) {
    std::lock_guard<std::mutex> lock(queueMutex);
    pendingTasks.push_back(std::move(task));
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
    drain(queueMutex, pendingTasks, _drainingTasks);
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
