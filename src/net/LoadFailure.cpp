/*
 * Turns a failed load into plain words. The factory functions record a reason and, for transfers,
 * a kind and status; whatWentWrong looks at the reason first and at the kind only for transfer
 * failures. describeProblem can add the detail to those words, while describeLoadFailure puts the
 * name of what was requested before them. The URL helpers work on plain text and keep no state.
 */
#include "net/LoadFailure.h"

#include "engine/network/HttpResponse.h"

#include <utility>

namespace velnorzui {

using engine::network::HttpErrorKind;

// The reason keeps its default, Transfer, which is what makes whatWentWrong go on to look at the
// kind.
LoadFailure LoadFailure::ofTransfer(HttpErrorKind kind, long status) {
    LoadFailure failure;
    failure.kind = kind;
    failure.status = status;
    return failure;
}

LoadFailure LoadFailure::ofResponse(const engine::network::HttpResponse* response) {
    if (response == nullptr) {
        return ofTransfer(HttpErrorKind::Other);
    }
    LoadFailure failure = ofTransfer(response->getErrorKind(), response->getResponseCode());
    // For an HTTP status the number already tells the story, so the detail stays empty; other
    // kinds keep the transport's own text.
    if (failure.kind != HttpErrorKind::HttpStatus) {
        failure.detail = response->getErrorBuffer();
    }
    return failure;
}

LoadFailure LoadFailure::emptyAnswer() {
    LoadFailure failure;
    failure.reason = Reason::EmptyAnswer;
    return failure;
}

LoadFailure LoadFailure::unreadableDocument(std::string detail) {
    LoadFailure failure;
    failure.reason = Reason::UnreadableDocument;
    failure.detail = std::move(detail);
    return failure;
}

std::string serverNameOf(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        return url;
    }
    const std::size_t start = scheme + 3;
    // A query or fragment may follow the host without a slash, so any of the three characters ends
    // the authority.
    const std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Whatever stands before an '@' is a user name and password: not for the screen.
    const std::size_t credentials = authority.rfind('@');
    if (credentials != std::string::npos) {
        authority.erase(0, credentials + 1);
    }
    return authority;
}

namespace {

// Longer requests are shortened in the middle so that the notice stays one readable line.
constexpr std::size_t kLongestShownRequest = 72;
constexpr const char* kEllipsis = "\u2026";

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// `text` cut to about `length` bytes, never inside a UTF-8 character.
std::string headOf(const std::string& text, std::size_t length) {
    // The byte at `length` is the first one left out; if it continues a character, the cut moves
    // back to where that character starts. A two-byte character at bytes 35 and 36 is dropped
    // whole when cutting at 36.
    while (length > 0 && length < text.size() && isContinuationByte(text[length])) {
        --length;
    }
    return text.substr(0, length);
}

std::string tailOf(const std::string& text, std::size_t length) {
    // Comparing first keeps the unsigned subtraction from wrapping on a short text.
    std::size_t start = text.size() > length ? text.size() - length : 0;
    // Moves forward past a split character, so the tail may be a little shorter than asked.
    while (start < text.size() && isContinuationByte(text[start])) {
        ++start;
    }
    return text.substr(start);
}

}  // namespace

std::string requestedNameOf(const std::string& url) {
    const std::string server = serverNameOf(url);
    std::string path;
    const std::size_t scheme = url.find("://");
    if (scheme != std::string::npos) {
        const std::size_t start = url.find_first_of("/?#", scheme + 3);
        if (start != std::string::npos && url[start] == '/') {
            const std::size_t end = url.find_first_of("?#", start);
            path = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
    }
    if (path == "/") {
        path.clear();
    }
    const std::string whole = server + path;
    if (whole.size() <= kLongestShownRequest) {
        return whole;
    }
    // With the limit at 72, each end gives at most 36 bytes.
    const std::size_t half = kLongestShownRequest / 2;
    return headOf(whole, half) + kEllipsis + tailOf(whole, half);
}

namespace {

std::string whatWentWrong(const LoadFailure& failure) {
    switch (failure.reason) {
        case LoadFailure::Reason::EmptyAnswer:
            return "the server sent nothing";
        case LoadFailure::Reason::UnreadableDocument:
            return "the screen could not be read";
        case LoadFailure::Reason::Transfer:
            break;
    }
    switch (failure.kind) {
        case HttpErrorKind::ConnectionRefused:
            return "the server refused the connection";
        case HttpErrorKind::TimedOut:
            return "the server did not answer in time";
        case HttpErrorKind::NoAnswer:
            return "the server did not answer";
        case HttpErrorKind::HostNotFound:
            return "the server could not be found";
        case HttpErrorKind::HttpStatus:
            // A status of 0 means no code is known, so no number is shown.
            return failure.status > 0 ? "the server answered " + std::to_string(failure.status)
                                      : "the server answered with an error";
        case HttpErrorKind::SecureConnection:
            return "the secure connection failed";
        case HttpErrorKind::TooLarge:
            return "the screen is too large";
        case HttpErrorKind::TooManyRedirects:
            return "the server redirected too many times";
        case HttpErrorKind::NotAllowed:
            return "this is not an address the program can open";
        case HttpErrorKind::None:
        case HttpErrorKind::Other:
            break;
    }
    return "the transfer failed";
}

}  // namespace

std::string describeProblem(const LoadFailure& failure, bool withDetail) {
    std::string words = whatWentWrong(failure);
    if (withDetail && !failure.detail.empty()) {
        words += " (" + failure.detail + ")";
    }
    return words;
}

std::string describeLoadFailure(const std::string& url, const LoadFailure& failure) {
    const std::string requested = serverNameOf(url).empty() ? std::string() : requestedNameOf(url);
    return "Could not load " + (requested.empty() ? std::string("the screen") : requested) + ": " +
           whatWentWrong(failure);
}

}  // namespace velnorzui
