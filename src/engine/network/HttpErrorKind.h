#pragma once

namespace engine::network {

// Why a transfer did not succeed, sorted by what a person can make of it; the error text beside
// it says the same in the transport's own words.
enum class HttpErrorKind {
    // The transfer succeeded.
    None,
    // Nothing listens at the server's address and port: the connection was refused.
    ConnectionRefused,
    // The server took too long: to accept the connection, to answer, or to go on sending.
    TimedOut,
    // The server could not be reached or broke off: no route to it, a connection closed or reset
    // before the whole answer.
    NoAnswer,
    // The server's name did not resolve.
    HostNotFound,
    // The server answered with a status outside 200..299 (the response code says which).
    HttpStatus,
    // The secure connection failed: handshake, certificate or host name.
    SecureConnection,
    // The body would exceed the client's size cap.
    TooLarge,
    // Redirected more often than the client follows.
    TooManyRedirects,
    // Not performed at all: a scheme or request type the client does not fetch.
    NotAllowed,
    Other,
};

}  // namespace engine::network
