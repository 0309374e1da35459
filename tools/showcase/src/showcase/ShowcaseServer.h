#pragma once

#include <httplib.h>

#include <memory>
#include <optional>
#include <string>

#include "showcase/Catalogue.h"

namespace velnorzui::showcase {

// The HTTP side of the showcase: answers GET (and HEAD) requests from a Catalogue and 404 for every
// path that is not in it. Use in this order: bind (learns the port, which the documents' URLs
// need), serve with the finished catalogue (blocks until stop), stop from any other thread.
class ShowcaseServer {
  public:
    ShowcaseServer();
    ShowcaseServer(const ShowcaseServer&) = delete;
    ShowcaseServer& operator=(const ShowcaseServer&) = delete;

    // Opens the listening socket on address:port; port 0 picks a free one. The bound port, or
    // nothing when the address cannot be bound.
    std::optional<int> bind(const std::string& address, int port);

    // Answers requests from `catalogue` until stop is called. Valid only after a successful bind.
    bool serve(std::shared_ptr<const Catalogue> catalogue);

    // True while serve is accepting connections.
    bool isRunning() const { return _server.is_running(); }

    void stop() { _server.stop(); }

  private:
    httplib::Server _server;
    std::shared_ptr<const Catalogue> _catalogue;
};

}  // namespace velnorzui::showcase
