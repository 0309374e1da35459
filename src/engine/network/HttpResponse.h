#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/network/HttpErrorKind.h"
#include "engine/network/HttpRequest.h"

namespace engine::network {

// The outcome of one performed request, handed to the request's callback on the main thread. It
// holds a reference to its request for as long as it lives. Succeeded means the transfer finished
// without a transport error and the final status (after redirects) is in 200..299; the body is
// kept as received whatever the status, and the error text says why a response did not succeed.
class HttpResponse : public Ref {
  public:
    explicit HttpResponse(HttpRequest* request) : _request(request) {
        if (_request != nullptr) {
            _request->retain();
        }
    }
    ~HttpResponse() override {
        if (_request != nullptr) {
            _request->release();
        }
    }

    HttpRequest* getHttpRequest() const { return _request; }

    bool isSucceed() const { return _succeed; }
    // The body bytes; the vector belongs to the response and may be modified by the callback.
    std::vector<char>* getResponseData() { return &_responseData; }
    // The final HTTP status, or 0 when no response arrived.
    long getResponseCode() const { return _responseCode; }
    // Why the response did not succeed; empty on success.
    const char* getErrorBuffer() const { return _errorBuffer.c_str(); }
    // What kind of failure it was, for telling a person; `None` when the response succeeded.
    HttpErrorKind getErrorKind() const { return _succeed ? HttpErrorKind::None : _errorKind; }

    // Non-zero when the server could not be reached and the body is a copy kept from an earlier
    // visit: when that copy was received, in seconds since the epoch.
    std::int64_t getOfflineCopyTime() const { return _offlineCopyTime; }
    void setOfflineCopyTime(std::int64_t time) { _offlineCopyTime = time; }

    // What the request's body reader made of the body on the transport's worker; null when it has
    // none or did not run.
    const std::shared_ptr<const void>& getReadBody() const { return _readBody; }
    void setReadBody(std::shared_ptr<const void> read) { _readBody = std::move(read); }

    void setSucceed(bool succeed) { _succeed = succeed; }
    void setResponseData(std::vector<char> data) { _responseData = std::move(data); }
    void setResponseCode(long code) { _responseCode = code; }
    void setErrorBuffer(std::string error) { _errorBuffer = std::move(error); }
    void setErrorKind(HttpErrorKind kind) { _errorKind = kind; }

  private:
    HttpRequest* _request;
    bool _succeed = false;
    std::vector<char> _responseData;
    long _responseCode = 0;
    std::string _errorBuffer;
    HttpErrorKind _errorKind = HttpErrorKind::Other;
    std::shared_ptr<const void> _readBody;
    std::int64_t _offlineCopyTime = 0;
};

}  // namespace engine::network
