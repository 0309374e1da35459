#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "showcase/Catalogue.h"

namespace velnorzui::showcase {

// What the server has done since it started, for tests and benchmarks.
struct ServerStatistics {
    std::uint64_t connections = 0;  // accepted connections
    std::uint64_t requests = 0;     // answered requests, 404s included
    std::uint64_t bodyBytes = 0;    // bytes of the documents and pictures sent (404s not counted)
};

// The HTTP side of the showcase: answers GET (and HEAD) requests from a Catalogue and 404 for every
// path that is not in it. Use in this order: bind (learns the port, which the documents' URLs
// need), serve with the finished catalogue (blocks until stop), stop from any other thread.
//
// Connections stay open for as many requests as a client sends; one that is idle for
// kKeepAliveSeconds, or that stalls a read or write for kReadTimeoutSeconds / kWriteTimeoutSeconds,
// is closed. Every connection has a thread of its own (see ConnectionWorkers), so idle and slow
// clients cannot keep the others waiting.
class ShowcaseServer {
  public:
    static constexpr int kKeepAliveSeconds = 5;
    static constexpr int kReadTimeoutSeconds = 5;
    static constexpr int kWriteTimeoutSeconds = 5;
    static constexpr size_t kKeptThreads = 8;
    static constexpr size_t kMaxThreads = 1024;
    static constexpr int kThreadIdleSeconds = 30;

    ShowcaseServer();
    ShowcaseServer(const ShowcaseServer&) = delete;
    ShowcaseServer& operator=(const ShowcaseServer&) = delete;

    // Holds every answer back by `delay` before it is sent, as a distant server would. For tests
    // and benchmarks; set it before serve.
    void setResponseDelay(std::chrono::milliseconds delay) { _responseDelay = delay; }

    // Opens the listening socket on address:port; port 0 picks a free one. The bound port, or
    // nothing when the address cannot be bound.
    std::optional<int> bind(const std::string& address, int port);

    // Answers requests from `catalogue` until stop is called. Valid only after a successful bind.
    bool serve(std::shared_ptr<const Catalogue> catalogue);

    // True while serve is accepting connections.
    bool isRunning() const { return _server.is_running(); }

    void stop() { _server.stop(); }

    // Safe from any thread at any time.
    ServerStatistics statistics() const;

  private:
    httplib::Server _server;
    std::shared_ptr<const Catalogue> _catalogue;
    std::chrono::milliseconds _responseDelay{0};
    socket_t _listeningSocket = INVALID_SOCKET;
    std::atomic<std::uint64_t> _connections{0};
    std::atomic<std::uint64_t> _requests{0};
    std::atomic<std::uint64_t> _bodyBytes{0};
};

}  // namespace velnorzui::showcase
