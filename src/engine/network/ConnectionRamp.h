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
// it opens there. An origin starts with one; another is opened only while a transfer to that
// origin has waited longer than `waitThreshold` behind the busy ones, at most one per
// `waitThreshold`, up to `maxPerOrigin`. A server that answers at once is served over a single
// kept-alive connection; a slow one gets its connections within a few thresholds. An origin
// whose transfers share one connection (HTTP/2) runs as many as it is given. What an origin has
// reached is kept: its connections stay open for reuse.
//
// Time is passed in, so the ramp can be stepped without a clock. Not thread-safe: the transport's
// worker owns it.
class ConnectionRamp {
  public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        std::size_t maxPerOrigin;
        Clock::duration waitThreshold;
    };

    explicit ConnectionRamp(Settings settings) : _settings(settings) {}

    // A transfer for `origin` waits from `now` on. Transfers of one origin start in the order
    // they were added.
    void add(std::uint64_t id, const std::string& origin, Clock::time_point now);

    // Appends to `starting` the transfers that may start at `now`; each counts as running for its
    // origin until `finished`.
    void takeStartable(Clock::time_point now, std::vector<std::uint64_t>& starting);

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
    struct Waiting {
        std::uint64_t id;
        Clock::time_point since;
    };
    struct Origin {
        std::size_t allowance = 1;
        std::size_t running = 0;
        bool multiplexed = false;
        std::optional<Clock::time_point> lastRaise;
        std::deque<Waiting> waiting;
    };

    bool mayRaise(const Origin& origin) const;
    // When the origin's front transfer will have waited long enough to open another connection.
    Clock::time_point raiseTime(const Origin& origin) const;

    Settings _settings;
    std::map<std::string, Origin> _origins;
};

}  // namespace engine::network
