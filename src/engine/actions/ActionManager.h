#pragma once

#include <vector>

namespace engine {

class Action;
class Node;

// Steps the running actions once per frame. Actions of a paused target (a node that is not
// running) wait. The manager retains each action and its target until the action is done or
// removed.
class ActionManager {
  public:
    ActionManager() = default;
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    void addAction(Action* action, Node* target, bool paused);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    // Whether any action runs (one whose target is not paused): each needs the next frame.
    bool hasRunningActions() const;

    void update(float deltaSeconds);

  private:
    struct Entry {
        Action* action;
        Node* target;
        bool paused;
        bool removed;
    };
    void releaseEntry(Entry& entry);

    std::vector<Entry> _entries;
    std::vector<Entry> _added;
    bool _updating = false;
};

}  // namespace engine
