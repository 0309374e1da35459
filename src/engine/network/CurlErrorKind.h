#pragma once

#include <curl/curl.h>

#include "engine/network/HttpErrorKind.h"

namespace engine::network {

// The kind of failure a libcurl result code stands for; CURLE_OK is `None`. `systemError` is the
// errno of the failed connect (CURLINFO_OS_ERRNO), which tells a refused connection from an
// unreachable server.
HttpErrorKind errorKindOf(CURLcode result, long systemError = 0);

}  // namespace engine::network
