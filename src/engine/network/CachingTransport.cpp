/*
 * Answers orders from stored copies where it can and sends the rest to the wrapped transport.
 * Orders, cancels and network outcomes become jobs in one queue, taken in turn by a single thread,
 * so `_pending` and the cache are used without a lock; the mutex guards the queue, the stop flag
 * and the refresh times. An order sent out leaves a `Pending` entry, which the outcome with the
 * same id claims. The finished handler is read without the lock, so it has to be set before the
 * first `start`.
 */
#include "engine/network/CachingTransport.h"

#include <chrono>
#include <utility>

namespace engine::network {

namespace {

std::int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The server was not reached or could not answer: an offline copy is better than nothing.
bool serverUnavailable(const TransferOutcome& outcome) {
    if (outcome.succeed) {
        return false;
    }
    if (outcome.responseCode >= 500 && outcome.responseCode <= 599) {
        return true;
    }
    // Another status means a server did answer, so a 404, for example, is reported rather than
    // hidden behind an old copy.
    if (outcome.responseCode != 0) {
        return false;
    }
    switch (outcome.errorKind) {
        case HttpErrorKind::ConnectionRefused:
        case HttpErrorKind::TimedOut:
        case HttpErrorKind::NoAnswer:
        case HttpErrorKind::HostNotFound:
            return true;
        default:
            return false;
    }
}

// A 304 refreshes the headers it carries; the others stay as the copy had them.
void takeRevalidatedHeaders(CacheHeaders& kept, const CacheHeaders& fresh) {
    for (auto [field, value] :
         {std::pair{&kept.etag, &fresh.etag}, std::pair{&kept.lastModified, &fresh.lastModified},
          std::pair{&kept.cacheControl, &fresh.cacheControl}, std::pair{&kept.expires, &fresh.expires},
          std::pair{&kept.date, &fresh.date}, std::pair{&kept.age, &fresh.age}}) {
        if (!value->empty()) {
            *field = *value;
        }
    }
}

}  // namespace

CachingTransport::CachingTransport(std::unique_ptr<HttpTransport> network, std::unique_ptr<DiskCache> cache,
                                   Clock clock)
    : _network(std::move(network)),
      _cache(std::move(cache)),
      _clock(clock ? std::move(clock) : Clock(systemSeconds)) {
    // Only queues the outcome, so the disk work and `_pending` stay on the cache thread.
    _network->setFinishedHandler([this](TransferOutcome outcome) {
        post(Job{std::nullopt, std::move(outcome), std::nullopt});
    });
    // Started in the body, not the initialiser list: `_pending` is declared after `_thread` and
    // would not exist yet.
    _thread = std::thread([this] { run(); });
}

CachingTransport::~CachingTransport() {
    shutdown();
}

void CachingTransport::start(TransferOrder order) {
    post(Job{std::move(order), std::nullopt, std::nullopt});
}

void CachingTransport::cancel(std::uint64_t id) {
    post(Job{std::nullopt, std::nullopt, id});
}

void CachingTransport::refreshCache(CacheRefresh refresh) {
    std::lock_guard<std::mutex> lock(_mutex);
    // A copy received in this very second counts as before the refresh.
    const std::int64_t now = _clock() + 1;
    // With the clock at 100 the limit is 101: a copy received at 100 fails the `>=` test in
    // `handleOrder`, one received at 101 passes.
    _revalidateBefore = now;
    if (refresh == CacheRefresh::Reload) {
        _reloadBefore = now;
    }
}

// Jobs still queued are dropped without reaching the finished handler. The thread is joined before
// the network shuts down, so no order can be passed to a network already stopped. Must not be
// called from the finished handler when that runs on the thread being joined.
void CachingTransport::shutdown() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // A repeated call, such as the destructor's after an explicit shutdown, ends here.
        if (_stopping && !_thread.joinable()) {
            return;
        }
        _stopping = true;
        _jobs.clear();
    }
    _wake.notify_all();
    if (_thread.joinable()) {
        _thread.join();
    }
    _network->shutdown();
}

void CachingTransport::post(Job job) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopping) {
            return;
        }
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

