/*
 * Walks the nodes' update entries once per frame, between two runs of the queued functions. During
 * the walk _entries neither grows nor shrinks: new entries wait in _added and unscheduled ones are
 * only marked, and both are settled afterwards. The function queue has a mutex because other
 * threads fill it; the entries have none.
 */
#include "engine/base/Scheduler.h"

#include <algorithm>

#include "engine/scene/Node.h"

namespace engine {

template <typename Visitor>
void Scheduler::forEachLiveEntry(const Node* target, Visitor visitor) {
    for (auto* list : {&_entries, &_added}) {
        for (UpdateEntry& entry : *list) {
            if (entry.target == target && !entry.removed) {
                visitor(entry);
            }
        }
    }
}

void Scheduler::insertByPriority(const UpdateEntry& entry) {
    // After every entry of the same or lower priority, so ties keep registration order.
    auto position = std::find_if(_entries.begin(), _entries.end(), [&entry](const UpdateEntry& other) {
        // Strictly greater: among priorities 0, 1, 1, 2 a new 1 goes in just before the 2.
        return other.priority > entry.priority;
    });
    _entries.insert(position, entry);
}

void Scheduler::scheduleUpdate(Node* target, int priority, bool paused) {
    bool found = false;
    // A node has at most one live entry, so scheduling it again changes only the paused state and
    // keeps the old priority.
    forEachLiveEntry(target, [&](UpdateEntry& entry) {
        entry.paused = paused;
        found = true;
    });
    if (found) {
        return;
    }
    const UpdateEntry entry{target, priority, paused, false};
    if (_updating) {
        _added.push_back(entry);
    } else {
        insertByPriority(entry);
    }
}

void Scheduler::unscheduleUpdate(Node* target) {
    // Erasing during the walk would shift entries under its index. The mark alone makes the walk
    // skip a node it has not reached yet, so its pointer is not followed again.
    forEachLiveEntry(target, [](UpdateEntry& entry) { entry.removed = true; });
    if (!_updating) {
        _entries.erase(std::remove_if(_entries.begin(), _entries.end(),
                                      [](const UpdateEntry& entry) { return entry.removed; }),
                       _entries.end());
    }
}

void Scheduler::pauseTarget(Node* target) {
    forEachLiveEntry(target, [](UpdateEntry& entry) { entry.paused = true; });
}

void Scheduler::resumeTarget(Node* target) {
    forEachLiveEntry(target, [](UpdateEntry& entry) { entry.paused = false; });
}

void Scheduler::performFunctionInMainThread(std::function<void()> function) {
    std::lock_guard<std::mutex> lock(_functionsMutex);
    _functions.push_back(std::move(function));
    // Called with the mutex held, so the callback must not queue functions or ask whether some are
    // waiting.
    if (_wakeUp) {
        _wakeUp();
    }
}

bool Scheduler::hasQueuedFunctions() const {
    std::lock_guard<std::mutex> lock(_functionsMutex);
    return !_functions.empty();
}

void Scheduler::setWakeUp(std::function<void()> wakeUp) {
    std::lock_guard<std::mutex> lock(_functionsMutex);
    _wakeUp = std::move(wakeUp);
}

void Scheduler::runMainThreadFunctions() {
    std::vector<std::function<void()>> functions;
    {
        std::lock_guard<std::mutex> lock(_functionsMutex);
        if (_functions.empty()) {
            return;
        }
        // Taken out as a batch so that they run unlocked and may queue more, which wait for the
        // next run.
        functions.swap(_functions);
    }
    for (auto& function : functions) {
        function();
    }
}

void Scheduler::update(float deltaSeconds) {
    runMainThreadFunctions();
    _updating = true;
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        const UpdateEntry& entry = _entries[i];
        if (!entry.paused && !entry.removed) {
            Node* target = entry.target;
            target->update(deltaSeconds);
        }
    }
    _updating = false;

    _entries.erase(std::remove_if(_entries.begin(), _entries.end(),
                                  [](const UpdateEntry& entry) { return entry.removed; }),
                   _entries.end());
    for (const UpdateEntry& entry : _added) {
        // A node scheduled and unscheduled within the same walk never reaches _entries.
        if (!entry.removed) {
            insertByPriority(entry);
        }
    }
    _added.clear();

    // Queued during this update, by the functions above or by the nodes: the HTTP client starts
    // here the requests sent in this frame, once all of them have had their say on priority.
    runMainThreadFunctions();
}

}  // namespace engine
