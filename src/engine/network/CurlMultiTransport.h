#pragma once

#include <chrono>
#include <memory>

#include "engine/network/HttpTransport.h"

namespace engine::network {

// The program's transport: libcurl's multi interface driven by one worker thread, started by the
// first `start`. Transfers run concurrently. A host starts with one connection and gets another
// only while its transfers wait longer than kConnectionRampWait behind the busy ones, up to
// kMaxConnectionsPerHost (see ConnectionRamp; further transfers wait on the worker, first given
// first started). Finished connections are kept alive and reused, and https transfers negotiate
// HTTP/2 and share one multiplexed connection where the server offers it.
//
// Every transfer fetches only http and https URLs (redirect targets too), follows at most
// kMaxRedirects redirects, verifies certificates and host names, ignores proxy variables, sends no
// cookies and no extra headers, and fails when its body would exceed the order's size cap, whether
// announced or chunked.
class CurlMultiTransport final : public HttpTransport {
  public:
    static constexpr long kMaxConnectionsPerHost = 6;
    // A server that answers each transfer within this wait serves a burst over one connection; a
    // slower one gets a second connection after it, and the others one kConnectionRampSlowWait
    // apart: all six within 9 ms.
    static constexpr std::chrono::milliseconds kConnectionRampWait{5};
    static constexpr std::chrono::milliseconds kConnectionRampSlowWait{1};
    static constexpr long kMaxRedirects = 10;

    CurlMultiTransport();
    ~CurlMultiTransport() override;
    CurlMultiTransport(const CurlMultiTransport&) = delete;
    CurlMultiTransport& operator=(const CurlMultiTransport&) = delete;

    void setFinishedHandler(FinishedHandler handler) override;
    void start(TransferOrder order) override;
    void shutdown() override;
    void cancel(std::uint64_t id) override;

  private:
    struct Worker;
    std::unique_ptr<Worker> _worker;
};

}  // namespace engine::network
