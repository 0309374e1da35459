/*
 * A kept response leaves by pointer: taking it clears the field without a release, so its
 * reference passes to the caller.
 */
#include "engine/network/HttpRequest.h"

#include "engine/network/HttpResponse.h"

namespace engine::network {

HttpResponse* HttpRequest::takeResponse() {
    HttpResponse* response = _keptResponse;
    _keptResponse = nullptr;
    return response;
}

void HttpRequest::keepResponse(HttpResponse* response) {
    setRetained(_keptResponse, response);
}

}  // namespace engine::network
