#include "screens/ScreenDocuments.h"

#include <utility>

#include "engine/base/Engine.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"
#include "net/HttpFetch.h"
#include "net/PicturePriority.h"
#include "net/ResponseOrder.h"
#include "screens/WidgetRegistry.h"

namespace velnorzui {

using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;

std::shared_ptr<const ScreenModel> modelOf(const FetchedScreenDocument& document) {
    if (document.model != nullptr) {
        return document.model;
    }
    // The text ends at its first NUL byte, which `c_str` provides at the latest.
    const std::string text(document.text.begin(), document.text.end());
    return readScreenModel(text.c_str(), ScreenSource{true, document.url}, widgetFactories());
}

ScreenDocuments& ScreenDocuments::shared() {
    return engine::Engine::get().programState<ScreenDocuments>();
}

std::shared_ptr<ScreenDocuments::OnItsWay> ScreenDocuments::onItsWay(const std::string& url) const {
    const auto found = _onTheirWay.find(url);
    return found == _onTheirWay.end() ? nullptr : found->second.lock();
}

bool ScreenDocuments::isOnItsWay(const std::string& url) const {
    return onItsWay(url) != nullptr;
}

std::size_t ScreenDocuments::prefetchesOnTheirWay() const {
    std::size_t count = 0;
    for (const auto& [url, watched] : _onTheirWay) {
        const std::shared_ptr<OnItsWay> state = watched.lock();
        count += state != nullptr && state->prefetch && !state->urgent ? 1 : 0;
    }
    return count;
}

void ScreenDocuments::prefetch(const std::string& url) {
    if (!isFetchableUrl(url) || kept(url) != nullptr || isOnItsWay(url) ||
        prefetchesOnTheirWay() >= kMaxPrefetches) {
        return;
    }
    fetch(url, true);
}

void ScreenDocuments::expect(const std::string& url) {
    if (!isFetchableUrl(url) || kept(url) != nullptr) {
        return;
    }
    _expectedFailures.erase(url);
    std::shared_ptr<OnItsWay> state = onItsWay(url);
    if (state == nullptr) {
        fetch(url, false);
        state = onItsWay(url);
    }
    if (state != nullptr) {
        state->urgent = true;
        state->expected = true;
    }
}

void ScreenDocuments::request(const std::string& url, Arrival arrival, Failure failure, Freshness freshness) {
    if (const auto expectedFailure = _expectedFailures.find(url);
        expectedFailure != _expectedFailures.end()) {
        const LoadFailure failed = expectedFailure->second;
        _expectedFailures.erase(expectedFailure);
        if (freshness == Freshness::KeptCopyWillDo) {
            if (failure) {
                failure(failed);
            }
            return;
        }
    }
    if (!isFetchableUrl(url)) {
        if (failure) {
            failure(LoadFailure::ofTransfer(engine::network::HttpErrorKind::NotAllowed));
        }
        return;
    }
    if (freshness == Freshness::KeptCopyWillDo) {
        if (const FetchedScreenDocument* document = kept(url)) {
            // Most recently used now.
            _kept.splice(_kept.begin(), _kept, _keptByUrl[url]);
            const FetchedScreenDocument copy = *document;
            if (arrival) {
                arrival(copy);
            }
            return;
        }
    }
    std::shared_ptr<OnItsWay> state = freshness == Freshness::FetchAgain ? nullptr : onItsWay(url);
    if (state == nullptr) {
        fetch(url, false);
        state = onItsWay(url);
    }
    if (state == nullptr) {
        return;  // not sent
    }
    state->urgent = true;
    state->waiters.push_back(Waiter{std::move(arrival), std::move(failure)});
}

const FetchedScreenDocument* ScreenDocuments::kept(const std::string& url) const {
    const auto found = _keptByUrl.find(url);
    return found == _keptByUrl.end() ? nullptr : &*found->second;
}

void ScreenDocuments::fetch(const std::string& url, bool prefetch) {
    auto state = std::make_shared<OnItsWay>();
    state->prefetch = prefetch;
    _onTheirWay[url] = state;

    FetchOptions options;
    // In line as a picture kPrefetchPriority view widths away, only near the view: behind every
    // picture of the view and of the ring around it that is nearer.
    const double prefetchPriority = picturePriority({kPrefetchPriority, 0, false});
    options.priority = prefetch ? prefetchPriority : HttpRequest::kScreenDocumentPriority;
    std::weak_ptr<OnItsWay> watched = state;
    // Once a tap wants it, the prefetch moves to the front.
    options.priorityUpdate = [watched, prefetchPriority] {
        const std::shared_ptr<OnItsWay> fetched = watched.lock();
        return fetched != nullptr && fetched->prefetch && !fetched->urgent
                   ? prefetchPriority
                   : HttpRequest::kScreenDocumentPriority;
    };
    // Read into its model on the HTTP client's worker as it arrives, with a copy of the widget
    // types: the registry is the main thread's.
    options.bodyReader = [url, factories = std::make_shared<const WidgetFactories>(widgetFactories())](
                             const std::vector<char>& body) -> std::shared_ptr<const void> {
        const std::string text(body.begin(), body.end());
        return readScreenModel(text.c_str(), ScreenSource{true, url}, *factories);
    };
    sendGetRequest(
        url,
        [this, url, state](HttpClient*, HttpResponse* response) {
            std::vector<char>* body = acceptedBody(response);
            if (body == nullptr) {
                const bool answeredEmpty = response != nullptr && response->isSucceed();
                failed(url, state,
                       answeredEmpty ? LoadFailure::emptyAnswer() : LoadFailure::ofResponse(response));
                return;
            }
            FetchedScreenDocument document{
                url, std::move(*body), response->getOfflineCopyTime(),
                std::static_pointer_cast<const ScreenModel>(response->getReadBody())};
            document.text.push_back('\0');
            // Behind the pictures that arrived before it and are still being decoded.
            auto held = std::make_shared<FetchedScreenDocument>(std::move(document));
            ResponseOrder::take()->fulfil([this, state, held] { arrived(state, std::move(*held)); });
        },
        std::move(options));
}

void ScreenDocuments::arrived(const std::shared_ptr<OnItsWay>& fetched, FetchedScreenDocument document) {
    const auto found = _onTheirWay.find(document.url);
    if (found != _onTheirWay.end() && found->second.lock() == fetched) {
        _onTheirWay.erase(found);
    }
    keep(document);
    const std::vector<Waiter> waiters = std::move(fetched->waiters);
    fetched->waiters.clear();
    for (const Waiter& waiter : waiters) {
        if (waiter.arrival) {
            waiter.arrival(document);
        }
    }
}

void ScreenDocuments::failed(const std::string& url, const std::shared_ptr<OnItsWay>& fetched,
                             const LoadFailure& failure) {
    const auto found = _onTheirWay.find(url);
    if (found != _onTheirWay.end() && found->second.lock() == fetched) {
        _onTheirWay.erase(found);
    }
    const std::vector<Waiter> waiters = std::move(fetched->waiters);
    fetched->waiters.clear();
    if (waiters.empty() && fetched->expected) {
        _expectedFailures[url] = failure;
    }
    for (const Waiter& waiter : waiters) {
        if (waiter.failure) {
            waiter.failure(failure);
        }
    }
}

std::size_t ScreenDocuments::keptSize(const FetchedScreenDocument& document) {
    return document.text.size() + (document.model != nullptr ? document.model->bytes : 0);
}

void ScreenDocuments::keep(FetchedScreenDocument document) {
    if (keptSize(document) > kMaxKeptBytes) {
        return;
    }
    const auto existing = _keptByUrl.find(document.url);
    if (existing != _keptByUrl.end()) {
        _keptBytes -= keptSize(*existing->second);
        _kept.erase(existing->second);
        _keptByUrl.erase(existing);
    }
    _keptBytes += keptSize(document);
    _kept.push_front(std::move(document));
    _keptByUrl[_kept.front().url] = _kept.begin();
    while (_kept.size() > kMaxKept || _keptBytes > kMaxKeptBytes) {
        _keptBytes -= keptSize(_kept.back());
        _keptByUrl.erase(_kept.back().url);
        _kept.pop_back();
    }
}

void ScreenDocuments::reset() {
    _onTheirWay.clear();
    _expectedFailures.clear();
    _kept.clear();
    _keptByUrl.clear();
    _keptBytes = 0;
}

}  // namespace velnorzui
