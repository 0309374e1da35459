#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class Node;

// Calls `Node::update` once per frame for every node that asked for it with
// `Node::scheduleUpdate`, lower priority values first, then registration order. A node's entry is
// paused while the node is not running. Also the one door from other threads into the main
// thread: `performFunctionInMainThread` queues a function that runs at the end of the next
// `update`, after the nodes' updates.
class Scheduler {
  public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    void scheduleUpdate(Node* target, int priority, bool paused);
    void unscheduleUpdate(Node* target);
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isScheduled(const Node* target) const;

    // Thread-safe. The function runs on the main thread at the end of the next `update`.
    void performFunctionInMainThread(std::function<void()> function);

    void update(float deltaSeconds);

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
    std::mutex _functionsMutex;
    std::vector<std::function<void()>> _functions;
};

}  // namespace engine
