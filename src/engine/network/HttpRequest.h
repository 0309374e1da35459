#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

    // A request whose callback is empty when its response comes keeps the response instead, for
    // whoever holds the request to take on the main thread when it needs it: the answer travels
    // up as a value, and nothing is called. The callback may be taken away or given back at any
    // time before the response comes. The kept response holds its request: whoever holds the
    // request takes the response before letting the request go.
    HttpResponse* keptResponse() const { return _keptResponse; }
    // The kept response, now the caller's to release; null when there is none.
    HttpResponse* takeResponse();
    void keepResponse(HttpResponse* response);
    // Set once the response has come, to the callback or kept (not when the request is dropped),
    // so that work waiting for the answer can see it without being called.
    using AnsweredMark = std::shared_ptr<const std::atomic<bool>>;
    AnsweredMark answeredMark() const { return _answered; }
    bool isAnswered() const { return _answered->load(); }
    void markAnswered() { _answered->store(true); }

    // Queued requests start in ascending priority, equal priorities in the order they were sent;
    // a waiting request may be given a new priority. Screen documents go first; an image adds its
    // distance from the view's centre.
    static constexpr double kScreenDocumentPriority = 0.0;
    static constexpr double kImagePriority = 1.0;
    void setPriority(double priority) { _priority = priority; }
    double getPriority() const { return _priority; }

    // Asked on the main thread while the request waits for its transfer: once it answers true the
    // request is dropped without its callback (its widget or scene is gone).
    // Also asked, while its transfer runs, whenever the client reviews its requests (see
    // HttpClient::reviewRequests): a transfer no longer wanted is abandoned unless nearly done.
    void setCancelCheck(std::function<bool()> check) { _cancelCheck = std::move(check); }
    bool isCancelled() const { return _cancelCheck && _cancelCheck(); }

    // Worked out again before each round of picking requests for their slots, so a request's
    // place follows what its requester now needs (an image: how far it is from the view).
    void setPriorityUpdate(std::function<double()> update) { _priorityUpdate = std::move(update); }
    void updatePriority() {
        if (_priorityUpdate) {
            _priority = _priorityUpdate();
        }
    }

    // Called on the main thread when the request was dropped because its cancel check answered
    // true (waiting, or its transfer abandoned), instead of the response callback; the requester
    // may ask again later.
    void setDroppedCallback(std::function<void()> dropped) { _dropped = std::move(dropped); }
    void notifyDropped() const {
        if (_dropped) {
            _dropped();
        }
    }

    // Run on the transport's worker thread, not the main thread, on the body of a transfer that
    // succeeded with something in it, before the response is handed over: what it makes comes with
    // the response (HttpResponse::getReadBody), so reading a large body costs the main thread
    // nothing. It may touch only what it holds itself. Not run for a failed, empty or dropped
    // transfer.
    using BodyReader = std::function<std::shared_ptr<const void>(const std::vector<char>& body)>;
    void setBodyReader(BodyReader reader) { _bodyReader = std::move(reader); }
    const BodyReader& getBodyReader() const { return _bodyReader; }

  private:
    std::string _url;
    Type _type = Type::UNKNOWN;
    HttpRequestCallback _callback;
    double _priority = kImagePriority;
    std::function<bool()> _cancelCheck;
    std::function<double()> _priorityUpdate;
    std::function<void()> _dropped;
    BodyReader _bodyReader;
    HttpResponse* _keptResponse = nullptr;
    std::shared_ptr<std::atomic<bool>> _answered = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace engine::network
