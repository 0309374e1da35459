/*
 * Steps running actions and holds a reference to each action and its target for as long as the
 * entry is live. Callbacks can add or remove actions while update walks the list, so during that
 * walk additions wait in _added and removals just mark the entry; update erases and merges
 * afterwards. The queries look at both lists, so a waiting action counts at once.
 */
#include "engine/actions/ActionManager.h"

#include <algorithm>

#include "engine/actions/Action.h"
#include "engine/scene/Node.h"

namespace engine {

ActionManager::~ActionManager() {
    removeAllActions();
}

// The mark comes first so that calls made from stop or from a destructor skip this entry.
// Afterwards both pointers may dangle, so check `removed` before using them.
void ActionManager::releaseEntry(Entry& entry) {
    entry.removed = true;
    entry.action->stop();
    entry.action->release();
    entry.target->release();
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    action->retain();
    target->retain();
    // The action takes its start value now, even when added paused; its first step comes with a
    // later pass of update.
    action->startWithTarget(target);
    const Entry entry{action, target, paused, false};
    if (_updating) {
        _added.push_back(entry);
    } else {
        _entries.push_back(entry);
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    for (auto* list : {&_entries, &_added}) {
        for (Entry& entry : *list) {
            if (entry.target == target && !entry.removed) {
                releaseEntry(entry);
            }
        }
    }
}

void ActionManager::removeAllActions() {
    for (auto* list : {&_entries, &_added}) {
        for (Entry& entry : *list) {
            if (!entry.removed) {
                releaseEntry(entry);
            }
        }
    }
    // While update runs, the entries stay in place, marked, because its loop still indexes the
    // list.
    if (!_updating) {
        _entries.clear();
        _added.clear();
    }
}

void ActionManager::pauseTarget(Node* target) {
    for (auto* list : {&_entries, &_added}) {
        for (Entry& entry : *list) {
            if (entry.target == target) {
                entry.paused = true;
            }
        }
    }
}

void ActionManager::resumeTarget(Node* target) {
    for (auto* list : {&_entries, &_added}) {
        for (Entry& entry : *list) {
            if (entry.target == target) {
                entry.paused = false;
            }
        }
    }
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    std::size_t count = 0;
    for (const auto* list : {&_entries, &_added}) {
        for (const Entry& entry : *list) {
            if (entry.target == target && !entry.removed) {
                ++count;
            }
        }
    }
    return count;
}

bool ActionManager::hasRunningActions() const {
    for (const auto* list : {&_entries, &_added}) {
        for (const Entry& entry : *list) {
            if (!entry.paused && !entry.removed) {
                return true;
            }
        }
    }
    return false;
}

void ActionManager::update(float deltaSeconds) {
    _updating = true;
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        Entry& entry = _entries[i];
        if (entry.removed || entry.paused) {
            continue;
        }
        entry.action->step(deltaSeconds);
        // The step may have removed the entry (for example by stopping the target's actions).
        Entry& after = _entries[i];
        // Checked after the step, so a finished action is let go in the same frame.
        if (!after.removed && after.action->isDone()) {
            releaseEntry(after);
        }
    }
    _updating = false;
    _entries.erase(
        std::remove_if(_entries.begin(), _entries.end(), [](const Entry& entry) { return entry.removed; }),
        _entries.end());
    // An action removed before its first step has already been released and is dropped here.
    for (const Entry& entry : _added) {
        if (!entry.removed) {
            _entries.push_back(entry);
        }
    }
    _added.clear();
}

}  // namespace engine
