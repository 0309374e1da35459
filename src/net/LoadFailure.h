#pragma once

#include <string>

#include "engine/network/HttpErrorKind.h"

namespace engine::network {
class HttpResponse;
}

namespace velnorzui {

// Why a screen the user asked for did not come, and how to say so to that user: "Could not load
// example.org/feed.json: the server refused the connection". Transfer failures come from the response; the
// two that the program itself finds are an answer with nothing in it and a body that is no screen document.
struct LoadFailure {
    enum class Reason {
        Transfer,
        EmptyAnswer,
        UnreadableDocument,
    };
    Reason reason = Reason::Transfer;
    engine::network::HttpErrorKind kind = engine::network::HttpErrorKind::Other;
    // The HTTP status for a kind of `HttpStatus`.
    long status = 0;
    // What the transport or the reading said besides ("Connection reset by peer", "at byte 3:
    // Invalid value."): for the command line and the document checker; the notice leaves it out.
    std::string detail;

    static LoadFailure ofTransfer(engine::network::HttpErrorKind kind, long status = 0);
    // The failure a response that did not succeed stands for; null gives a transfer failure of
    // kind `Other`.
    static LoadFailure ofResponse(const engine::network::HttpResponse* response);
    static LoadFailure emptyAnswer();
    static LoadFailure unreadableDocument(std::string detail = std::string());
};

// The server part of a URL as a person knows it: the host and any port, without the scheme,
// user name, password, path or query ("http://me:pw@Example.org:8080/a?b" gives
// "Example.org:8080"). The whole text when it has no scheme.
std::string serverNameOf(const std::string& url);

// What was asked for, as a person knows it: the server and the path, without the scheme, user
// name, password, query or fragment ("http://me:pw@example.org/a/feed.json?k=v" gives
// "example.org/a/feed.json"). A very long one keeps its start and end around an ellipsis.
std::string requestedNameOf(const std::string& url);

// What went wrong, in the one set of words the notice, the command line and the document checker
// share ("the server answered 404", "the screen could not be read"); with `withDetail`, followed by
// the detail in parentheses when there is one.
std::string describeProblem(const LoadFailure& failure, bool withDetail = false);

// One line for the notice: "Could not load <server and path>: <what went wrong>".
std::string describeLoadFailure(const std::string& url, const LoadFailure& failure);

}  // namespace velnorzui
