#include "engine/network/CurlMultiTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/network/ConnectionRamp.h"
#include "engine/network/CurlErrorKind.h"
#include "engine/network/TransferQueue.h"

// [SECTION] One transfer: its easy handle and body
// [SECTION] Worker thread: the multi loop
// [SECTION] Main thread: starting and shutting down

namespace engine::network {

namespace {

// Only the schemes a screen may link to; everything else (file:, ftp:, dict: ...) is refused,
// also when a server redirects there.
constexpr const char* kAllowedProtocols = "http,https";

// How long the worker sleeps on its sockets when libcurl has no earlier deadline. Starting a
// transfer and shutting down wake it at once, so this only matters if a wake-up were ever lost.
constexpr int kIdlePollMilliseconds = 1000;

// Idle connections kept alive for reuse, over all hosts.
constexpr long kMaxCachedConnections = 32;

// A cancelled transfer this close to its end is let finish: what it has cost is spent, and what is
// left is less than a new request for it would cost.
constexpr curl_off_t kNearlyDoneBytes = 16 * 1024;
constexpr double kNearlyDoneFraction = 0.75;

// libcurl counts its initialisations, so every transport initialises it and a later one costs a
// counter. It is never cleaned up: a later transport would only start it again.
void initialiseCurl() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

bool isHttpsUrl(const std::string& url) {
    static constexpr char kScheme[] = "https:";
    if (url.size() < sizeof(kScheme) - 1) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < sizeof(kScheme); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] One transfer: its easy handle and body
// ---------------------------------------------------------------------------------------------------

// Lives on the worker from the moment its order is taken until its outcome is handed over; libcurl
// keeps pointers to the error buffer and to the transfer itself meanwhile.
struct Transfer {
    std::uint64_t id = 0;
    std::string origin;
    CURL* easy = nullptr;
    std::vector<char> body;
    std::size_t bodyLimit = 0;
    bool bodyTooLarge = false;
    CacheHeaders cacheHeaders;
    curl_slist* requestHeaders = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(requestHeaders);
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* userData) {
        auto* transfer = static_cast<Transfer*>(userData);
        transfer->cacheHeaders.addLine(std::string_view(data, size * count));
        return size * count;
    }

    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* userData) {
        auto* transfer = static_cast<Transfer*>(userData);
        const std::size_t bytes = size * count;
        // A chunked body has no announced length, so the cap is enforced here, on what arrives.
        if (bytes > transfer->bodyLimit - transfer->body.size()) {
            transfer->bodyTooLarge = true;
            return 0;
        }
        transfer->body.insert(transfer->body.end(), data, data + bytes);
        return bytes;
    }

    void configure(const TransferOrder& order) {
        const TransferLimits& limits = order.limits;
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        curl_easy_setopt(easy, CURLOPT_URL, order.url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
#else
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, CurlMultiTransport::kMaxRedirects);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connectTimeoutSeconds));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(limits.transferTimeoutSeconds));
        if (limits.lowSpeedSeconds > 0 && limits.lowSpeedBytesPerSecond > 0) {
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedSeconds));
        }
        // Signals are process-wide; with threads libcurl must not use them for its timeouts.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // The program reads no environment, proxy variables included: connect directly.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
#if LIBCURL_VERSION_NUM >= 0x075700
        // Shutting down must not wait for a name lookup that is still running.
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
#endif

        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!limits.caCertificateFile.empty()) {
            curl_easy_setopt(easy, CURLOPT_CAINFO, limits.caCertificateFile.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        // Over TLS the server says during the handshake whether it multiplexes, so waiting for that
        // costs one handshake and saves opening a connection per transfer. Plain http learns it
        // only from a first response, which a slow server could hold back from everyone else.
        if (isHttpsUrl(order.url)) {
            curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
        }

        bodyLimit = limits.maxResponseSize;
        // An announced length over the cap fails before any of the body is read.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bodyLimit));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        // Every encoding this libcurl decodes (gzip, deflate, brotli ...): documents travel compressed.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        for (const std::string& header : order.headers) {
            requestHeaders = curl_slist_append(requestHeaders, header.c_str());
        }
        if (requestHeaders != nullptr) {
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders);
        }
    }

    bool nearlyDone() const {
        curl_off_t received = 0;
        curl_off_t expected = -1;
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        if (expected <= 0) {
            return false;
        }
        return expected - received <= kNearlyDoneBytes ||
               static_cast<double>(received) >= kNearlyDoneFraction * static_cast<double>(expected);
    }

    // HTTP/2 and HTTP/3 carry every transfer to the host over one connection.
    bool multiplexed() const {
        long version = 0;
        curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
#if LIBCURL_VERSION_NUM >= 0x074200
        if (version == CURL_HTTP_VERSION_3) {
            return true;
        }
#endif
        return version == CURL_HTTP_VERSION_2_0;
    }

    TransferOutcome outcome(CURLcode result) {
        TransferOutcome finished;
        finished.id = id;
        long responseCode = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
        finished.responseCode = responseCode;
        finished.body = std::move(body);
        finished.cacheHeaders = std::move(cacheHeaders);
        if (bodyTooLarge) {
            finished.error = "response body larger than " + std::to_string(bodyLimit) + " bytes";
            finished.errorKind = HttpErrorKind::TooLarge;
        } else if (result != CURLE_OK) {
            finished.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(result);
            long systemError = 0;
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &systemError);
            finished.errorKind = errorKindOf(result, systemError);
        } else if (responseCode < 200 || responseCode > 299) {
            finished.error = "HTTP status " + std::to_string(responseCode);
            finished.errorKind = HttpErrorKind::HttpStatus;
        } else {
            finished.succeed = true;
            finished.errorKind = HttpErrorKind::None;
        }
        return finished;
    }
};

