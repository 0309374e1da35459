#pragma once

#include <sys/types.h>
#include <string>

namespace testsupport {

// An HTTP/2-only server over TLS on 127.0.0.1: Debian's nghttpd, run as a child process serving
// files from a temporary folder. It answers nothing but HTTP/2, so a fetch that succeeds against
// it negotiated HTTP/2. Its verbose log tells how many connections (sessions) clients opened.
class Http2TestServer {
  public:
    static constexpr const char* kProgram = "/usr/sbin/nghttpd";

    Http2TestServer(std::string certificateFile, std::string keyFile);
    ~Http2TestServer();
    Http2TestServer(const Http2TestServer&) = delete;
    Http2TestServer& operator=(const Http2TestServer&) = delete;

    static bool isAvailable();

    // Writes a file to serve at `path` ("/name"). Call before or after `start`.
    bool addFile(const std::string& path, const std::string& content);
    // Starts the server on a free port and returns once it accepts connections.
    bool start();
    void stop();
    std::string url(const std::string& path) const;
    // HTTP/2 connections clients have opened so far.
    int sessionCount() const;

  private:
    std::string _certificateFile;
    std::string _keyFile;
    std::string _directory;
    std::string _logFile;
    int _port = 0;
    pid_t _pid = -1;
};

}  // namespace testsupport
