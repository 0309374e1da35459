/*
 * Runs a cpp-httplib server on its own threads and answers every GET through one handler, which
 * looks the path up in a table the test can edit meanwhile. A request is first recorded, then
 * waits for a hold or delay, and only then is matched to a route and answered. The test's thread
 * and the server's threads meet in one shared State, guarded by a mutex, with a condition variable
 * that wakes waiting requests on release or stop. Fault routes are installed at construction,
 * before any thread runs. Stopping raises the flag first and joins afterwards, since the join
 * would otherwise wait for requests that are still blocked.
 */
#include "support/TestHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#if defined(__SANITIZE_THREAD__)
// cpp-httplib comes as an uninstrumented shared library: the thread sanitizer cannot see its
// atomics and the guards of its function-local statics, so it reports accesses between the
// server's own threads that the library orders correctly. Our code stays fully checked, handlers
// that run on the server's threads included.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n";
}
#endif

namespace testsupport {

namespace {

constexpr const char* kNotFoundHtml =
    "<!DOCTYPE html><html><head><title>404 Not Found</title></head>"
    "<body><h1>Not Found</h1><p>No such document on this server.</p></body></html>";

// Short, so that stopping never waits long for a client that keeps an idle connection open.
constexpr time_t kKeepAliveSeconds = 1;
constexpr std::size_t kKeepAliveMaxRequests = 100000;
// Enough threads for a few hanging or held requests plus the connections a client keeps alive.
constexpr std::size_t kServerThreads = 16;
// The huge body of 8 MiB goes out as 128 pieces of this size.
constexpr std::size_t kHugeChunkBytes = 64 * 1024;

// Gives nullopt when the file cannot be opened, which callers turn into 404. An empty file gives
// an empty string instead and is served as 200. Binary mode keeps the bytes unchanged.
std::optional<std::string> readFile(const std::string& filePath) {
    std::ifstream in(filePath, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void answerNotFound(httplib::Response& response) {
    response.status = 404;
    response.set_content(kNotFoundHtml, "text/html");
}

}  // namespace

// Everything the handlers and the test's thread share. It owns the server, whose callbacks point
// back to it, so it must outlive the server's threads; stopping joins them before it is destroyed.
struct TestHttpServer::State {
    enum class Kind { Body, File, Redirect, Fault };
    struct Route;
    // A body route that carries a validator answers a request naming the same one with 304, as a
    // web server does for an unchanged file.
    static bool isNotModified(const Route& route, const httplib::Request& request);
    struct Route {
        Kind kind = Kind::Body;
        int status = 200;
        std::string body;
        std::string contentType;
        std::string filePath;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        // Used by fault routes alone. It receives the State so that a slow or hanging answer can
        // notice a stop.
        std::function<void(State&, httplib::Response&)> fault;
    };

    std::unique_ptr<httplib::Server> server;
    bool tls = false;
    std::thread thread;
    int port = 0;

    // Guards the fields below it once the server runs. Handlers give it up while they wait, so one
    // held request does not block the others.
    mutable std::mutex mutex;
    // Waiters have different conditions (a path released, the server stopping), so it is signalled
    // with notify_all and each one checks its own.
    std::condition_variable changed;
    bool stopping = false;
    std::map<std::string, Route> routes;
    std::vector<std::pair<std::string, std::string>> directories;
    std::set<std::string> held;
    std::chrono::milliseconds responseDelay{0};
    std::map<std::string, int> hitCounts;
    std::vector<std::string> log;
    std::set<std::string> connections;
    int completed = 0;
    std::map<std::string, httplib::Headers> lastHeaders;

    // Waits up to `duration`; false if the server began stopping meanwhile.
    bool sleepUnlessStopping(std::chrono::milliseconds duration) {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for returns the predicate's value, so true there means stopping. Other
        // notifications, such as a release, do not cut the sleep short.
        return !changed.wait_for(lock, duration, [this] { return stopping; });
    }

    void waitUntilStopping() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return stopping; });
    }

    void handle(const httplib::Request& request, httplib::Response& response);
    void installFaultRoutes();
};

// ---------------------------------------------------------------------------------------------------
// Answering
// ---------------------------------------------------------------------------------------------------

