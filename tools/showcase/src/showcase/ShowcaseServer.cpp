#include "showcase/ShowcaseServer.h"

namespace velnorzui::showcase {

ShowcaseServer::ShowcaseServer() {
    // The catalogue is fixed while serving, so the handler only reads it.
    _server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const Resource* resource = _catalogue ? _catalogue->find(request.path) : nullptr;
        if (resource == nullptr) {
            response.status = 404;
            response.set_content("not found\n", "text/plain");
            return;
        }
        response.set_content(resource->body, resource->contentType.c_str());
    });
}

std::optional<int> ShowcaseServer::bind(const std::string& address, int port) {
    if (port == 0) {
        int bound = _server.bind_to_any_port(address);
        return bound > 0 ? std::optional<int>(bound) : std::nullopt;
    }
    return _server.bind_to_port(address, port) ? std::optional<int>(port) : std::nullopt;
}

bool ShowcaseServer::serve(std::shared_ptr<const Catalogue> catalogue) {
    _catalogue = std::move(catalogue);
    return _server.listen_after_bind();
}

}  // namespace velnorzui::showcase
