#include "engine/network/HttpClient.h"

#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/base/Director.h"
#include "engine/base/Engine.h"
#include "engine/base/Scheduler.h"
#include "engine/network/CurlMultiTransport.h"
#include "engine/network/TransferQueue.h"

// [SECTION] Finished transfers on their way to the main thread
// [SECTION] Main thread: starting transfers
// [SECTION] Main thread: delivering responses
// [SECTION] Creating, sending, shutting down

namespace engine::network {

namespace {

// A host's transfers beyond its connections wait inside the transport, at most one connection's
// worth each, so a more urgent request sent later waits behind no more than that.
static_assert(HttpClient::kMaxTransfersPerHost == 2 * CurlMultiTransport::kMaxConnectionsPerHost);
static_assert(HttpClient::kMaxRedirects == CurlMultiTransport::kMaxRedirects);

}  // namespace

// ---------------------------------------------------------------------------------------------------
// [SECTION] Finished transfers on their way to the main thread
// ---------------------------------------------------------------------------------------------------

struct HttpClient::Impl {
    struct Finished {
        TransferOutcome outcome;
        std::shared_ptr<const void> readBody;
    };

    // Shared between the client and the functions it queues on the scheduler, and with the
    // transport's finished handler, so a queued function can find out that the client is gone:
    // the client clears `owner` when it is destroyed.
    struct Deliveries {
        std::mutex mutex;
        Impl* owner = nullptr;
        // The scheduler of the director that was current at the latest `send`.
        Scheduler* scheduler = nullptr;
        std::deque<Finished> finished;
        // The body readers of the transfers in flight that have one, by transfer id.
        std::map<std::uint64_t, HttpRequest::BodyReader> readers;
    };

    struct InFlight {
        HttpRequest* request;
        std::string origin;
        bool cancelAsked = false;
    };

    HttpClient* client;
    std::unique_ptr<HttpTransport> transport;
    std::shared_ptr<Deliveries> deliveries = std::make_shared<Deliveries>();

    // Main thread only.
    TransferQueue queue{TransferQueue::Limits{kMaxTransfersPerHost, kMaxTransfersInFlight}};
    std::map<std::uint64_t, InFlight> inFlight;
    std::uint64_t nextTransferId = 1;
    // The scheduler a pump is queued on, if any. A director replaced meanwhile drops its queued
    // functions, so a send through a new scheduler queues afresh.
    Scheduler* pumpQueuedOn = nullptr;
    bool reviewQueued = false;
    std::vector<HttpRequest*> starting;
    std::vector<HttpRequest*> cancelled;
    TransferLimits limits;

    Impl(HttpClient* owningClient, std::unique_ptr<HttpTransport> usedTransport);

    void queuePump(Scheduler* scheduler);
    void pump();
    void review();
    void startTransfer(HttpRequest* request);
    void deliver(Finished finished);
    void stop();