void TestHttpServer::State::handle(const httplib::Request& request, httplib::Response& response) {
    // A copy, taken under the lock. The answer is then built without the lock, and the test may
    // change or remove the route meanwhile.
    Route route;
    bool found = false;
    std::string directoryFile;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Recorded before any waiting, so a test can hold a path, watch `hits` rise and know that
        // the request has arrived and is waiting.
        ++hitCounts[request.path];
        log.push_back(request.path);
        // A kept-alive connection keeps its client port, so its later requests add nothing new to
        // the set.
        connections.insert(request.remote_addr + ":" + std::to_string(request.remote_port));
        lastHeaders[request.path] = request.headers;
        // The route is looked up after this wait, so a route changed while its path is held
        // already applies to the waiting request.
        changed.wait(lock, [&] { return stopping || held.count(request.path) == 0; });
        if (responseDelay.count() > 0) {
            changed.wait_for(lock, responseDelay, [this] { return stopping; });
        }
        // Checked after both waits, since either may have ended because of a stop.
        if (stopping) {
            response.status = 503;
            return;
        }
        // An exact route wins over a directory that covers the same path.
        auto it = routes.find(request.path);
        if (it != routes.end()) {
            route = it->second;
            found = true;
        } else {
            for (const auto& [prefix, directory] : directories) {
                // Takes the first registered directory whose prefix ends at a slash in the path.
                // With prefix "/screens" and directory "/tmp/d", "/screens/a/b.json" becomes
                // "/tmp/d/a/b.json". "/screens2/x" fails at the slash test, and "/screens/" fails
                // the length test because it names no file.
                if (request.path.size() > prefix.size() + 1 &&
                    request.path.compare(0, prefix.size(), prefix) == 0 &&
                    request.path[prefix.size()] == '/') {
                    directoryFile = directory + request.path.substr(prefix.size());
                    break;
                }
            }
        }
    }

    if (!found) {
        // The test covers the whole request path and looks for two dots anywhere, so a file name
        // such as "a..b" is refused as well. Exact routes skip it, because their file path does
        // not come from the request.
        if (directoryFile.empty() || request.path.find("..") != std::string::npos) {
            answerNotFound(response);
            return;
        }
        route.kind = Kind::File;
        route.filePath = directoryFile;
    }

    // Set before the answer is chosen, so a 304 carries the validators too, and so does the 404 of
    // a file that cannot be read.
    for (const auto& [name, value] : route.headers) {
        response.set_header(name, value);
    }
    // Only a body route with status 200 can become 304. File routes send their bytes again each
    // time, whatever headers they have.
    if (route.kind == Kind::Body && route.status == 200 && isNotModified(route, request)) {
        response.status = 304;
        return;
    }
    switch (route.kind) {
        case Kind::Body:
            response.status = route.status;
            response.set_content(route.body, route.contentType.c_str());
            break;
        case Kind::File: {
            std::optional<std::string> content = readFile(route.filePath);
            if (!content) {
                answerNotFound(response);
                break;
            }
            std::string type =
                route.contentType.empty() ? contentTypeForFile(route.filePath) : route.contentType;
            response.status = 200;
            response.set_content(*content, type.c_str());
            break;
        }
        case Kind::Redirect:
            response.set_redirect(route.target, route.status);
            break;
        case Kind::Fault:
            // Must run without the mutex: the waiting helpers lock it themselves, and a std::mutex
            // locked twice by one thread would deadlock.
            route.fault(*this, response);
            break;
    }
}

// One matching validator is enough. Values are compared as whole strings and header names exactly
// as they were added: a stored ETag "v1" matches If-None-Match "v1", but not a list of tags or the
// weak form W/"v1".
bool TestHttpServer::State::isNotModified(const Route& route, const httplib::Request& request) {
    for (const auto& [name, value] : route.headers) {
        if ((name == "ETag" && request.get_header_value("If-None-Match") == value) ||
            (name == "Last-Modified" && request.get_header_value("If-Modified-Since") == value)) {
            return true;
        }
    }
    return false;
}

