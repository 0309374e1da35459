#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine::network {

// How many transfers of each origin the transport lets run at once, and so how many connections
// it opens there. An origin starts with one; another is opened only while the next transfer in
// line has waited longer than `waitThreshold` for one of the busy connections to come free, up to
// `maxPerOrigin`. The wait is counted from the moment a transfer is next in line, so it measures
// how long the server takes over one answer, not how long the queue is: a server that answers at
// once serves a burst of any length over one kept-alive connection. An origin that has needed a
// second connection has shown itself slow, and each further one follows once the next transfer
// has waited `slowWaitThreshold`, so that it has them all soon after. An origin whose transfers share one
// connection (HTTP/2) runs as many as it is given. What an origin has reached is kept: its connections stay
// open for reuse.
//
// Time is passed in, so the ramp can be stepped without a clock. Not thread-safe: the transport's
// worker owns it.
class ConnectionRamp {
  public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        std::size_t maxPerOrigin;
        Clock::duration waitThreshold;
        Clock::duration slowWaitThreshold;
    };

    explicit ConnectionRamp(Settings settings) : _settings(settings) {}

    // A transfer for `origin` waits from `now` on. Transfers of one origin start in the order
    // they were added.
    void add(std::uint64_t id, const std::string& origin, Clock::time_point now);

    // Appends to `starting` the transfers that may start at `now`; each counts as running for its
    // origin until `finished`.
    void takeStartable(Clock::time_point now, std::vector<std::uint64_t>& starting);

    // A waiting transfer that will not start after all; false if it was not waiting.
    bool remove(std::uint64_t id, const std::string& origin, Clock::time_point now);

    // A transfer that `takeStartable` handed out has ended.
    void finished(const std::string& origin);

    // The origin multiplexes its transfers over one connection.
    void setMultiplexed(const std::string& origin);

    // The earliest moment at which `takeStartable` would open another connection although no
    // transfer has finished; none when nothing waits for that.
    std::optional<Clock::time_point> nextRampTime() const;

    // Transfers allowed to run at once for the origin (1 for an origin never seen).
    std::size_t allowance(const std::string& origin) const;
    std::size_t runningCount(const std::string& origin) const;
    std::size_t waitingCount() const;

  private:
    struct Origin {
        std::size_t allowance = 1;
        std::size_t running = 0;
        bool multiplexed = false;
        std::deque<std::uint64_t> waiting;
        // Since when the front of `waiting` has been next in line.
        Clock::time_point frontSince;
    };

    bool mayRaise(const Origin& origin) const;
    Clock::time_point raiseTime(const Origin& origin) const;

    Settings _settings;
    std::map<std::string, Origin> _origins;
};

}  // namespace engine::network
