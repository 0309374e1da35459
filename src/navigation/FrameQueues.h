#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velnorzui {

// A scene's two queues of work for its main thread: tasks, run once the view has settled, and
// response deliveries, run in every frame. Either is posted from any thread and drained on the
// main thread, in posting order. A drain swaps its queue out under the lock and runs it outside,
// so a callable may post to the same queues again; what it posts waits for the next drain. Each
// callable is destroyed right after it ran, so what it holds (a response's bytes) goes with it.
//
// A task may also wait for a piece of work of its own (a document on its way, say), told by a
// mark that the work sets when it is done: such a task is let go when the view has settled, as
// any task, and then runs in the first frame in which its mark is set, the view moving or not (in
// posting order among the tasks let go). The work is not called and calls nothing: the queue only
// looks at the mark. A task let go whose scene is left before its work is done goes unrun.
class FrameQueues {
  public:
    using Task = std::function<void()>;
    // Set once the work a task waits for is done; null for none.
    using DoneMark = std::shared_ptr<const std::atomic<bool>>;

    void postTask(Task task, DoneMark waitsFor = nullptr);
    void postResponse(Task delivery);
    // Tasks waiting for the view to settle (not those let go and waiting for their work).
    std::size_t pendingTaskCount() const;
    std::size_t pendingResponseCount() const;

    void runPendingTasks();
    // Runs the tasks let go whose work is done; cheap when none waits.
    void runTasksWhoseWorkIsDone();
    // The scene was left: what its tasks let go were waiting for belongs to a view the user has
    // gone on from, and they go unrun.
    void dropTasksLetGo() { _letGo.clear(); }
    void deliverPendingResponses();

  private:
    struct WaitingTask {
        Task task;
        DoneMark waitsFor;
    };
    static bool isDone(const DoneMark& mark) { return mark == nullptr || mark->load(); }
    static void drain(std::mutex& mutex, std::vector<Task>& queue, std::vector<Task>& draining);

    mutable std::mutex queueMutex;
    std::vector<WaitingTask> pendingTasks;
    std::vector<Task> pendingResponses;
    // Swapped with the queues when they are drained, so their storage is reused frame after frame.
    std::vector<WaitingTask> _drainingTasks;
    std::vector<Task> _drainingResponses;
    // Let go once the view had settled, in posting order; main thread only.
    std::vector<WaitingTask> _letGo;
};

}  // namespace velnorzui
