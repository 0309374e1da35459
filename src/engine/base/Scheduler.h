#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class Node;

// Calls `Node::update` once per frame for every node that asked for it with
// `Node::scheduleUpdate`, lower priority values first, then registration order. A node's entry is
// paused while the node is not running. Also the one door from other threads into the main
// thread: `performFunctionInMainThread` queues a function for the next `update`. Functions queued
// since the previous `update` (a transfer or decode that finished between frames) run at its
// start, before the nodes' updates, so that what they hand to a node is seen in the same frame;
// functions queued during it, by those or by the nodes, run at its end.
class Scheduler {
  public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    void scheduleUpdate(Node* target, int priority, bool paused);
    void unscheduleUpdate(Node* target);
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    // Thread-safe. The function runs on the main thread in the next `update` (see above), and a
    // loop waiting for events wakes for it.
    void performFunctionInMainThread(std::function<void()> function);
    // Thread-safe: whether functions are waiting for the next `update`.
    bool hasQueuedFunctions() const;
    // What wakes the loop when a function is queued (any thread); null for nothing.
    void setWakeUp(std::function<void()> wakeUp);

    void update(float deltaSeconds);
    // Runs the functions queued so far, as `update` does first; for the director, which hands
    // over what arrived between frames before anything else of the frame.
    void runQueuedFunctions() { runMainThreadFunctions(); }

  private:
    struct UpdateEntry {
        Node* target;
        int priority;
        bool paused;
        bool removed;
    };

    void runMainThreadFunctions();
    void insertByPriority(const UpdateEntry& entry);
    template <typename Visitor>
    void forEachLiveEntry(const Node* target, Visitor visitor);

    std::vector<UpdateEntry> _entries;
    // Entries scheduled while `update` walks `_entries`; merged in after the walk.
    std::vector<UpdateEntry> _added;
    bool _updating = false;
    mutable std::mutex _functionsMutex;
    std::vector<std::function<void()>> _functions;
    std::function<void()> _wakeUp;
};

}  // namespace engine