    static Impl* ownerOf(const std::shared_ptr<Deliveries>& deliveries);
    static void onFinished(const std::shared_ptr<Deliveries>& deliveries, TransferOutcome outcome);
    static void deliverNext(const std::shared_ptr<Deliveries>& deliveries);
    static void pumpIfAlive(const std::shared_ptr<Deliveries>& deliveries);
};

HttpClient::Impl::Impl(HttpClient* owningClient, std::unique_ptr<HttpTransport> usedTransport)
    : client(owningClient), transport(std::move(usedTransport)) {
    deliveries->owner = this;
    limits.connectTimeoutSeconds = kDefaultConnectTimeoutSeconds;
    limits.transferTimeoutSeconds = kDefaultTransferTimeoutSeconds;
    limits.lowSpeedBytesPerSecond = kDefaultLowSpeedBytesPerSecond;
    limits.lowSpeedSeconds = kDefaultLowSpeedSeconds;
    limits.maxResponseSize = kDefaultMaxResponseSize;
    // The handler holds the shared record, not the client: it may run on the transport's worker.
    std::shared_ptr<Deliveries> shared = deliveries;
    transport->setFinishedHandler(
        [shared](TransferOutcome outcome) { onFinished(shared, std::move(outcome)); });
}

HttpClient::Impl* HttpClient::Impl::ownerOf(const std::shared_ptr<Deliveries>& deliveries) {
    std::lock_guard<std::mutex> lock(deliveries->mutex);
    return deliveries->owner;
}

void HttpClient::Impl::onFinished(const std::shared_ptr<Deliveries>& deliveries, TransferOutcome outcome) {
    HttpRequest::BodyReader reader;
    {
        std::lock_guard<std::mutex> lock(deliveries->mutex);
        if (deliveries->owner == nullptr) {
            return;
        }
        const auto found = deliveries->readers.find(outcome.id);
        if (found != deliveries->readers.end()) {
            reader = std::move(found->second);
            deliveries->readers.erase(found);
        }
    }
    Finished finished{std::move(outcome), nullptr};
    // Here, on the worker, and outside the lock: other transfers finish meanwhile.
    if (reader && finished.outcome.succeed && !finished.outcome.cancelled && !finished.outcome.body.empty()) {
        finished.readBody = reader(finished.outcome.body);
    }
    reader = nullptr;
    Scheduler* scheduler = nullptr;
    {
        std::lock_guard<std::mutex> lock(deliveries->mutex);
        if (deliveries->owner == nullptr) {
            return;
        }
        deliveries->finished.push_back(std::move(finished));
        scheduler = deliveries->scheduler;
    }
    // One function per finished transfer, so each dispatch delivers exactly one response. If the
    // client is destroyed before it runs, the function finds it gone and does nothing.
    std::shared_ptr<Deliveries> shared = deliveries;
    scheduler->performFunctionInMainThread([shared] { deliverNext(shared); });
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] Main thread: starting transfers
// ---------------------------------------------------------------------------------------------------

void HttpClient::Impl::queuePump(Scheduler* scheduler) {
    if (pumpQueuedOn == scheduler) {
        return;
    }
    pumpQueuedOn = scheduler;
    std::shared_ptr<Deliveries> shared = deliveries;
    scheduler->performFunctionInMainThread([shared] { pumpIfAlive(shared); });
}

void HttpClient::Impl::pumpIfAlive(const std::shared_ptr<Deliveries>& deliveries) {
    if (Impl* impl = ownerOf(deliveries)) {
        impl->pumpQueuedOn = nullptr;
        impl->pump();
    }
}

void HttpClient::Impl::pump() {
    starting.clear();
    cancelled.clear();
    queue.takeStartable(starting, cancelled);
    for (HttpRequest* request : starting) {
        startTransfer(request);
    }
    // A released request's callback may own anything; whatever its destruction sends waits for
    // the next pump, so the two lists stay as they are meanwhile.
    for (HttpRequest* request : cancelled) {
        request->notifyDropped();
        request->release();
    }
}

void HttpClient::Impl::review() {
    for (auto& [id, transfer] : inFlight) {
        if (!transfer.cancelAsked && transfer.request->isCancelled()) {
            transfer.cancelAsked = true;
            transport->cancel(id);
        }
    }
    pump();
}

void HttpClient::Impl::startTransfer(HttpRequest* request) {
    const std::uint64_t id = nextTransferId++;
    inFlight.emplace(id, InFlight{request, originOf(request->getUrl()), false});
    if (request->getRequestType() != HttpRequest::Type::GET) {
        TransferOutcome refused;
        refused.id = id;
        refused.error = "request type not supported";
        refused.errorKind = HttpErrorKind::NotAllowed;
        onFinished(deliveries, std::move(refused));
        return;
    }
    if (request->getBodyReader()) {
        std::lock_guard<std::mutex> lock(deliveries->mutex);
        deliveries->readers.emplace(id, request->getBodyReader());
    }
    TransferOrder order;
    order.id = id;
    order.url = request->getUrl();
    order.limits = limits;
    transport->start(std::move(order));
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] Main thread: delivering responses
// ---------------------------------------------------------------------------------------------------

void HttpClient::Impl::deliverNext(const std::shared_ptr<Deliveries>& deliveries) {
    Finished finished;
    Impl* impl = nullptr;
    {
        std::lock_guard<std::mutex> lock(deliveries->mutex);
        impl = deliveries->owner;
        if (impl == nullptr || deliveries->finished.empty()) {
            return;
        }
        finished = std::move(deliveries->finished.front());
        deliveries->finished.pop_front();
    }
    impl->deliver(std::move(finished));
    // The slot is free; the callback may have destroyed the client, though.
    if (ownerOf(deliveries) == impl) {
        impl->pump();
    }
}

void HttpClient::Impl::deliver(Finished finished) {
    TransferOutcome& outcome = finished.outcome;
    auto it = inFlight.find(outcome.id);
    if (it == inFlight.end()) {
        return;
    }
    HttpRequest* request = it->second.request;
    queue.transferEnded(it->second.origin);
    inFlight.erase(it);
    if (outcome.cancelled) {
        request->notifyDropped();
        request->release();
        return;
    }

    auto* response = new HttpResponse(request);
    // The response holds the request from here on; this drops the reference taken by `send`.
    request->release();
    response->setSucceed(outcome.succeed);
    response->setResponseCode(outcome.responseCode);
    response->setResponseData(std::move(outcome.body));
    response->setErrorBuffer(std::move(outcome.error));
    response->setErrorKind(outcome.errorKind);
    response->setOfflineCopyTime(outcome.offlineCopyTime);
    response->setReadBody(std::move(finished.readBody));

    // A copy, so the callback may replace the request's callback while it runs.
    HttpRequestCallback callback = request->getCallback();
    request->markAnswered();
    if (callback) {
        callback(client, response);
    } else {
        // Whoever holds the request takes the answer when it needs it; a resting loop runs a frame
        // for work that waits for it.
        request->keepResponse(response);
        if (Director* director = Director::peekInstance()) {
            director->getFrameDemand().requestFrame();
        }
    }
    response->release();
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] Creating, sending, shutting down
// ---------------------------------------------------------------------------------------------------

void HttpClient::Impl::stop() {
    transport->shutdown();
    {
        std::lock_guard<std::mutex> lock(deliveries->mutex);
        deliveries->owner = nullptr;
        deliveries->finished.clear();
        deliveries->readers.clear();
    }
    std::map<std::uint64_t, InFlight> abandoned;
    abandoned.swap(inFlight);
    for (auto& [id, transfer] : abandoned) {
        transfer.request->release();
    }
    for (HttpRequest* request : queue.takeAllWaiting()) {
        request->release();
    }
}

HttpClient* HttpClient::getInstance() {
    std::unique_ptr<EngineService>& slot = Engine::get().httpClientSlot();
    if (slot == nullptr) {
        slot.reset(new HttpClient(std::make_unique<CurlMultiTransport>()));
    }
    return static_cast<HttpClient*>(slot.get());
}

HttpClient* HttpClient::createInstance(std::unique_ptr<HttpTransport> transport) {
    destroyInstance();
    std::unique_ptr<EngineService>& slot = Engine::get().httpClientSlot();
    slot.reset(new HttpClient(std::move(transport)));
    return static_cast<HttpClient*>(slot.get());
}

void HttpClient::destroyInstance() {
    Engine* engine = Engine::peek();
    if (engine == nullptr) {
        return;
    }
    // Out of the slot first: what the client's end releases may ask for a client again.
    std::unique_ptr<EngineService> client = std::move(engine->httpClientSlot());
}

HttpClient::HttpClient(std::unique_ptr<HttpTransport> transport)
    : _impl(std::make_unique<Impl>(this, std::move(transport))) {}

HttpClient::~HttpClient() {
    _impl->stop();
}

void HttpClient::send(HttpRequest* request) {
    if (request == nullptr) {
        return;
    }
    request->retain();
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    {
        std::lock_guard<std::mutex> lock(_impl->deliveries->mutex);
        _impl->deliveries->scheduler = scheduler;
    }
    _impl->queue.add(request);
    _impl->queuePump(scheduler);
}

void HttpClient::reviewRequests() {
    _impl->review();
}

void HttpClient::reviewRequestsSoon() {
    if (_impl->reviewQueued) {
        return;
    }
    _impl->reviewQueued = true;
    std::shared_ptr<Impl::Deliveries> shared = _impl->deliveries;
    Director::getInstance()->getScheduler()->performFunctionInMainThread([shared] {
        if (Impl* impl = Impl::ownerOf(shared)) {
            impl->reviewQueued = false;
            impl->review();
        }
    });
}

void HttpClient::refreshCache(CacheRefresh refresh) {
    _impl->transport->refreshCache(refresh);
}

std::size_t HttpClient::getPendingRequestCount() const {
    return _impl->queue.waitingCount() + _impl->inFlight.size();
}

void HttpClient::setTimeoutForConnect(int seconds) {
    _impl->limits.connectTimeoutSeconds = seconds;
}

void HttpClient::setTimeoutForRead(int seconds) {
    _impl->limits.transferTimeoutSeconds = seconds;
}

void HttpClient::setLowSpeedLimit(long bytesPerSecond, int seconds) {
    _impl->limits.lowSpeedBytesPerSecond = bytesPerSecond;
    _impl->limits.lowSpeedSeconds = seconds;
}

void HttpClient::setMaxResponseSize(std::size_t bytes) {
    _impl->limits.maxResponseSize = bytes;
}

void HttpClient::setCaCertificateFile(std::string path) {
    _impl->limits.caCertificateFile = std::move(path);
}

}  // namespace engine::network