// Fills the table without locking, so it must run before the server has threads; the constructor
// calls it. These are ordinary entries, and a test may replace or remove them later.
void TestHttpServer::State::installFaultRoutes() {
    auto addFault = [this](const std::string& path, std::function<void(State&, httplib::Response&)> fault) {
        Route route;
        route.kind = Kind::Fault;
        route.fault = std::move(fault);
        routes[path] = std::move(route);
    };
    auto addBody = [this](const std::string& path, int status, std::string body, std::string type) {
        Route route;
        route.status = status;
        route.body = std::move(body);
        route.contentType = std::move(type);
        routes[path] = std::move(route);
    };
    auto addRedirect = [this](const std::string& path, std::string target, int status) {
        Route route;
        route.kind = Kind::Redirect;
        route.status = status;
        route.target = std::move(target);
        routes[path] = std::move(route);
    };

    addBody(kNotFoundPath, 404, kNotFoundHtml, "text/html");
    addBody(kEmptyPath, 200, "", "application/json");
    addRedirect(kMovedPath, kMovedTargetPath, 301);
    addBody(kMovedTargetPath, 200, kMovedTargetBody, "text/plain");
    addRedirect(kRedirectLoopPath, kRedirectLoopPath, 302);
    addRedirect(kRedirectToFilePath, "file:///etc/passwd", 302);

    addFault(kResetPath, [](State&, httplib::Response& response) {
        response.set_content_provider(kResetAnnouncedBytes, "application/octet-stream",
                                      [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          // The library calls this again with the number of bytes
                                          // already sent. The first call, at offset 0, sends 100
                                          // bytes; the second, at offset 100, gives up with 900
                                          // announced bytes outstanding.
                                          if (offset >= kResetSentBytes) {
                                              return false;  // closes the connection mid-body
                                          }
                                          const std::string part(kResetSentBytes, 'r');
                                          sink.write(part.data(), part.size());
                                          return true;
                                      });
    });

    addFault(kTricklePath, [](State& state, httplib::Response& response) {
        const std::string body = trickleBody();
        // Each piece "trickle-N;" is 10 bytes long and there are 10 of them, so the body has 100
        // bytes and every chunk is exactly one piece.
        const std::size_t chunk = body.size() / kTrickleChunks;
        response.set_content_provider(
            body.size(), "text/plain",
            [&state, body, chunk](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // Sleeps before every piece, the first included, so the whole body takes at least
                // 500 ms. A stop ends the wait and breaks the transfer off.
                if (!state.sleepUnlessStopping(std::chrono::milliseconds(kTrickleIntervalMs))) {
                    return false;
                }
                const std::size_t size = std::min(chunk, body.size() - offset);
                return sink.write(body.data() + offset, size);
            });
    });

    addFault(kHangPath, [](State& state, httplib::Response& response) {
        // Occupies one of the server's threads until the stop; the 503 is set only then.
        state.waitUntilStopping();
        response.status = 503;
    });

    addFault(kHugeChunkedPath, [](State&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
                // A chunked body has no announced length, so its end must be signalled with
                // done(). Returning false here would count as a broken transfer.
                if (offset >= kHugeChunkedBytes) {
                    sink.done();
                    return true;
                }
                std::string chunk(std::min(kHugeChunkBytes, kHugeChunkedBytes - offset), '\0');
                for (std::size_t i = 0; i < chunk.size(); ++i) {
                    // Computed from the position in the whole body, so the content does not depend
                    // on how it is cut into chunks.
                    chunk[i] = hugeBodyByte(offset + i);
                }
                return sink.write(chunk.data(), chunk.size());
            });
    });
}

// ---------------------------------------------------------------------------------------------------
// Starting and stopping
// ---------------------------------------------------------------------------------------------------

TestHttpServer::TestHttpServer() : TestHttpServer(std::make_unique<httplib::Server>(), false) {}

// A certificate or key that fails to load does not show here; `start` finds out through is_valid.
TestHttpServer::TestHttpServer(const std::string& certificateFile, const std::string& keyFile)
    : TestHttpServer(std::make_unique<httplib::SSLServer>(certificateFile.c_str(), keyFile.c_str()), true) {}

TestHttpServer::TestHttpServer(std::unique_ptr<httplib::Server> server, bool tls)
    : _state(std::make_shared<State>()) {
    // The callbacks hold a plain pointer. The State owns the server and the server owns the
    // callbacks, so a shared_ptr in them would form a cycle that is never freed.
    State* state = _state.get();
    state->server = std::move(server);
    state->tls = tls;
    state->installFaultRoutes();
    state->server->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    state->server->set_keep_alive_timeout(kKeepAliveSeconds);
    // Like a server people meet: a kept-alive connection serves any number of requests, and small
    // writes go out at once instead of waiting for the client's delayed acknowledgement.
    state->server->set_keep_alive_max_count(kKeepAliveMaxRequests);
    state->server->set_tcp_nodelay(true);
    // One pattern catches every GET path, so the route table decides alone and can change while
    // the server runs.
    state->server->Get(".*", [state](const httplib::Request& request, httplib::Response& response) {
        state->handle(request, response);
    });
    state->server->set_logger([state](const httplib::Request&, const httplib::Response&) {
        std::lock_guard<std::mutex> lock(state->mutex);
        ++state->completed;
    });
}

