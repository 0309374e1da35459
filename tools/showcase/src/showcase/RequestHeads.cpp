/*
 * Cuts off connections whose request head is overdue. Each connection has a heap record, reachable
 * both through the library's socket slot and through `_open`. Callbacks update its atomic fields
 * without the mutex, while the watcher thread walks the set under it. A record lives from opened
 * to closed, and its clock starts again at each requestEnded.
 */
#include "showcase/RequestHeads.h"

#include <microhttpd.h>
#include <sys/socket.h>

namespace velnorzui::showcase {

namespace {

constexpr std::chrono::milliseconds kWatchInterval(500);

}  // namespace

RequestHeads::~RequestHeads() {
    stop();
    for (Open* open : _open) {
        delete open;
    }
}

std::int64_t RequestHeads::now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RequestHeads::start(std::chrono::seconds deadline) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_watcher.joinable()) {
        return;
    }
    _deadline = deadline;
    _stopping = false;
    // The watcher first takes the mutex held here, so it sees the deadline and the cleared flag.
    _watcher = std::thread([this] { watch(); });
}

void RequestHeads::stop() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    // Joined outside the lock, because the watcher needs the mutex to leave its wait.
    if (_watcher.joinable()) {
        _watcher.join();
    }
}

void RequestHeads::opened(MHD_Connection* connection, void** socketState) {
    auto* open = new Open;
    const MHD_ConnectionInfo* information =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    open->socket = information != nullptr ? information->connect_fd : -1;
    open->since = now();
    *socketState = open;
    std::lock_guard<std::mutex> lock(_mutex);
    _open.insert(open);
}

void RequestHeads::closed(void** socketState) {
    auto* open = static_cast<Open*>(*socketState);
    if (open == nullptr) {
        return;
    }
    {
        // The library closes the socket after this returns, so the watcher never shuts down a
        // descriptor that has been given to another connection.
        std::lock_guard<std::mutex> lock(_mutex);
        _open.erase(open);
    }
    *socketState = nullptr;
    delete open;
}

RequestHeads::Open* RequestHeads::recordOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* information =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return information != nullptr ? static_cast<Open*>(information->socket_context) : nullptr;
}

void RequestHeads::headArrived(MHD_Connection* connection) {
    if (Open* open = recordOf(connection)) {
        open->headDone = true;
    }
}

void RequestHeads::requestEnded(MHD_Connection* connection) {
    if (Open* open = recordOf(connection)) {
        // The new time goes in before the flag is cleared; the other way round, the watcher could
        // measure the new request from the old one's start.
        open->since = now();
        open->headDone = false;
    }
}

void RequestHeads::watch() {
    std::unique_lock<std::mutex> lock(_mutex);
    const std::int64_t deadline = std::chrono::duration_cast<std::chrono::milliseconds>(_deadline).count();
    // A timeout gives false and runs one pass; a stop gives true and ends the loop.
    while (!_wake.wait_for(lock, kWatchInterval, [this] { return _stopping; })) {
        const std::int64_t current = now();
        for (Open* open : _open) {
            if (!open->shutDown && !open->headDone && current - open->since > deadline && open->socket >= 0) {
                // The library sees the connection end and closes it as its own.
                ::shutdown(open->socket, SHUT_RDWR);
                open->shutDown = true;
            }
        }
    }
}

}  // namespace velnorzui::showcase
