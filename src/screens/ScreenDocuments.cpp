/*
 * Takes a screen document from its URL to a kept model and to the callers waiting for it. `fetch`
 * records the request in `_onTheirWay`; its answer reaches `answered` through the request's
 * handler or, once `expect` has taken that handler away, through `takeUpLeftAnswer`. From there
 * `arrived` or `failed` removes the record and calls the waiters. `prefetch`, `expect`,
 * `isOnItsWay` and `request` take up a left answer before they look at anything else, because
 * `kept` alone does not see it.
 */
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

// The model read here is not stored back into the document, so one that came without a model is
// parsed again at each call.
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

// An entry can outlast its record, since the map holds only weak pointers: a name whose record is
// gone counts as not on its way.
std::shared_ptr<ScreenDocuments::OnItsWay> ScreenDocuments::onItsWay(const std::string& url) const {
    const auto found = _onTheirWay.find(url);
    return found == _onTheirWay.end() ? nullptr : found->second.lock();
}

bool ScreenDocuments::isOnItsWay(const std::string& url) {
    takeUpLeftAnswer(url);
    return onItsWay(url) != nullptr;
}

// A prefetch that `raise` has made urgent no longer counts. With three running and one of them
// tapped this gives 2, so `prefetch` may start another.
std::size_t ScreenDocuments::prefetchesOnTheirWay() const {
    std::size_t count = 0;
    for (const auto& [url, watched] : _onTheirWay) {
        const std::shared_ptr<OnItsWay> state = watched.lock();
        count += state != nullptr && state->prefetch && !state->urgent ? 1 : 0;
    }
    return count;
}

void ScreenDocuments::prefetch(const std::string& url) {
    takeUpLeftAnswer(url);
    if (!isFetchableUrl(url) || kept(url) != nullptr || isOnItsWay(url) ||
        prefetchesOnTheirWay() >= kMaxPrefetches) {
        return;
    }
    fetch(url, true);
}

ScreenDocuments::AnswerMark ScreenDocuments::expect(const std::string& url) {
    takeUpLeftAnswer(url);
    if (!isFetchableUrl(url) || kept(url) != nullptr) {
        return nullptr;
    }
    // A failure of an earlier try, even one that `takeUpLeftAnswer` has just recorded, must not
    // answer the opening of this tap.
    _expectedFailures.erase(url);
    std::shared_ptr<OnItsWay> state = onItsWay(url);
    if (state == nullptr) {
        fetch(url, false);
        state = onItsWay(url);
    }
    // The request is also null when the answer has come but its document still waits its turn in
    // ResponseOrder.
    if (state == nullptr || state->request == nullptr) {
        return nullptr;
    }
    state->expected = true;
    raise(*state);
    // With waiters the handler has to stay, as it is what calls them.
    if (state->waiters.empty()) {
        leaveAnswerOnRequest(url, state);
    }
    return state->request->answeredMark();
}

void ScreenDocuments::raise(OnItsWay& state) {
    state.urgent = true;
    // Read by the client whenever it picks requests for their transfers.
    if (state.request != nullptr) {
        state.request->setPriority(HttpRequest::kScreenDocumentPriority);
    }
}

void ScreenDocuments::leaveAnswerOnRequest(const std::string& url, const std::shared_ptr<OnItsWay>& state) {
    if (state->holdsRequest || state->request == nullptr) {
        return;
    }
    // This reference keeps the request, and the answer that will be left on it, alive after the
    // client has let go of it.
    state->request->retain();
    state->holdsRequest = true;
    _answersLeft[url] = state;
    // The handler owned the record until now: `_answersLeft` does from here.
    state->request->setResponseCallback(nullptr);
}