TransferOutcome failedOutcome(std::uint64_t id, std::string error) {
    TransferOutcome finished;
    finished.id = id;
    finished.error = std::move(error);
    return finished;
}

TransferOutcome cancelledOutcome(std::uint64_t id) {
    TransferOutcome finished = failedOutcome(id, "transfer cancelled");
    finished.cancelled = true;
    return finished;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// [SECTION] Worker thread: the multi loop
// ---------------------------------------------------------------------------------------------------

struct CurlMultiTransport::Worker {
    // Created and cleaned up on the main thread; between the two only the worker uses it, except
    // for `curl_multi_wakeup`, which is safe from any thread.
    CURLM* multi = nullptr;
    std::thread thread;
    FinishedHandler finishedHandler;
    std::atomic<bool> stopping{false};

    // Guarded by `inboxMutex`: orders the main thread has given and the worker not yet taken.
    std::mutex inboxMutex;
    std::vector<TransferOrder> inbox;
    std::vector<std::uint64_t> cancelInbox;

    // Worker only.
    std::vector<std::unique_ptr<Transfer>> active;
    std::vector<TransferOrder> taken;
    std::vector<std::uint64_t> cancelsTaken;
    // Orders taken from the inbox that wait for the ramp to let their origin run another.
    std::unordered_map<std::uint64_t, TransferOrder> waiting;
    ConnectionRamp ramp{ConnectionRamp::Settings{static_cast<std::size_t>(kMaxConnectionsPerHost),
                                                 CurlMultiTransport::kConnectionRampWait,
                                                 CurlMultiTransport::kConnectionRampSlowWait}};
    std::vector<std::uint64_t> starting;

    void run();
    void takeInbox();
    void cancelTransfer(std::uint64_t id);
    void startWaiting();
    int pollMilliseconds() const;
    void begin(const TransferOrder& order);
    void collectFinished();
    void finish(TransferOutcome outcome) { finishedHandler(std::move(outcome)); }
    void failAllActive(const std::string& error);
    void abandonAll();
    std::unique_ptr<Transfer> detach(CURL* easy);
};

void CurlMultiTransport::Worker::takeInbox() {
    {
        std::lock_guard<std::mutex> lock(inboxMutex);
        taken.swap(inbox);
        cancelsTaken.swap(cancelInbox);
    }
    const auto now = ConnectionRamp::Clock::now();
    for (TransferOrder& order : taken) {
        const std::uint64_t id = order.id;
        ramp.add(id, originOf(order.url), now);
        waiting.emplace(id, std::move(order));
    }
    taken.clear();
    // After the orders, so that a transfer cancelled as soon as it was given is found waiting.
    for (const std::uint64_t id : cancelsTaken) {
        cancelTransfer(id);
    }
    cancelsTaken.clear();
}

void CurlMultiTransport::Worker::cancelTransfer(std::uint64_t id) {
    auto waitingOrder = waiting.find(id);
    if (waitingOrder != waiting.end()) {
        ramp.remove(id, originOf(waitingOrder->second.url), ConnectionRamp::Clock::now());
        waiting.erase(waitingOrder);
        finish(cancelledOutcome(id));
        return;
    }
    for (auto it = active.begin(); it != active.end(); ++it) {
        Transfer& transfer = **it;
        if (transfer.id != id) {
            continue;
        }
        if (!transfer.nearlyDone()) {
            curl_multi_remove_handle(multi, transfer.easy);
            ramp.finished(transfer.origin);
            active.erase(it);
            finish(cancelledOutcome(id));
        }
        return;
    }
}

void CurlMultiTransport::Worker::startWaiting() {
    starting.clear();
    ramp.takeStartable(ConnectionRamp::Clock::now(), starting);
    for (const std::uint64_t id : starting) {
        auto it = waiting.find(id);
        if (it != waiting.end()) {
            const TransferOrder order = std::move(it->second);
            waiting.erase(it);
            begin(order);
        }
    }
}

// Until libcurl's next deadline (it shortens the wait itself), or until the ramp would open
// another connection for transfers that wait.
int CurlMultiTransport::Worker::pollMilliseconds() const {
    const std::optional<ConnectionRamp::Clock::time_point> rampAt = ramp.nextRampTime();
    if (!rampAt) {
        return kIdlePollMilliseconds;
    }
    const auto untilRamp =
        std::chrono::ceil<std::chrono::milliseconds>(*rampAt - ConnectionRamp::Clock::now());
    return static_cast<int>(std::clamp<long long>(untilRamp.count(), 0, kIdlePollMilliseconds));
}

void CurlMultiTransport::Worker::begin(const TransferOrder& order) {
    auto transfer = std::make_unique<Transfer>();
    transfer->id = order.id;
    transfer->origin = originOf(order.url);
    transfer->easy = curl_easy_init();
    if (transfer->easy == nullptr) {
        ramp.finished(transfer->origin);
        finish(failedOutcome(order.id, "HTTP transport could not be initialised"));
        return;
    }
    transfer->configure(order);
    if (curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
        ramp.finished(transfer->origin);
        finish(failedOutcome(order.id, "transfer could not be started"));
        return;
    }
    active.push_back(std::move(transfer));
}

std::unique_ptr<Transfer> CurlMultiTransport::Worker::detach(CURL* easy) {
    for (auto it = active.begin(); it != active.end(); ++it) {
        if ((*it)->easy == easy) {
            std::unique_ptr<Transfer> transfer = std::move(*it);
            active.erase(it);
            curl_multi_remove_handle(multi, easy);
            return transfer;
        }
    }
    return nullptr;
}

void CurlMultiTransport::Worker::collectFinished() {
    int messagesLeft = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &messagesLeft)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        // Read before detaching: the message belongs to the handle.
        const CURLcode result = message->data.result;
        std::unique_ptr<Transfer> transfer = detach(message->easy_handle);
        if (transfer != nullptr) {
            ramp.finished(transfer->origin);
            if (transfer->multiplexed()) {
                ramp.setMultiplexed(transfer->origin);
            }
            finish(transfer->outcome(result));
        }
    }
}