void CachingTransport::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_stopping) {
                return;
            }
            // The job is moved out and the lock released before it is handled, so slow disk work
            // does not block `post`, and a finished handler may call `start` without a deadlock.
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        if (job.order) {
            handleOrder(std::move(*job.order));
        } else if (job.outcome) {
            handleOutcome(std::move(*job.outcome));
        } else if (job.cancel && _pending.count(*job.cancel) != 0) {
            // Answered from the cache already, or on the network: only the latter can be cancelled.
            _network->cancel(*job.cancel);
        }
    }
}

void CachingTransport::handleOrder(TransferOrder order) {
    std::int64_t revalidateBefore = 0;
    std::int64_t reloadBefore = 0;
    {
        // `refreshCache` may run on another thread, so both limits are copied together under the
        // lock.
        std::lock_guard<std::mutex> lock(_mutex);
        revalidateBefore = _revalidateBefore;
        reloadBefore = _reloadBefore;
    }
    const std::int64_t now = _clock();
    Pending pending{order.url, _cache->load(order.url), false, now};
    if (pending.copy) {
        const CachedResponse& copy = *pending.copy;
        const HttpCachePolicy policy(copy.headers, copy.requestTime, copy.responseTime);
        if (policy.isFresh(now) && copy.responseTime >= revalidateBefore) {
            _finishedHandler(answerFromCopy(order.id, copy));
            return;
        }
        // A copy older than a reload gets no conditional headers, so the server sends a full
        // answer. It stays in `pending` all the same, as the offline fallback.
        if (copy.responseTime >= reloadBefore) {
            if (!copy.headers.etag.empty()) {
                order.headers.push_back("If-None-Match: " + copy.headers.etag);
                pending.conditional = true;
            }
            if (!copy.headers.lastModified.empty()) {
                order.headers.push_back("If-Modified-Since: " + copy.headers.lastModified);
                pending.conditional = true;
            }
        }
    }
    const std::uint64_t id = order.id;
    // `emplace` keeps an existing entry, so an id must not be reused while its order is still
    // pending.
    _pending.emplace(id, std::move(pending));
    _network->start(std::move(order));
}

void CachingTransport::handleOutcome(TransferOutcome outcome) {
    auto it = _pending.find(outcome.id);
    if (it == _pending.end()) {
        _finishedHandler(std::move(outcome));
        return;
    }
    Pending pending = std::move(it->second);
    _pending.erase(it);
    const std::int64_t now = _clock();

    if (outcome.cancelled) {
        _finishedHandler(std::move(outcome));
        return;
    }
    // A 304 is turned into the copy only if this class added the condition; otherwise it goes on
    // like other outcomes.
    if (outcome.responseCode == 304 && pending.conditional && pending.copy) {
        CachedResponse& copy = *pending.copy;
        takeRevalidatedHeaders(copy.headers, outcome.cacheHeaders);
        // The new times restart the copy's age, so the next order can be answered without the
        // network.
        copy.requestTime = pending.requestTime;
        copy.responseTime = now;
        _cache->store(copy);
        _finishedHandler(answerFromCopy(outcome.id, copy));
        return;
    }
    if (outcome.succeed) {
        if (HttpCachePolicy::isStorable(outcome.responseCode, outcome.cacheHeaders)) {
            _cache->store(
                CachedResponse{pending.url, outcome.cacheHeaders, pending.requestTime, now, outcome.body});
        } else {
            // The newer answer may not be kept, and the older copy must not be served in its place
            // later.
            _cache->remove(pending.url);
        }
        _finishedHandler(std::move(outcome));
        return;
    }
    if (serverUnavailable(outcome) && pending.copy) {
        const CachedResponse& copy = *pending.copy;
        if (HttpCachePolicy(copy.headers, copy.requestTime, copy.responseTime).mayServeStale()) {
            TransferOutcome offline = answerFromCopy(outcome.id, copy);
            // Marks the answer as an offline copy and tells the receiver how old it is.
            offline.offlineCopyTime = copy.responseTime;
            _finishedHandler(std::move(offline));
            return;
        }
    }
    _finishedHandler(std::move(outcome));
}

TransferOutcome CachingTransport::answerFromCopy(std::uint64_t id, const CachedResponse& copy) const {
    TransferOutcome answer;
    answer.id = id;
    answer.succeed = true;
    // The receiver sees an ordinary success, even when the network said 304 or failed.
    answer.responseCode = 200;
    answer.errorKind = HttpErrorKind::None;
    answer.body = copy.body;
    answer.cacheHeaders = copy.headers;
    return answer;
}

}  // namespace engine::network