TestHttpServer::~TestHttpServer() {
    // Needed even when a test forgot to stop: destroying a std::thread that is still joinable ends
    // the program.
    stop();
}

bool TestHttpServer::start() {
    State& state = *_state;
    // A second call while the server runs changes nothing and reports success.
    if (state.thread.joinable()) {
        return true;
    }
    if (!state.server->is_valid()) {
        return false;
    }
    // Bound here and not on the new thread, so the port is known, and a failure can be reported,
    // before the thread exists.
    state.port = state.server->bind_to_any_port("127.0.0.1");
    if (state.port <= 0) {
        return false;
    }
    state.thread = std::thread([&state] { state.server->listen_after_bind(); });
    // Polls every millisecond for up to five seconds until the listening loop runs. After a
    // timeout the thread still exists, and `stop` or the destructor joins it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!state.server->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void TestHttpServer::stop() {
    State& state = *_state;
    {
        // The flag changes under the mutex, so a request that has just checked its condition and
        // is about to sleep cannot miss the notification.
        std::lock_guard<std::mutex> lock(state.mutex);
        state.stopping = true;
    }
    state.changed.notify_all();
    // Comes after the wake-up: the listening thread ends only when the requests in progress have
    // finished, and the join waits for that.
    state.server->stop();
    if (state.thread.joinable()) {
        state.thread.join();
    }
}

// Zero until `start` has bound a port, so URLs should be built after that.
int TestHttpServer::port() const {
    return _state->port;
}

std::string TestHttpServer::url(const std::string& path) const {
    return (_state->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(_state->port) + path;
}

// ---------------------------------------------------------------------------------------------------
// Routes
// ---------------------------------------------------------------------------------------------------

void TestHttpServer::serve(const std::string& path, std::string body, std::string contentType, int status) {
    State::Route route;
    route.status = status;
    route.body = std::move(body);
    route.contentType = std::move(contentType);
    std::lock_guard<std::mutex> lock(_state->mutex);
    // Replaces the whole entry, including headers added earlier, so `addResponseHeader` belongs
    // after this call. Requests that have already copied the old route still finish with it.
    _state->routes[path] = std::move(route);
}

void TestHttpServer::serveFile(const std::string& path, std::string filePath, std::string contentType) {
    State::Route route;
    // The file is not opened here, so it may be created after this call.
    route.kind = State::Kind::File;
    route.filePath = std::move(filePath);
    route.contentType = std::move(contentType);
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->routes[path] = std::move(route);
}

void TestHttpServer::serveDirectory(const std::string& prefix, std::string directory) {
    std::lock_guard<std::mutex> lock(_state->mutex);
    // Directories are tried in the order they were added, so of two overlapping prefixes the more
    // specific one should come first. `remove` does not affect them.
    _state->directories.emplace_back(prefix, std::move(directory));
}

void TestHttpServer::redirect(const std::string& path, std::string target, int status) {
    State::Route route;
    route.kind = State::Kind::Redirect;
    route.status = status;
    route.target = std::move(target);
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->routes[path] = std::move(route);
}

void TestHttpServer::trickle(const std::string& path, std::size_t chunks, std::size_t chunkBytes,
                             int intervalMilliseconds) {
    State::Route route;
    route.kind = State::Kind::Fault;
    route.fault = [chunks, chunkBytes, intervalMilliseconds](State& state, httplib::Response& response) {
        response.set_content_provider(
            chunks * chunkBytes, "application/octet-stream",
            [&state, chunkBytes, intervalMilliseconds](std::size_t, std::size_t, httplib::DataSink& sink) {
                if (!state.sleepUnlessStopping(std::chrono::milliseconds(intervalMilliseconds))) {
                    return false;
                }
                const std::string chunk(chunkBytes, 't');
                return sink.write(chunk.data(), chunk.size());
            });
    };
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->routes[path] = std::move(route);
}

void TestHttpServer::remove(const std::string& path) {
    std::lock_guard<std::mutex> lock(_state->mutex);
    // Unknown paths are ignored. Afterwards the path gives 404, unless a served directory covers
    // it.
    _state->routes.erase(path);
}

void TestHttpServer::addResponseHeader(const std::string& path, std::string name, std::string value) {
    std::lock_guard<std::mutex> lock(_state->mutex);
    auto it = _state->routes.find(path);
    // Without an exact route at `path` the header is dropped, so the route must be added first.
    // Files reached through a directory have no entry of their own.
    if (it != _state->routes.end()) {
        it->second.headers.emplace_back(std::move(name), std::move(value));
    }
}

void TestHttpServer::hold(const std::string& path) {
    std::lock_guard<std::mutex> lock(_state->mutex);
    // Affects requests that have not yet passed the waiting point. Holding a path twice is the
    // same as once, so a single release frees it.
    _state->held.insert(path);
}

void TestHttpServer::setResponseDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(_state->mutex);
    // Applies from the next request that reaches the delay. A held request reads it only after its
    // release, so both waits add up.
    _state->responseDelay = delay;
}

