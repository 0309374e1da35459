#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/base/EngineService.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"
#include "engine/network/HttpTransport.h"

namespace engine::network {

// The HTTP client of the engine object (`getInstance` is the current engine's). `send` queues a request and
// returns at once. Queued requests wait on the main thread until a transfer slot is free
// (kMaxTransfersPerHost for one host, kMaxTransfersInFlight in all) and are handed to the transport in
// ascending priority, equal priorities in the order they were sent; the transport starts them in that order.
// A waiting request whose cancel check answers true is dropped without its callback. Transfers run
// concurrently on the transport (the program's is libcurl's multi interface on one worker thread, see
// CurlMultiTransport), and each response is handed to its request's callback on the main thread, from the
// director's scheduler, one per dispatch, in the order the transfers finished. Nothing is ever delivered
// inside `send` or on the worker thread.
//
// Requests are picked for their slots, and cancel checks run, in the scheduler's update after a
// `send` and whenever a response has been delivered; so everything sent during one frame competes
// by priority.
//
// All member functions are for the main thread, and only the main thread touches the reference
// counts of requests and responses. The client must be destroyed before the director, whose
// scheduler carries its deliveries (the engine object destroys it first): `destroyInstance` abandons the
// transfers in progress without waiting for any server, and drops every request still waiting and every
// response not yet delivered without calling its callback.
class HttpClient : public EngineService {
  public:
    static constexpr int kDefaultConnectTimeoutSeconds = 30;
    static constexpr int kDefaultTransferTimeoutSeconds = 60;
    // A transfer that has moved less than this for kDefaultLowSpeedSeconds in a row is stalled:
    // it ends long before the whole-transfer limit, freeing its slot for others.
    static constexpr long kDefaultLowSpeedBytesPerSecond = 1024;
    static constexpr int kDefaultLowSpeedSeconds = 10;
    // Generous for any screen document or picture, small enough that a hostile server cannot
    // exhaust memory.
    static constexpr std::size_t kDefaultMaxResponseSize = std::size_t{64} * 1024 * 1024;
    static constexpr long kMaxRedirects = 10;
    // Transfers handed to the transport for one host: as many as it runs at once (its connections
    // to the host, CurlMultiTransport::kMaxConnectionsPerHost) and as many again waiting there for
    // a connection, so a finished transfer is followed at once instead of a frame later, when the
    // main thread has seen it finish. A request handed over is no longer overtaken; only a review
    // (reviewRequests) cancels it.
    static constexpr std::size_t kMaxTransfersPerHost = 12;
    static constexpr std::size_t kMaxTransfersInFlight = 48;

    // Creates the client, with the libcurl transport, on first use.
    static HttpClient* getInstance();
    // Makes a client that performs its transfers with `transport` the engine's one, destroying
    // any existing client first. For tests that script the network.
    static HttpClient* createInstance(std::unique_ptr<HttpTransport> transport);
    // Deletes the client if it exists; safe to call again.
    static void destroyInstance();

    // Queues the request (the client retains it until its response has been delivered or it is
    // dropped). Null is ignored. Never blocks on the network.
    void send(HttpRequest* request);

    // Asks every request whether it is still wanted and where it now stands: waiting requests take
    // their updated priorities and those no longer wanted are dropped; running transfers no longer
    // wanted are abandoned unless nearly done. For the main thread, when what the requests serve has
    // moved (the view, say); cost follows the requests in flight and waiting, not the canvas.
    void reviewRequests();
    // The same once, at the end of the current frame, however often it is asked for meanwhile.
    void reviewRequestsSoon();

    // What was kept from earlier responses is asked about again (or, for `Reload`, fetched whole)
    // before it is used next: the user's refresh.
    void refreshCache(CacheRefresh refresh);

    // Requests sent whose callback has neither run nor been dropped: waiting, in transfer, or
    // finished and not yet delivered. Zero means every response has been handed over.
    std::size_t getPendingRequestCount() const;

    // Limits for transfers that start after the call. The program keeps the defaults; tests shorten
    // them. `setTimeoutForRead` bounds the whole transfer, redirects included.
    void setTimeoutForConnect(int seconds);
    void setTimeoutForRead(int seconds);
    // A transfer below `bytesPerSecond` for `seconds` in a row fails; zero seconds turns it off.
    void setLowSpeedLimit(long bytesPerSecond, int seconds);
    // A response whose body would exceed this many bytes fails.
    void setMaxResponseSize(std::size_t bytes);
    // A PEM file of certificate authorities trusted for https besides the system's, for a private
    // authority (and for tests); empty, the default, trusts only the system's.
    void setCaCertificateFile(std::string path);

  private:
    struct Impl;

    explicit HttpClient(std::unique_ptr<HttpTransport> transport);
    ~HttpClient() override;

    std::unique_ptr<Impl> _impl;
};

}  // namespace engine::network
