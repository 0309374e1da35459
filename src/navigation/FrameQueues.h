#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace velnorzui {

// A scene's two queues of work for its main thread: tasks, run once the view has settled, and
// response deliveries, run in every frame. Either is posted from any thread and drained on the
// main thread, in posting order. A drain swaps its queue out under the lock and runs it outside,
// so a callable may post to the same queues again; what it posts waits for the next drain. Each
// callable is destroyed right after it ran, so what it holds (a response's bytes) goes with it.
class FrameQueues {
  public:
    using Task = std::function<void()>;

    void postTask(Task task);
    void postResponse(Task delivery);
    std::size_t pendingTaskCount() const;
    std::size_t pendingResponseCount() const;

    void runPendingTasks();
    void deliverPendingResponses();

  private:
    static void drain(std::mutex& mutex, std::vector<Task>& queue, std::vector<Task>& draining);

    mutable std::mutex queueMutex;
    std::vector<Task> pendingTasks;
    std::vector<Task> pendingResponses;
    // Swapped with the queues when they are drained, so their storage is reused frame after frame.
    std::vector<Task> _drainingTasks;
    std::vector<Task> _drainingResponses;
};

}  // namespace velnorzui
