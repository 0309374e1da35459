#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace privatedisplay {

// An Xvfb server that belongs to this process. The server chooses a free display number itself and
// reports it through a pipe (-displayfd), so servers started at the same moment never collide.
// It is stopped when the object goes, and it is killed if this process dies first.
class PrivateDisplay {
  public:
    struct Options {
        std::string screen = "1280x1024x24";  // width x height x depth of screen 0
        double startTimeoutSeconds = 60.0;    // generous: a loaded 2-core machine starts slowly
    };

    // Starts the server and waits until it accepts clients. Null on failure, with the reason in
    // `error` (Xvfb missing, exited early, reported nothing in time).
    static std::unique_ptr<PrivateDisplay> start(const Options& options, std::string& error);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // The value for DISPLAY, such as ":12".
    const std::string& name() const { return _name; }
    // The server's process id.
    pid_t serverProcess() const { return _server; }

  private:
    PrivateDisplay(pid_t server, std::string name) : _server(server), _name(std::move(name)) {}

    pid_t _server;
    std::string _name;
};

// Makes the calling child process receive SIGKILL when its parent ends; call between fork and
// exec. False if the parent has already gone.
bool dieWithParent(pid_t parent);

}  // namespace privatedisplay