void ScreenDocuments::handAnswerToHandler(const std::string& url, const std::shared_ptr<OnItsWay>& state) {
    if (!state->holdsRequest) {
        return;
    }
    HttpRequest* request = state->request;
    // Set before the entry in `_answersLeft` goes, so that the record passes from one owner to the
    // next.
    request->setResponseCallback(handlerFor(url, state));
    _answersLeft.erase(url);
    // The handler owns the record again, and the client the request, unless it has dropped it.
    state->holdsRequest = false;
    // A count of 1 is the record's own reference: the release below ends the request, so the
    // pointer is cleared first. With 2 or more somebody else still holds it and the pointer stays
    // usable.
    if (request->getReferenceCount() == 1) {
        state->request = nullptr;
    }
    request->release();
}

// Runs when the answer is taken up and again from the record's destructor. The pointer is cleared
// at once, so the second call does nothing. References are released only if the record holds one.
void ScreenDocuments::letRequestGo(OnItsWay& state) {
    HttpRequest* request = state.request;
    state.request = nullptr;
    if (request == nullptr || !state.holdsRequest) {
        return;
    }
    state.holdsRequest = false;
    // The kept answer holds its request: it goes first.
    if (HttpResponse* response = request->takeResponse()) {
        response->release();
    }
    request->release();
}

void ScreenDocuments::takeUpLeftAnswer(const std::string& url) {
    const auto found = _answersLeft.find(url);
    if (found == _answersLeft.end() || found->second->request == nullptr ||
        found->second->request->keptResponse() == nullptr) {
        return;
    }
    // A copy, because erasing the entry may drop the last other owner of the record.
    const std::shared_ptr<OnItsWay> state = found->second;
    _answersLeft.erase(found);
    // Taken off the request before `answered` runs: that lets the request go, and `letRequestGo`
    // would release an answer still on it while it is being read.
    HttpResponse* response = state->request->takeResponse();
    // Taken up when it is needed: nothing arrives before it any more.
    answered(url, state, response, false);
    response->release();
}

void ScreenDocuments::request(const std::string& url, Arrival arrival, Failure failure, Freshness freshness) {
    takeUpLeftAnswer(url);
    if (const auto expectedFailure = _expectedFailures.find(url);
        expectedFailure != _expectedFailures.end()) {
        const LoadFailure failed = expectedFailure->second;
        // A failure answers one request at most. A request to fetch again drops it too, but then
        // goes on to the network.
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
            // `arrival` may call back in here and change what is kept, which could remove the
            // entry `document` points to.
            const FetchedScreenDocument copy = *document;
            if (arrival) {
                arrival(copy);
            }
            return;
        }
    }
    // Fetching again does not join a fetch under way. The new record takes over the URL's entry,
    // and the older fetch still serves its own waiters when it ends.
    std::shared_ptr<OnItsWay> state = freshness == Freshness::FetchAgain ? nullptr : onItsWay(url);
    if (state == nullptr) {
        fetch(url, false);
        state = onItsWay(url);
    }
    if (state == nullptr) {
        return;  // not sent
    }
    raise(*state);
    // A waiter is told when the answer comes.
    handAnswerToHandler(url, state);
    // A waiter may still join while the document stands in ResponseOrder, since `arrived` collects
    // the waiters only when it runs.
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
    // picture of the view and of the ring around it that is nearer. A tap raises it (`raise`).
    options.priority =
        prefetch ? picturePriority({kPrefetchPriority, 0, false}) : HttpRequest::kScreenDocumentPriority;
    // Read into its model on the HTTP client's worker as it arrives, with a copy of the widget
    // types: the registry is the main thread's.
    options.bodyReader = [url, factories = std::make_shared<const WidgetFactories>(widgetFactories())](
                             const std::vector<char>& body) -> std::shared_ptr<const void> {
        const std::string text(body.begin(), body.end());
        return readScreenModel(text.c_str(), ScreenSource{true, url}, *factories);
    };
    // The handler passed along keeps the record alive once the local `state` is gone. If no
    // handler is left, the weak entry expires and `onItsWay` gives null.
    state->request = sendGetRequest(url, handlerFor(url, state), std::move(options));
}

