#include "engine/network/HttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"

// [SECTION] Shared state: queued and finished transfers
// [SECTION] Worker: one transfer on the reused handle
// [SECTION] Main thread: sending, delivering, shutting down

namespace engine::network {

namespace {

HttpClient* instance = nullptr;

// Only the schemes a screen may link to; everything else (file:, ftp:, dict: ...) is refused,
// also when a server redirects there.
constexpr const char* kAllowedProtocols = "http,https";

// How long the worker waits on its sockets before it looks at the stop flag again. Stopping also
// wakes it at once; this only bounds the wait if a wake-up were ever missed.
constexpr int kPollMilliseconds = 200;

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] Shared state: queued and finished transfers
// ---------------------------------------------------------------------------------------------------

// A request waiting for the worker. What the worker needs from the request is copied at `send`,
// so the worker never touches the request object (its reference count belongs to the main thread).
struct PendingTransfer {
    HttpRequest* request = nullptr;
    std::string url;
    HttpRequest::Type type = HttpRequest::Type::UNKNOWN;
    Scheduler* scheduler = nullptr;
};

struct FinishedTransfer {
    HttpRequest* request = nullptr;
    bool succeed = false;
    long responseCode = 0;
    std::vector<char> data;
    std::string error;
};

// Transfers that finished and wait for delivery on the main thread. Shared with the functions the
// worker queues on the scheduler, so such a function can find out that the client is gone: the
// client clears `client` when it is destroyed.
struct Deliveries {
    std::mutex mutex;
    HttpClient* client = nullptr;
    std::deque<FinishedTransfer> finished;
};

// Hands the oldest finished transfer to its request's callback. Main thread.
void deliverNext(const std::shared_ptr<Deliveries>& deliveries) {
    FinishedTransfer transfer;
    HttpClient* client = nullptr;
    {
        std::lock_guard<std::mutex> lock(deliveries->mutex);
        client = deliveries->client;
        if (client == nullptr || deliveries->finished.empty()) {
            return;
        }
        transfer = std::move(deliveries->finished.front());
        deliveries->finished.pop_front();
    }

    auto* response = new HttpResponse(transfer.request);
    // The response holds the request from here on; this drops the reference taken by `send`.
    transfer.request->release();
    response->setSucceed(transfer.succeed);
    response->setResponseCode(transfer.responseCode);
    response->setResponseData(std::move(transfer.data));
    response->setErrorBuffer(std::move(transfer.error));

    // A copy, so the callback may replace the request's callback while it runs.
    HttpRequestCallback callback = response->getHttpRequest()->getCallback();
    if (callback) {
        callback(client, response);
    }
    response->release();
}

}  // namespace

struct HttpClient::Impl {
    // Main thread only.
    std::thread worker;
    std::shared_ptr<Deliveries> deliveries = std::make_shared<Deliveries>();

    // Guarded by `queueMutex`.
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<PendingTransfer> pending;

    std::atomic<bool> stopping{false};
    std::atomic<int> connectTimeoutSeconds{kDefaultConnectTimeoutSeconds};
    std::atomic<int> transferTimeoutSeconds{kDefaultTransferTimeoutSeconds};
    std::atomic<std::size_t> maxResponseSize{kDefaultMaxResponseSize};

    // Created on the main thread before the worker starts, used only by the worker, cleaned up on
    // the main thread after it has been joined. `curl_multi_wakeup` is the one call made from the
    // main thread while the worker runs. The multi handle keeps the connection cache.
    CURLM* multi = nullptr;
    CURL* easy = nullptr;

    // Worker only; members because libcurl keeps pointers to them between transfers.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::vector<char> body;
    std::size_t bodyLimit = 0;
    bool bodyTooLarge = false;

    void startWorker();
    void stop();
    void workerLoop();
    FinishedTransfer perform(const PendingTransfer& transfer);
    void configure(const PendingTransfer& transfer);

    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* userData);
    static int onProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};

// ---------------------------------------------------------------------------------------------------
// [SECTION] Worker: one transfer on the reused handle
// ---------------------------------------------------------------------------------------------------

std::size_t HttpClient::Impl::onWrite(char* data, std::size_t size, std::size_t count, void* userData) {
    auto* impl = static_cast<Impl*>(userData);
    const std::size_t bytes = size * count;
    // A chunked body has no announced length, so the cap is enforced here, on what arrives.
    if (bytes > impl->bodyLimit - impl->body.size()) {
        impl->bodyTooLarge = true;
        return 0;
    }
    impl->body.insert(impl->body.end(), data, data + bytes);
    return bytes;
}

int HttpClient::Impl::onProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* impl = static_cast<Impl*>(userData);
    return impl->stopping.load() ? 1 : 0;
}

void HttpClient::Impl::configure(const PendingTransfer& transfer) {
    CURL* handle = easy;
    // Resetting clears every option but keeps the handle's state, so connections stay cached.
    curl_easy_reset(handle);
    curl_easy_setopt(handle, CURLOPT_URL, transfer.url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
#else
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeoutSeconds.load()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(transferTimeoutSeconds.load()));
    // Signals are process-wide; with threads libcurl must not use them for its timeouts.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // The program reads no environment, proxy variables included: connect directly.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
#if LIBCURL_VERSION_NUM >= 0x075700
    // Stopping must not wait for a name lookup that is still running.
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
#endif

    bodyLimit = maxResponseSize.load();
    bodyTooLarge = false;
    body.clear();
    // An announced length over the cap fails before any of the body is read.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bodyLimit));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    errorBuffer[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
}

