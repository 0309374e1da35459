#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

struct MHD_Connection;

namespace velnorzui::showcase {

// The deadline for a request's head. The server library closes a connection that sends nothing
// for a while, but one that sends a byte now and then keeps it open for ever; this tracks when
// each connection's current request began and shuts down the ones whose head has not arrived
// within the deadline, so trickling clients free their place. One watcher thread, woken twice a
// second; the library's callbacks report connections opened, heads arrived, requests ended and
// connections closed.
class RequestHeads {
  public:
    RequestHeads() = default;
    ~RequestHeads();
    RequestHeads(const RequestHeads&) = delete;
    RequestHeads& operator=(const RequestHeads&) = delete;

    void start(std::chrono::seconds deadline);
    void stop();

    // `socketState` is the library's per-connection slot, which the tracking keeps its record in.
    void opened(MHD_Connection* connection, void** socketState);
    void closed(void** socketState);
    static void headArrived(MHD_Connection* connection);
    // The next request on the connection has the whole deadline again.
    static void requestEnded(MHD_Connection* connection);

  private:
    struct Open {
        int socket = -1;
        std::atomic<std::int64_t> since{0};
        std::atomic<bool> headDone{false};
        bool shutDown = false;
    };
    static std::int64_t now();
    static Open* recordOf(MHD_Connection* connection);
    void watch();

    std::chrono::seconds _deadline{0};
    std::mutex _mutex;
    std::condition_variable _wake;
    std::set<Open*> _open;
    std::thread _watcher;
    bool _stopping = false;
};

}  // namespace velnorzui::showcase