void TestHttpServer::release(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        _state->held.erase(path);
    }
    // Notified after unlocking, so the woken requests can take the mutex at once. Requests for
    // other held paths wake too, check their own path and wait on.
    _state->changed.notify_all();
}

// ---------------------------------------------------------------------------------------------------
// What the server saw
// ---------------------------------------------------------------------------------------------------

int TestHttpServer::hits(const std::string& path) const {
    std::lock_guard<std::mutex> lock(_state->mutex);
    // find leaves the map alone, whereas operator[] would add an entry and is not available in a
    // const method.
    auto it = _state->hitCounts.find(path);
    return it == _state->hitCounts.end() ? 0 : it->second;
}

int TestHttpServer::totalHits() const {
    std::lock_guard<std::mutex> lock(_state->mutex);
    // Counts requests on arrival, including held ones and those that end in 404.
    return static_cast<int>(_state->log.size());
}

std::vector<std::string> TestHttpServer::requestLog() const {
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->log;
}

int TestHttpServer::connectionCount() const {
    std::lock_guard<std::mutex> lock(_state->mutex);
    return static_cast<int>(_state->connections.size());
}

int TestHttpServer::completedResponses() const {
    std::lock_guard<std::mutex> lock(_state->mutex);
    // Lags behind `totalHits` while requests are held, delayed or still being sent.
    return _state->completed;
}

std::multimap<std::string, std::string> TestHttpServer::lastRequestHeaders(const std::string& path) const {
    std::lock_guard<std::mutex> lock(_state->mutex);
    auto it = _state->lastHeaders.find(path);
    if (it == _state->lastHeaders.end()) {
        return {};
    }
    // The library's container ignores case in header names, but this plain multimap does not, so
    // look a name up in the spelling the client sent.
    return std::multimap<std::string, std::string>(it->second.begin(), it->second.end());
}

// Also used by the fault route itself, so a test can compare what it received with the same text.
std::string TestHttpServer::trickleBody() {
    std::string body;
    for (int i = 0; i < kTrickleChunks; ++i) {
        body += "trickle-" + std::to_string(i) + ";";
    }
    return body;
}

char TestHttpServer::hugeBodyByte(std::size_t offset) {
    // Runs through the alphabet: offset 25 is 'z' and 26 is 'a' again. A 64 KiB chunk is no
    // multiple of 26, so the second chunk starts with 'q' and a lost or repeated chunk shows in
    // the content.
    return static_cast<char>('a' + offset % 26);
}

std::string TestHttpServer::contentTypeForFile(const std::string& filePath) {
    static const std::map<std::string, std::string> types = {
        {".json", "application/json"}, {".png", "image/png"},  {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},       {".html", "text/html"}, {".txt", "text/plain"},
        {".ttf", "font/ttf"},          {".gif", "image/gif"},
    };
    // Uses the part from the last dot, in lower case: "photo.PNG" gives image/png, while
    // "a.tar.gz" is looked up as ".gz" and gets the general type. A dot in a folder name, as in
    // "x.d/file", yields ".d/file", which matches nothing.
    const std::size_t dot = filePath.rfind('.');
    if (dot != std::string::npos) {
        std::string extension = filePath.substr(dot);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        auto it = types.find(extension);
        if (it != types.end()) {
            return it->second;
        }
    }
    return "application/octet-stream";
}

}  // namespace testsupport
