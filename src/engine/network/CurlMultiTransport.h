#pragma once

#include <memory>

#include "engine/network/HttpTransport.h"

namespace engine::network {

// The program's transport: libcurl's multi interface driven by one worker thread, started by the
// first `start`. Transfers run concurrently; at most kMaxConnectionsPerHost connections are opened
// to one host (further transfers wait in libcurl, first given first started), finished
// connections are kept alive and reused, and https transfers negotiate HTTP/2 and share one
// multiplexed connection where the server offers it.
//
// Every transfer fetches only http and https URLs (redirect targets too), follows at most
// kMaxRedirects redirects, verifies certificates and host names, ignores proxy variables, sends no
// cookies and no extra headers, and fails when its body would exceed the order's size cap, whether
// announced or chunked.
class CurlMultiTransport final : public HttpTransport {
  public:
    static constexpr long kMaxConnectionsPerHost = 6;
    static constexpr long kMaxRedirects = 10;

    CurlMultiTransport();
    ~CurlMultiTransport() override;
    CurlMultiTransport(const CurlMultiTransport&) = delete;
    CurlMultiTransport& operator=(const CurlMultiTransport&) = delete;

    void setFinishedHandler(FinishedHandler handler) override;
    void start(TransferOrder order) override;
    void shutdown() override;

  private:
    struct Worker;
    std::unique_ptr<Worker> _worker;
};

}  // namespace engine::network
