#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/network/HttpCachePolicy.h"
#include "engine/network/HttpErrorKind.h"

namespace engine::network {

// The limits one transfer runs under, copied from the client's settings when the transfer starts.
struct TransferLimits {
    int connectTimeoutSeconds = 0;
    // Bounds the whole transfer, redirects included.
    int transferTimeoutSeconds = 0;
    // A transfer slower than this many bytes per second for `lowSpeedSeconds` in a row is stalled
    // and ends as a failure. Zero turns the check off.
    long lowSpeedBytesPerSecond = 0;
    int lowSpeedSeconds = 0;
    std::size_t maxResponseSize = 0;
    // A PEM file of certificate authorities to trust for https; empty: the system's authorities.
    std::string caCertificateFile;
};

// One GET for the transport to perform. The id is the client's; the transport hands it back with
// the outcome and never interprets it.
struct TransferOrder {
    std::uint64_t id = 0;
    std::string url;
    TransferLimits limits;
    // Extra request header lines ("Name: value"), such as the validators of a cached copy.
    std::vector<std::string> headers;
};

struct TransferOutcome {
    std::uint64_t id = 0;
    // No transport error and a final status in 200..299.
    bool succeed = false;
    // The final HTTP status, or 0 when no response arrived.
    long responseCode = 0;
    std::vector<char> body;
    // Why the transfer did not succeed; empty on success.
    std::string error;
    // The same sorted by kind; `None` on success. An outcome that fails without saying why is
    // `Other`.
    HttpErrorKind errorKind = HttpErrorKind::Other;
    // The headers of the final response that rule whether it may be cached.
    CacheHeaders cacheHeaders;
    // The transfer was abandoned because it was cancelled (see HttpTransport::cancel).
    bool cancelled = false;
    // Non-zero when the server could not be reached and this is a copy kept from an earlier visit:
    // when that copy was received (seconds since the epoch).
    std::int64_t offlineCopyTime = 0;
};

// How far a refresh reaches into what is cached: `Revalidate` asks the server whether each copy
// kept from before the refresh is still good; `Reload` fetches everything whole again.
enum class CacheRefresh { Revalidate, Reload };

// Performs GET transfers for the HTTP client, many at once. The client calls every member function
// on the main thread and never touches its own requests from the transport: a transport sees only
// orders and hands back outcomes. Implementations: CurlMultiTransport (libcurl, one worker
// thread) for the program, ScriptedHttpTransport for tests of the client's logic.
class HttpTransport {
  public:
    // Receives each outcome once, in the order the transfers finished. It may be called on any
    // thread (the transport's worker) and must not call back into the transport.
    using FinishedHandler = std::function<void(TransferOutcome)>;

    virtual ~HttpTransport() = default;

    // Called once, before the first `start`.
    virtual void setFinishedHandler(FinishedHandler handler) = 0;
    // Begins the transfer and returns at once, never waiting on the network. A transfer whose host
    // has no free connection waits inside the transport; waiting transfers of a host start in the
    // order they were given.
    virtual void start(TransferOrder order) = 0;
    // Abandons every transfer and returns promptly, even while a server hangs; the finished
    // handler is not called once it has returned. Nothing may be started afterwards.
    virtual void shutdown() = 0;
    // The transfer is no longer wanted: unless it is nearly done, it is abandoned and its outcome
    // says `cancelled`. A transfer that finishes anyway hands over its outcome as usual. Transports
    // that cannot abandon a transfer let it finish.
    virtual void cancel(std::uint64_t /*id*/) {}
    // Everything kept from before this call is checked with the server (or fetched again) before
    // its next use. Transports that keep nothing ignore it.
    virtual void refreshCache(CacheRefresh /*refresh*/) {}
};

}  // namespace engine::network
