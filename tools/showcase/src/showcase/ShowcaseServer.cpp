#include "showcase/ShowcaseServer.h"

#include <limits>
#include <thread>

#include "showcase/ConnectionWorkers.h"

namespace velnorzui::showcase {

ShowcaseServer::ShowcaseServer() {
    // Headers and body go out in separate writes; with Nagle's algorithm the body would wait for
    // the client's delayed acknowledgement of the headers, 40 ms on every answer of a kept-alive
    // connection.
    _server.set_tcp_nodelay(true);
    _server.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
    _server.set_keep_alive_timeout(kKeepAliveSeconds);
    _server.set_read_timeout(kReadTimeoutSeconds, 0);
    _server.set_write_timeout(kWriteTimeoutSeconds, 0);
    _server.set_socket_options([this](socket_t socket) {
        httplib::default_socket_options(socket);
        _listeningSocket = socket;
    });
    _server.new_task_queue = [this] {
        auto* workers = new ConnectionWorkers(kKeptThreads, kMaxThreads, kThreadIdleSeconds);
        workers->countConnectionsInto(&_connections);
        return workers;
    };

    // The catalogue is fixed while serving, so the handler only reads it.
    _server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        if (_responseDelay.count() > 0) {
            std::this_thread::sleep_for(_responseDelay);
        }
        _requests.fetch_add(1, std::memory_order_relaxed);
        const std::shared_ptr<const Resource> resource =
            _catalogue ? _catalogue->lookup(request.path) : nullptr;
        if (resource == nullptr) {
            response.status = 404;
            response.set_content("not found\n", "text/plain");
            return;
        }
        if (request.method == "GET") {
            _bodyBytes.fetch_add(resource->body.size(), std::memory_order_relaxed);
        }
        response.set_content(resource->body, resource->contentType.c_str());
    });
}

std::optional<int> ShowcaseServer::bind(const std::string& address, int port) {
    std::optional<int> bound;
    if (port == 0) {
        int chosen = _server.bind_to_any_port(address);
        bound = chosen > 0 ? std::optional<int>(chosen) : std::nullopt;
    } else {
        bound = _server.bind_to_port(address, port) ? std::optional<int>(port) : std::nullopt;
    }
    // The library listens with a backlog of 5: a client opening a handful of connections at once
    // (as browsers and velnorzui do) would see the rest wait for the kernel's SYN-ACK retries,
    // one second and more. Listening again on the same socket only lengthens the queue.
    if (bound && _listeningSocket != INVALID_SOCKET) {
        ::listen(_listeningSocket, SOMAXCONN);
    }
    return bound;
}

bool ShowcaseServer::serve(std::shared_ptr<const Catalogue> catalogue) {
    _catalogue = std::move(catalogue);
    return _server.listen_after_bind();
}

ServerStatistics ShowcaseServer::statistics() const {
    return {_connections.load(std::memory_order_relaxed), _requests.load(std::memory_order_relaxed),
            _bodyBytes.load(std::memory_order_relaxed)};
}

}  // namespace velnorzui::showcase
