#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "showcase/Catalogue.h"
#include "showcase/RequestHeads.h"

struct MHD_Daemon;
struct MHD_Connection;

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
// Built to face the network (on GNU libmicrohttpd): a few threads wait on all connections at
// once, so idle, slow or trickling clients hold no thread. What one client may cost is bounded:
// the request head must fit kRequestMemoryBytes (more header lines, or longer ones, get 431) and
// arrive within kRequestHeadSeconds; a connection idle for kKeepAliveSeconds is closed; at most
// kMaxConnections are open at once and kMaxConnectionsPerAddress from one address, the rest
// refused as they arrive. Site files are sent from disk as they are read, byte ranges allowed.
// Answers carry ETag, Last-Modified and Cache-Control, conditional requests get 304, and documents
// go out gzip-compressed to clients that accept it.
class ShowcaseServer {
  public:
    static constexpr unsigned kKeepAliveSeconds = 5;
    static constexpr int kRequestHeadSeconds = 10;
    static constexpr std::size_t kRequestMemoryBytes = 32 * 1024;
    static constexpr unsigned kThreads = 8;
    static constexpr unsigned kMaxConnections = 8000;
    static constexpr unsigned kMaxConnectionsPerAddress = 4000;
    // Site documents up to this size are read and compressed for clients that accept gzip; larger
    // ones are sent from disk as they are.
    static constexpr std::uint64_t kMaxCompressedFileBytes = 8 * 1024 * 1024;

    ShowcaseServer();
    ~ShowcaseServer();
    ShowcaseServer(const ShowcaseServer&) = delete;
    ShowcaseServer& operator=(const ShowcaseServer&) = delete;

    // Holds every answer back by `delay` before it is sent, as a distant server would. For tests
    // and benchmarks; set it before serve.
    void setResponseDelay(std::chrono::milliseconds delay) { _responseDelay = delay; }
    // Appends the path of every request answered to `file` (opened here, false when it cannot be),
    // a line each, written out at once: benchmarks read which pictures were asked for. Set it
    // before serve.
    bool setRequestLog(const std::filesystem::path& file);

    // Opens the listening socket on address:port; port 0 picks a free one. The bound port, or
    // nothing when the address cannot be bound. Clients that connect before serve wait for it.
    std::optional<int> bind(const std::string& address, int port);

    // Answers requests from `catalogue` until stop is called. Valid only after a successful bind.
    bool serve(std::shared_ptr<const Catalogue> catalogue);

    // True while serve is accepting connections.
    bool isRunning() const { return _running.load(); }

    void stop();

    // Safe from any thread at any time.
    ServerStatistics statistics() const;

    // The libmicrohttpd callbacks; not for other callers.
    struct Callbacks;

  private:
    // Queues the answer for `resource`, as the request's headers ask for it.
    int send(MHD_Connection* connection, const Resource& resource, bool head);

    int _listening = -1;  // bound and listening, until serve hands it to the daemon
    MHD_Daemon* _daemon = nullptr;
    RequestHeads _heads;
    std::shared_ptr<const Catalogue> _catalogue;
    std::chrono::milliseconds _responseDelay{0};
    std::FILE* _requestLog = nullptr;
    std::mutex _requestLogMutex;
    std::atomic<bool> _running{false};
    std::mutex _mutex;
    std::condition_variable _stopped;
    bool _stopRequested = false;
    std::atomic<std::uint64_t> _connections{0};
    std::atomic<std::uint64_t> _requests{0};
    std::atomic<std::uint64_t> _bodyBytes{0};
};

}  // namespace velnorzui::showcase
