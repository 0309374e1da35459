#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace engine::network {

class HttpRequest;

// The origin a URL's transfer connects to, "scheme://host:port" in lower case as written in the
// URL (no default port is added), without user information, path, query or fragment. Requests
// with one origin share the per-host connection allowance.
std::string originOf(const std::string& url);

// The HTTP client's waiting room, on the main thread: requests wait here in the order they were
// sent until a transfer slot of their origin is free, and leave in ascending priority (equal
// priorities in send order). The queue holds plain pointers and touches no reference count; its
// owner retains what it adds and releases what comes back out.
class TransferQueue {
  public:
    struct Limits {
        std::size_t transfersPerOrigin;
        std::size_t transfersInFlight;
    };

    explicit TransferQueue(Limits limits) : _limits(limits) {}

    void add(HttpRequest* request);

    // Moves the requests that may start now into `starting`, in start order, and counts them as in
    // flight; requests whose cancel check answers true leave into `cancelled` instead. The others
    // keep waiting. Runs the requests' cancel checks, so it is for the main thread only.
    void takeStartable(std::vector<HttpRequest*>& starting, std::vector<HttpRequest*>& cancelled);

    // A transfer that `takeStartable` handed out has ended; its slot is free again.
    void transferEnded(const std::string& origin);

    // Empties the waiting room, e.g. when the client goes away.
    std::vector<HttpRequest*> takeAllWaiting();

    std::size_t waitingCount() const { return _waiting.size(); }
    std::size_t inFlightCount() const { return _inFlightTotal; }
    std::size_t inFlightCount(const std::string& origin) const;

  private:
    struct Waiting {
        HttpRequest* request;
        std::string origin;
    };

    Limits _limits;
    std::vector<Waiting> _waiting;
    std::vector<Waiting> _addedWhileTaking;
    bool _taking = false;
    std::map<std::string, std::size_t> _inFlightByOrigin;
    std::size_t _inFlightTotal = 0;
};

}  // namespace engine::network
