#pragma once

#include <cstddef>
#include <memory>

#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"

namespace engine::network {

// The process-wide HTTP client. `send` queues a request and returns at once; one worker thread,
// started by the first `send`, performs the queued requests one at a time in the order they were
// sent, and each response is handed to its request's callback on the main thread, from the
// director's scheduler, in the order the transfers finished. Nothing is ever delivered inside
// `send` or on the worker thread.
//
// Transfers follow redirects (at most kMaxRedirects), fetch only http and https URLs (also as
// redirect targets), send no cookies and no extra headers, and give up on a body larger than the
// response size cap. One connection cache serves every transfer, so keep-alive connections are
// reused.
//
// All member functions are for the main thread. The client must be destroyed before the director,
// whose scheduler carries its deliveries: `destroyInstance` stops a transfer in progress, waits for
// the worker, and drops every response not yet delivered without calling its callback.
class HttpClient {
  public:
    static constexpr int kDefaultConnectTimeoutSeconds = 30;
    static constexpr int kDefaultTransferTimeoutSeconds = 60;
    // Generous for any screen document or picture, small enough that a hostile server cannot
    // exhaust memory.
    static constexpr std::size_t kDefaultMaxResponseSize = std::size_t{64} * 1024 * 1024;
    static constexpr long kMaxRedirects = 10;

    // Creates the client on first use.
    static HttpClient* getInstance();
    // Deletes the client if it exists; safe to call again.
    static void destroyInstance();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Queues the request (the client retains it until its response has been delivered or dropped).
    // Null is ignored. Never blocks on the network.
    void send(HttpRequest* request);

    // Limits for transfers that start after the call. The program keeps the defaults; tests shorten
    // them. `setTimeoutForRead` bounds the whole transfer, redirects included.
    void setTimeoutForConnect(int seconds);
    int getTimeoutForConnect() const;
    void setTimeoutForRead(int seconds);
    int getTimeoutForRead() const;
    // A response whose body would exceed this many bytes fails.
    void setMaxResponseSize(std::size_t bytes);
    std::size_t getMaxResponseSize() const;

  private:
    struct Impl;

    HttpClient();
    ~HttpClient();

    std::unique_ptr<Impl> _impl;
};

}  // namespace engine::network
