#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "engine/network/DiskCache.h"
#include "engine/network/HttpTransport.h"

namespace engine::network {

// A transport in front of another that keeps responses in a DiskCache and reuses them as a browser
// does: a fresh copy answers at once, a stale one is revalidated with `If-None-Match` /
// `If-Modified-Since` and a 304 answers with the copy, and when the server cannot be reached (or
// answers with a server error) a copy that may be shown stale answers as an offline copy. Reading
// and writing the disk happen on a thread of its own, never on the main thread nor on the network
// transport's worker. Orders from `start` and outcomes from the network are handled in the order
// they arrive; the finished handler is called on that thread.
class CachingTransport final : public HttpTransport {
  public:
    // Seconds since the epoch; tests pass their own clock.
    using Clock = std::function<std::int64_t()>;

    CachingTransport(std::unique_ptr<HttpTransport> network, std::unique_ptr<DiskCache> cache,
                     Clock clock = {});
    ~CachingTransport() override;

    void setFinishedHandler(FinishedHandler handler) override { _finishedHandler = std::move(handler); }
    void start(TransferOrder order) override;
    void shutdown() override;
    void refreshCache(CacheRefresh refresh) override;
    void cancel(std::uint64_t id) override;

  private:
    struct Job {
        std::optional<TransferOrder> order;
        std::optional<TransferOutcome> outcome;
        std::optional<std::uint64_t> cancel;
    };
    struct Pending {
        std::string url;
        std::optional<CachedResponse> copy;
        bool conditional = false;
        std::int64_t requestTime = 0;
    };

    void run();
    void post(Job job);
    void handleOrder(TransferOrder order);
    void handleOutcome(TransferOutcome outcome);
    TransferOutcome answerFromCopy(std::uint64_t id, const CachedResponse& copy) const;

    std::unique_ptr<HttpTransport> _network;
    std::unique_ptr<DiskCache> _cache;
    Clock _clock;
    FinishedHandler _finishedHandler;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stopping = false;
    // Copies received before these times are revalidated, or not reused at all.
    std::int64_t _revalidateBefore = 0;
    std::int64_t _reloadBefore = 0;
    std::thread _thread;

    // The cache thread only.
    std::unordered_map<std::uint64_t, Pending> _pending;
};

}  // namespace engine::network
