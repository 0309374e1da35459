#pragma once

#include <functional>
#include <string>
#include <utility>

#include "engine/base/Ref.h"

namespace engine::network {

class HttpClient;
class HttpResponse;

// Called on the main thread with the client and the response once a request has been performed.
// The client releases the response when the callback returns: keep nothing from it without
// retaining it or copying.
using HttpRequestCallback = std::function<void(HttpClient*, HttpResponse*)>;

// One HTTP request: a URL, a method and the callback that receives the response. Created with
// `new` by whoever wants a download; `HttpClient::send` takes its own reference, so the creator
// may release its reference right after sending. Fill it in before `send`; only the priority and
// the cancel check are still read while the request waits for a transfer slot, on the main thread.
class HttpRequest : public Ref {
  public:
    // Only GET is performed; a request of any other type completes as a failure.
    enum class Type { GET, UNKNOWN };

    HttpRequest() = default;

    void setUrl(std::string url) { _url = std::move(url); }
    const std::string& getUrl() const { return _url; }

    void setRequestType(Type type) { _type = type; }
    Type getRequestType() const { return _type; }

    void setResponseCallback(HttpRequestCallback callback) { _callback = std::move(callback); }
    const HttpRequestCallback& getCallback() const { return _callback; }

    // Queued requests start in ascending priority, equal priorities in the order they were sent;
    // a waiting request may be given a new priority. Screen documents go first; an image adds its
    // distance from the view's centre.
    static constexpr double kScreenDocumentPriority = 0.0;
    static constexpr double kImagePriority = 1.0;
    void setPriority(double priority) { _priority = priority; }
    double getPriority() const { return _priority; }

    // Asked on the main thread while the request waits for its transfer: once it answers true the
    // request is dropped without its callback (its widget or scene is gone).
    void setCancelCheck(std::function<bool()> check) { _cancelCheck = std::move(check); }
    bool isCancelled() const { return _cancelCheck && _cancelCheck(); }

  private:
    std::string _url;
    Type _type = Type::UNKNOWN;
    HttpRequestCallback _callback;
    double _priority = kImagePriority;
    std::function<bool()> _cancelCheck;
};

}  // namespace engine::network