FinishedTransfer HttpClient::Impl::perform(const PendingTransfer& transfer) {
    FinishedTransfer finished;
    finished.request = transfer.request;
    if (transfer.type != HttpRequest::Type::GET) {
        finished.error = "request type not supported";
        return finished;
    }
    if (multi == nullptr || easy == nullptr) {
        finished.error = "HTTP transport could not be initialised";
        return finished;
    }

    configure(transfer);
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        finished.error = "transfer could not be started";
        return finished;
    }
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    std::string multiError;
    while (true) {
        int running = 0;
        CURLMcode code = curl_multi_perform(multi, &running);
        if (code == CURLM_OK && running != 0 && !stopping.load()) {
            code = curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
        }
        if (code != CURLM_OK) {
            multiError = curl_multi_strerror(code);
            break;
        }
        if (running == 0 || stopping.load()) {
            break;
        }
    }
    int messagesLeft = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &messagesLeft)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            result = message->data.result;
        }
    }
    long responseCode = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
    curl_multi_remove_handle(multi, easy);

    finished.responseCode = responseCode;
    finished.data = std::move(body);
    body = std::vector<char>();
    if (!multiError.empty()) {
        finished.error = multiError;
    } else if (bodyTooLarge) {
        finished.error = "response body larger than " + std::to_string(bodyLimit) + " bytes";
    } else if (result != CURLE_OK) {
        finished.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(result);
    } else if (responseCode < 200 || responseCode > 299) {
        finished.error = "HTTP status " + std::to_string(responseCode);
    } else {
        finished.succeed = true;
    }
    return finished;
}

void HttpClient::Impl::workerLoop() {
    while (true) {
        PendingTransfer transfer;
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            queueChanged.wait(lock, [this] { return stopping.load() || !pending.empty(); });
            if (stopping.load()) {
                return;
            }
            transfer = std::move(pending.front());
            pending.pop_front();
        }
        FinishedTransfer finished = perform(transfer);
        {
            std::lock_guard<std::mutex> lock(deliveries->mutex);
            deliveries->finished.push_back(std::move(finished));
        }
        // One function per finished transfer, so each dispatch delivers exactly one response. If the
        // client is being destroyed, the function finds it gone and does nothing.
        std::shared_ptr<Deliveries> shared = deliveries;
        transfer.scheduler->performFunctionInMainThread([shared] { deliverNext(shared); });
    }
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] Main thread: sending, delivering, shutting down
// ---------------------------------------------------------------------------------------------------

void HttpClient::Impl::startWorker() {
    initialiseCurlOnce();
    multi = curl_multi_init();
    easy = curl_easy_init();
    worker = std::thread([this] { workerLoop(); });
}

void HttpClient::Impl::stop() {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        stopping = true;
    }
    queueChanged.notify_all();
    if (multi != nullptr) {
        curl_multi_wakeup(multi);
    }
    if (worker.joinable()) {
        worker.join();
    }

    std::deque<FinishedTransfer> undelivered;
    {
        std::lock_guard<std::mutex> lock(deliveries->mutex);
        deliveries->client = nullptr;
        undelivered.swap(deliveries->finished);
    }
    for (FinishedTransfer& transfer : undelivered) {
        transfer.request->release();
    }
    for (PendingTransfer& transfer : pending) {
        transfer.request->release();
    }
    pending.clear();

    if (easy != nullptr) {
        curl_easy_cleanup(easy);
        easy = nullptr;
    }
    if (multi != nullptr) {
        curl_multi_cleanup(multi);
        multi = nullptr;
    }
}

HttpClient* HttpClient::getInstance() {
    if (instance == nullptr) {
        instance = new HttpClient();
    }
    return instance;
}

void HttpClient::destroyInstance() {
    HttpClient* client = instance;
    instance = nullptr;
    delete client;
}

HttpClient::HttpClient() : _impl(std::make_unique<Impl>()) {
    _impl->deliveries->client = this;
}

HttpClient::~HttpClient() {
    _impl->stop();
}

void HttpClient::send(HttpRequest* request) {
    if (request == nullptr) {
        return;
    }
    request->retain();
    PendingTransfer transfer;
    transfer.request = request;
    transfer.url = request->getUrl();
    transfer.type = request->getRequestType();
    transfer.scheduler = Director::getInstance()->getScheduler();

    if (!_impl->worker.joinable()) {
        _impl->startWorker();
    }
    {
        std::lock_guard<std::mutex> lock(_impl->queueMutex);
        _impl->pending.push_back(std::move(transfer));
    }
    _impl->queueChanged.notify_one();
}

void HttpClient::setTimeoutForConnect(int seconds) {
    _impl->connectTimeoutSeconds = seconds;
}

int HttpClient::getTimeoutForConnect() const {
    return _impl->connectTimeoutSeconds.load();
}

void HttpClient::setTimeoutForRead(int seconds) {
    _impl->transferTimeoutSeconds = seconds;
}

int HttpClient::getTimeoutForRead() const {
    return _impl->transferTimeoutSeconds.load();
}

void HttpClient::setMaxResponseSize(std::size_t bytes) {
    _impl->maxResponseSize = bytes;
}

std::size_t HttpClient::getMaxResponseSize() const {
    return _impl->maxResponseSize.load();
}

}  // namespace engine::network
