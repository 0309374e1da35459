#include "net/HttpFetch.h"

#include <cctype>
#include <utility>

#include "engine/base/Director.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpResponse.h"
#include "navigation/ZUINode.h"
#include "net/ImageCompletion.h"
#include "net/ResponseOrder.h"

namespace velnorzui {

using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpRequestCallback;
using engine::network::HttpResponse;

namespace {

bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<char>* acceptedBody(HttpResponse* response) {
    if (response == nullptr || !response->isSucceed()) {
        return nullptr;
    }
    std::vector<char>* body = response->getResponseData();
    if (body == nullptr || body->empty()) {
        return nullptr;
    }
    return body;
}

bool isFetchableUrl(const std::string& url) {
    if (!startsWithIgnoringCase(url, "http://") && !startsWithIgnoringCase(url, "https://")) {
        return false;
    }
    // No well-formed URL holds raw spaces or control characters; a NUL would also cut the URL
    // short on its way to the transfer.
    for (const char c : url) {
        const auto code = static_cast<unsigned char>(c);
        if (code <= 0x20 || code == 0x7f) {
            return false;
        }
    }
    return true;
}

HttpRequest* sendGetRequest(const std::string& url, HttpRequestCallback handler, FetchOptions options) {
    if (!isFetchableUrl(url)) {
        return nullptr;
    }
    auto* request = new HttpRequest();
    request->setUrl(url);
    request->setRequestType(HttpRequest::Type::GET);
    request->setResponseCallback(std::move(handler));
    request->setPriority(options.priority);
    request->setCancelCheck(std::move(options.isCancelled));
    request->setPriorityUpdate(std::move(options.priorityUpdate));
    request->setDroppedCallback(std::move(options.onDropped));
    request->setBodyReader(std::move(options.bodyReader));
    HttpClient::getInstance()->send(request);
    request->release();
    return request;
}

// [SECTION] Screen documents ----------------------------------------------------------------------

HttpRequestCallback makeScreenDocumentHandler(std::string url, CallCompletion completion,
                                              LoadFailureHandler onFailure) {
    return [url = std::move(url), completion = std::move(completion), onFailure = std::move(onFailure)](
               HttpClient*, HttpResponse* response) {
        std::vector<char>* body = acceptedBody(response);
        if (body == nullptr) {
            if (onFailure) {
                const bool answeredEmpty = response != nullptr && response->isSucceed();
                onFailure(answeredEmpty ? LoadFailure::emptyAnswer() : LoadFailure::ofResponse(response));
            }
            return;
        }
        engine::Director* director = engine::Director::peekInstance();
        // At the start of the first frame the start scene is not running yet, only given.
        auto* running =
            director != nullptr ? dynamic_cast<Navigate2D*>(director->getSceneInCharge()) : nullptr;
        if (running == nullptr) {
            return;
        }
        // The terminator goes into the response's own buffer so the body is copied only once.
        body->push_back('\0');
        CallData record;
        record.url = url;
        record.body = *body;
        record.offlineCopyTime = response->getOfflineCopyTime();
        // Behind the pictures that arrived before it and are still being decoded.
        postInResponseOrder(ResponseOrder::take(), running, std::move(record), completion);
    };
}

void fetchScreenDocument(const std::string& url, CallCompletion completion, LoadFailureHandler onFailure) {
    if (!isFetchableUrl(url)) {
        if (onFailure) {
            onFailure(LoadFailure::ofTransfer(engine::network::HttpErrorKind::NotAllowed));
        }
        return;
    }
    FetchOptions options;
    options.priority = HttpRequest::kScreenDocumentPriority;
    sendGetRequest(url, makeScreenDocumentHandler(url, std::move(completion), std::move(onFailure)),
                   std::move(options));
}

// [SECTION] Widget images -------------------------------------------------------------------------

HttpRequestCallback makeWidgetImageHandler(std::string url, ZUINode* widget, float targetScale,
                                           CallCompletion completion,
                                           std::shared_ptr<const std::atomic<bool>> withdrawn) {
    engine::LifetimeToken::Watch widgetWatch =
        widget != nullptr ? widget->lifetime() : engine::LifetimeToken::Watch();
    Navigate2D* scene = widget != nullptr ? widget->_ownerScene : nullptr;
    engine::LifetimeToken::Watch sceneWatch =
        scene != nullptr ? scene->lifetime() : engine::LifetimeToken::Watch();
    return [url = std::move(url), widget, scene, targetScale, widgetWatch = std::move(widgetWatch),
            sceneWatch = std::move(sceneWatch), completion = std::move(completion),
            withdrawn = std::move(withdrawn)](HttpClient*, HttpResponse* response) {
        // Checked first: nothing of a destroyed widget or scene may be read, not even its fields.
        if (widgetWatch.expired() || sceneWatch.expired()) {
            return;
        }
        std::vector<char>* body = acceptedBody(response);
        if (body == nullptr) {
            return;
        }
        // The bytes are the response's until it is released right after this handler: taken, not
        // copied, on their way to the decoders.
        decodeAndPostImage(std::move(*body),
                           {url, targetScale, scene, widget, sceneWatch, widgetWatch, completion, withdrawn});
    };
}

}  // namespace velnorzui