// Capturing `state` by value makes the handler an owner of the record. The record points back to
// its request with a plain pointer, so the two do not keep each other alive.
engine::network::HttpRequestCallback ScreenDocuments::handlerFor(const std::string& url,
                                                                 const std::shared_ptr<OnItsWay>& state) {
    return [this, url, state](HttpClient*, HttpResponse* response) { answered(url, state, response, true); };
}

void ScreenDocuments::answered(const std::string& url, const std::shared_ptr<OnItsWay>& state,
                               HttpResponse* response, bool behindEarlierResponses) {
    // The request ends with this answer.
    letRequestGo(*state);
    std::vector<char>* body = acceptedBody(response);
    if (body == nullptr) {
        // A successful response without an accepted body is reported as empty; anything else, a
        // null response included, is described by `ofResponse`. Failures do not wait in
        // ResponseOrder.
        const bool answeredEmpty = response != nullptr && response->isSucceed();
        failed(url, state, answeredEmpty ? LoadFailure::emptyAnswer() : LoadFailure::ofResponse(response));
        return;
    }
    // The read body is what the `bodyReader` set in `fetch` returned, a ScreenModel behind a
    // `const void` pointer, which is why this cast fits.
    FetchedScreenDocument document{url, std::move(*body), response->getOfflineCopyTime(),
                                   std::static_pointer_cast<const ScreenModel>(response->getReadBody())};
    document.text.push_back('\0');
    if (!behindEarlierResponses) {
        arrived(state, std::move(document));
        return;
    }
    // Behind the pictures that arrived before it and are still being decoded.
    auto held = std::make_shared<FetchedScreenDocument>(std::move(document));
    // The captured `state` keeps the record findable until the document's turn comes. The text is
    // moved out through `held`, which a plain by-value capture, const in this lambda, would not
    // allow.
    ResponseOrder::take()->fulfil([this, state, held] { arrived(state, std::move(*held)); });
}

void ScreenDocuments::arrived(const std::shared_ptr<OnItsWay>& fetched, FetchedScreenDocument document) {
    const auto found = _onTheirWay.find(document.url);
    // The entry may belong to a newer fetch of the same URL by now, started by a refresh; only
    // this fetch's own entry is removed.
    if (found != _onTheirWay.end() && found->second.lock() == fetched) {
        _onTheirWay.erase(found);
    }
    // Kept before the waiters run, so one that asks for the same URL again finds it. A document
    // too large to keep still reaches them.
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
    // Stored only when a tap expected the document and nobody was waiting. A failure already told
    // to waiters would otherwise fail the next request without a fetch.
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
    // A document over the whole limit would push out all others and then itself in the loop below.
    if (keptSize(document) > kMaxKeptBytes) {
        return;
    }
    const auto existing = _keptByUrl.find(document.url);
    if (existing != _keptByUrl.end()) {
        // The replaced copy leaves the byte count before the new one enters it, or the URL would
        // be counted twice.
        _keptBytes -= keptSize(*existing->second);
        _kept.erase(existing->second);
        _keptByUrl.erase(existing);
    }
    _keptBytes += keptSize(document);
    _kept.push_front(std::move(document));
    _keptByUrl[_kept.front().url] = _kept.begin();
    // Drops from the least recently used end. Two kept documents of 3 MiB and a third make 9 MiB,
    // over the limit of 8, so the oldest goes and 6 remain. The newest fits alone, so the loop
    // stops before reaching it.
    while (_kept.size() > kMaxKept || _keptBytes > kMaxKeptBytes) {
        _keptBytes -= keptSize(_kept.back());
        _keptByUrl.erase(_kept.back().url);
        _kept.pop_back();
    }
}

void ScreenDocuments::reset() {
    // Destroys records that no handler owns, and their destructors release the requests they hold.
    _answersLeft.clear();
    _onTheirWay.clear();
    _expectedFailures.clear();
    _kept.clear();
    _keptByUrl.clear();
    _keptBytes = 0;
}

}  // namespace velnorzui
