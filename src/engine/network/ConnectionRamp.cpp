/*
 * Decides when queued transfers may start, with a separate line for each origin whose allowance
 * grows only after the front id has waited long enough. `add` queues an id, `takeStartable` hands
 * out and counts those that may run, and `finished` must follow for each to free its place. The
 * caller passes the time in and learns from `nextRampTime` when to ask again.
 */
#include "engine/network/ConnectionRamp.h"

namespace engine::network {

void ConnectionRamp::add(std::uint64_t id, const std::string& origin, Clock::time_point now) {
    Origin& state = _origins[origin];
    // The wait is timed for the front id only; joining a line behind others leaves it alone.
    if (state.waiting.empty()) {
        state.frontSince = now;
    }
    state.waiting.push_back(id);
}

bool ConnectionRamp::mayRaise(const Origin& origin) const {
    // Raising helps only when the present allowance is used up; a multiplexed origin has no limit
    // to raise.
    return !origin.multiplexed && !origin.waiting.empty() && origin.running >= origin.allowance &&
           origin.allowance < _settings.maxPerOrigin;
}

ConnectionRamp::Clock::time_point ConnectionRamp::raiseTime(const Origin& origin) const {
    return origin.frontSince + (origin.allowance > 1 ? _settings.slowWaitThreshold : _settings.waitThreshold);
}

void ConnectionRamp::takeStartable(Clock::time_point now, std::vector<std::uint64_t>& starting) {
    for (auto& [name, origin] : _origins) {
        while (!origin.waiting.empty()) {
            if (origin.multiplexed || origin.running < origin.allowance) {
                starting.push_back(origin.waiting.front());
                origin.waiting.pop_front();
                ++origin.running;
                // The next one in line starts waiting for a connection now.
                origin.frontSince = now;
                continue;
            }
            // With 1 running of 1 allowed and the wait over, the allowance becomes 2 and the next
            // turn starts the id. That resets `frontSince`, so with a threshold above zero a
            // further raise needs a new wait.
            if (mayRaise(origin) && raiseTime(origin) <= now) {
                ++origin.allowance;
                continue;
            }
            break;
        }
    }
}

// Finds waiting ids only: false for one already handed out, whose place is freed by `finished`.
bool ConnectionRamp::remove(std::uint64_t id, const std::string& origin, Clock::time_point now) {
    auto it = _origins.find(origin);
    if (it == _origins.end()) {
        return false;
    }
    std::deque<std::uint64_t>& waiting = it->second.waiting;
    for (auto entry = waiting.begin(); entry != waiting.end(); ++entry) {
        if (*entry == id) {
            if (entry == waiting.begin()) {
                it->second.frontSince = now;
            }
            waiting.erase(entry);
            return true;
        }
    }
    return false;
}

void ConnectionRamp::finished(const std::string& origin) {
    auto it = _origins.find(origin);
    // The check keeps a surplus call from taking the count below zero. The allowance stays as
    // raised.
    if (it != _origins.end() && it->second.running > 0) {
        --it->second.running;
    }
}

void ConnectionRamp::setMultiplexed(const std::string& origin) {
    // Creates the origin if needed, so the mark holds for ids added later.
    _origins[origin].multiplexed = true;
}

std::optional<ConnectionRamp::Clock::time_point> ConnectionRamp::nextRampTime() const {
    std::optional<Clock::time_point> earliest;
    for (const auto& [name, origin] : _origins) {
        if (mayRaise(origin)) {
            const Clock::time_point at = raiseTime(origin);
            if (!earliest || at < *earliest) {
                earliest = at;
            }
        }
    }
    return earliest;
}

std::size_t ConnectionRamp::allowance(const std::string& origin) const {
    auto it = _origins.find(origin);
    return it == _origins.end() ? 1 : it->second.allowance;
}

std::size_t ConnectionRamp::runningCount(const std::string& origin) const {
    auto it = _origins.find(origin);
    return it == _origins.end() ? 0 : it->second.running;
}

std::size_t ConnectionRamp::waitingCount() const {
    std::size_t count = 0;
    for (const auto& [name, origin] : _origins) {
        count += origin.waiting.size();
    }
    return count;
}

}  // namespace engine::network
