#pragma once

#include <curl/curl.h>

#include "engine/network/HttpErrorKind.h"

namespace engine::network {

// The kind of failure a libcurl result code stands for; CURLE_OK is `None`.
HttpErrorKind errorKindOf(CURLcode result);

}  // namespace engine::network
