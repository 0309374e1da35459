#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

namespace velnorzui {

// The showcase server the home screen's feeds come from, started by the program itself when the
// feed address is on this machine and nothing answers there: an installed program then shows its
// feeds with no server started by hand. The server (velnorzui-showcase, installed beside the
// program) runs as a child process bound to 127.0.0.1 and ends with the program: stopped when
// this object goes, and told by the kernel if the program dies first. Owned by the application
// delegate; main thread only.
class LocalShowcase {
  public:
    LocalShowcase() = default;
    ~LocalShowcase();
    LocalShowcase(const LocalShowcase&) = delete;
    LocalShowcase& operator=(const LocalShowcase&) = delete;

    // Starts the server at `program` when `feedAddress` is an http address on this machine
    // (127.0.0.1 or localhost, with a port) at which nothing listens. True when a server was
    // started; false when none was needed or it could not start.
    bool startIfSilent(const std::string& feedAddress, const std::string& program);

    // Stops the server, if one was started, and waits for it to end.
    void stop();

    bool isRunning() const { return _child > 0; }

    // The port of an http address on this machine: "http://127.0.0.1:8642" gives 8642. Empty for
    // any other host, scheme or a missing port.
    static std::optional<int> localPortOf(const std::string& feedAddress);
    // velnorzui-showcase beside this program's own executable (the build folder, or the bin
    // folder of an install); empty when it is not there.
    static std::string programBesideThisOne();

  private:
    pid_t _child = -1;
};

}  // namespace velnorzui
