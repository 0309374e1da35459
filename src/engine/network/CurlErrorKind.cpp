/*
 * Folds libcurl's many result codes into the few failure kinds that callers tell apart. It is a
 * plain lookup without state, used by Transfer::outcome once a transfer has ended in an error.
 */
#include "engine/network/CurlErrorKind.h"

#include <cerrno>

namespace engine::network {

HttpErrorKind errorKindOf(CURLcode result, long systemError) {
    switch (result) {
        case CURLE_OK:
            return HttpErrorKind::None;
        case CURLE_COULDNT_CONNECT:
            // Only the errno separates the two: ECONNREFUSED gives ConnectionRefused, while other
            // values, the default 0 included, count as NoAnswer.
            return systemError == ECONNREFUSED ? HttpErrorKind::ConnectionRefused : HttpErrorKind::NoAnswer;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpErrorKind::TimedOut;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return HttpErrorKind::NoAnswer;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpErrorKind::HostNotFound;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return HttpErrorKind::SecureConnection;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpErrorKind::TooLarge;
        case CURLE_TOO_MANY_REDIRECTS:
            return HttpErrorKind::TooManyRedirects;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return HttpErrorKind::NotAllowed;
        // A write callback that stops its transfer gives CURLE_WRITE_ERROR, which lands here.
        // Transfer::outcome looks at bodyTooLarge first, so a chunked body over the cap is still
        // reported as TooLarge.
        default:
            return HttpErrorKind::Other;
    }
}

}  // namespace engine::network
