#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/network/HttpTransport.h"

namespace engine::network {

// What a scripted transport was asked and what a test tells it to answer. Owned by the test and
// outliving the client, so it can be read after the client (and with it the transport) is gone.
// Everything happens on the test's thread: no worker, no sockets, no clock.
class TransferScript {
  public:
    // Orders in the order they were started, finished or not.
    const std::vector<TransferOrder>& started() const { return _started; }
    std::vector<std::string> startedUrls() const;
    // Orders started and not yet finished, in start order.
    std::vector<TransferOrder> running() const;
    std::size_t runningCount() const { return running().size(); }
    bool isShutDown() const { return _shutDown; }
    // Ids the client asked to cancel, in order. A running transfer asked to cancel ends at once as
    // cancelled, as a real one does that is not nearly done.
    const std::vector<std::uint64_t>& cancelRequests() const { return _cancelRequests; }

    // Ends the running transfer of `url` (the earliest started, if several) with a 200 and `body`,
    // or with a failure of `kind`. The outcome reaches the client's finished handler at once, as a
    // worker would hand it over. False if no such transfer is running.
    bool succeed(const std::string& url, const std::string& body);
    bool fail(const std::string& url, const std::string& error, long responseCode = 0,
              HttpErrorKind kind = HttpErrorKind::Other);
    bool finish(const std::string& url, TransferOutcome outcome);

  private:
    friend class ScriptedHttpTransport;

    HttpTransport::FinishedHandler _handler;
    std::vector<TransferOrder> _started;
    std::vector<std::uint64_t> _finishedIds;
    std::vector<std::uint64_t> _cancelRequests;
    bool _shutDown = false;
};

// A transport that performs nothing: it records each started order in a TransferScript and
// finishes a transfer when the test says so, which makes the client's queueing, priorities,
// cancellation, finish order and shutdown testable step by step.
class ScriptedHttpTransport final : public HttpTransport {
  public:
    explicit ScriptedHttpTransport(TransferScript& script) : _script(script) {}
    ~ScriptedHttpTransport() override { shutdown(); }

    void setFinishedHandler(FinishedHandler handler) override { _script._handler = std::move(handler); }
    void start(TransferOrder order) override;
    void shutdown() override;
    void cancel(std::uint64_t id) override;

  private:
    TransferScript& _script;
};

}  // namespace engine::network
