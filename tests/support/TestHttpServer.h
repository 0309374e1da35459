#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace testsupport {

// An HTTP server on 127.0.0.1 and an ephemeral port, run on its own threads, that a test starts
// and stops. It answers GET from an in-memory table of routes (bodies, files read when served,
// whole directories, redirects) and counts what it is asked. Any path without a route gets 404
// with an HTML body. A set of fault routes is always present at the fixed paths below.
//
// Routes may be added and changed while the server runs. `stop` (also run by the destructor)
// wakes every held or hanging request, so it never waits for a client.
class TestHttpServer {
  public:
    // 404 with an HTML body (any unknown path does the same).
    static constexpr const char* kNotFoundPath = "/fault/not-found";
    // 200 with an empty body.
    static constexpr const char* kEmptyPath = "/fault/empty";
    // 301 to kMovedTargetPath, which answers 200 with kMovedTargetBody.
    static constexpr const char* kMovedPath = "/fault/moved";
    static constexpr const char* kMovedTargetPath = "/fault/moved-target";
    static constexpr const char* kMovedTargetBody = "you found the moved document";
    // 302 to itself, for ever.
    static constexpr const char* kRedirectLoopPath = "/fault/redirect-loop";
    // 302 to file:///etc/passwd.
    static constexpr const char* kRedirectToFilePath = "/fault/redirect-to-file";
    // Announces kResetAnnouncedBytes of body, sends kResetSentBytes and closes the connection.
    static constexpr const char* kResetPath = "/fault/reset";
    static constexpr std::size_t kResetAnnouncedBytes = 1000;
    static constexpr std::size_t kResetSentBytes = 100;
    // 200 whose body (trickleBody()) arrives in kTrickleChunks pieces, kTrickleIntervalMs apart.
    static constexpr const char* kTricklePath = "/fault/trickle";
    static constexpr int kTrickleChunks = 10;
    static constexpr int kTrickleIntervalMs = 50;
    // Never answers; the request waits until the server stops.
    static constexpr const char* kHangPath = "/fault/hang";
    // 200 with a chunked body (no Content-Length) of kHugeChunkedBytes bytes.
    static constexpr const char* kHugeChunkedPath = "/fault/huge-chunked";
    static constexpr std::size_t kHugeChunkedBytes = std::size_t{8} * 1024 * 1024;

    // Plain http.
    TestHttpServer();
    // https with the given PEM certificate (chain) and private key; `url` then gives https URLs.
    TestHttpServer(const std::string& certificateFile, const std::string& keyFile);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Binds 127.0.0.1 on a free port and returns once the server accepts connections; false if it
    // could not bind (or, for https, could not load its certificate and key).
    bool start();
    void stop();
    int port() const;
    // "http://127.0.0.1:<port>" followed by the path (which starts with '/').
    std::string url(const std::string& path) const;

    // --- Routes ---------------------------------------------------------------------------------
    void serve(const std::string& path, std::string body, std::string contentType = "text/plain",
               int status = 200);
    // Serves the file's bytes, read at every request (so a test may change the file); 404 if it is
    // unreadable then. The content type follows the extension when not given.
    void serveFile(const std::string& path, std::string filePath, std::string contentType = "");
    // Serves every file below `directory` under `prefix` ("/screens" + "/a/b.json" ->
    // directory/a/b.json). Paths containing ".." are refused with 404.
    void serveDirectory(const std::string& prefix, std::string directory);
    // Answers with `status` and a Location of `target`: a path on this server or any URL.
    void redirect(const std::string& path, std::string target, int status = 301);
    // Answers 200 with `chunks` pieces of `chunkBytes` bytes, one every `intervalMilliseconds`
    // (the first after one interval), with the length announced up front.
    void trickle(const std::string& path, std::size_t chunks, std::size_t chunkBytes,
                 int intervalMilliseconds);
    void remove(const std::string& path);
    // Adds a response header to the route at `path` (a body, file or redirect route). A body route
    // with an "ETag" or "Last-Modified" answers 304 to a request that names the same validator.
    void addResponseHeader(const std::string& path, std::string name, std::string value);

    // Requests for a held path wait (before being answered) until the path is released or the
    // server stops. Lets a test decide when a transfer may finish.
    void hold(const std::string& path);
    void release(const std::string& path);
    // Every request waits this long before it is answered, like a distant server (0: none).
    void setResponseDelay(std::chrono::milliseconds delay);

    // --- What the server saw --------------------------------------------------------------------
    int hits(const std::string& path) const;
    int totalHits() const;
    // Paths of all requests in arrival order.
    std::vector<std::string> requestLog() const;
    // Distinct client connections that carried at least one request.
    int connectionCount() const;
    // Requests whose response the server has finished writing.
    int completedResponses() const;
    // Header values of the most recent request to `path` (empty if none).
    std::multimap<std::string, std::string> lastRequestHeaders(const std::string& path) const;

    static std::string trickleBody();
    // The byte at `offset` of the huge chunked body.
    static char hugeBodyByte(std::size_t offset);
    static std::string contentTypeForFile(const std::string& filePath);

  private:
    struct State;
    TestHttpServer(std::unique_ptr<httplib::Server> server, bool tls);
    std::shared_ptr<State> _state;
};

}  // namespace testsupport