void CurlMultiTransport::Worker::failAllActive(const std::string& error) {
    std::vector<std::unique_ptr<Transfer>> failed;
    failed.swap(active);
    for (auto& transfer : failed) {
        curl_multi_remove_handle(multi, transfer->easy);
        ramp.finished(transfer->origin);
        finish(failedOutcome(transfer->id, error));
    }
}

void CurlMultiTransport::Worker::abandonAll() {
    for (auto& transfer : active) {
        curl_multi_remove_handle(multi, transfer->easy);
    }
    active.clear();
}

void CurlMultiTransport::Worker::run() {
    while (!stopping.load()) {
        takeInbox();
        startWaiting();

        int running = 0;
        CURLMcode code = curl_multi_perform(multi, &running);
        if (code == CURLM_OK) {
            collectFinished();
            // A finished transfer's connection goes to the next waiting one at once.
            startWaiting();
            code = curl_multi_poll(multi, nullptr, 0, pollMilliseconds(), nullptr);
        }
        if (code != CURLM_OK) {
            failAllActive(curl_multi_strerror(code));
        }
    }
    abandonAll();
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] Main thread: starting and shutting down
// ---------------------------------------------------------------------------------------------------

CurlMultiTransport::CurlMultiTransport() : _worker(std::make_unique<Worker>()) {
    initialiseCurl();
    _worker->multi = curl_multi_init();
    if (_worker->multi != nullptr) {
        curl_multi_setopt(_worker->multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxConnectionsPerHost);
        curl_multi_setopt(_worker->multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
        // libcurl's default follows the number of transfers running, so idle connections would be
        // closed whenever few transfers run, and opened again for the next burst.
        curl_multi_setopt(_worker->multi, CURLMOPT_MAXCONNECTS, kMaxCachedConnections);
    }
}

CurlMultiTransport::~CurlMultiTransport() {
    shutdown();
}

void CurlMultiTransport::setFinishedHandler(FinishedHandler handler) {
    _worker->finishedHandler = std::move(handler);
}

void CurlMultiTransport::start(TransferOrder order) {
    Worker& worker = *_worker;
    if (worker.stopping.load()) {
        return;
    }
    if (worker.multi == nullptr) {
        worker.finish(failedOutcome(order.id, "HTTP transport could not be initialised"));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(worker.inboxMutex);
        worker.inbox.push_back(std::move(order));
    }
    if (!worker.thread.joinable()) {
        worker.thread = std::thread([&worker] { worker.run(); });
    } else {
        curl_multi_wakeup(worker.multi);
    }
}

void CurlMultiTransport::cancel(std::uint64_t id) {
    Worker& worker = *_worker;
    if (worker.stopping.load() || worker.multi == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(worker.inboxMutex);
        worker.cancelInbox.push_back(id);
    }
    if (worker.thread.joinable()) {
        curl_multi_wakeup(worker.multi);
    }
}

void CurlMultiTransport::shutdown() {
    Worker& worker = *_worker;
    worker.stopping = true;
    if (worker.thread.joinable()) {
        curl_multi_wakeup(worker.multi);
        worker.thread.join();
    }
    {
        std::lock_guard<std::mutex> lock(worker.inboxMutex);
        worker.inbox.clear();
    }
    if (worker.multi != nullptr) {
        curl_multi_cleanup(worker.multi);
        worker.multi = nullptr;
    }
}

}  // namespace engine::network
