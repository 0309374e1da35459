#include "widgets/WidgetImageRequests.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/Director.h"
#include "engine/base/Engine.h"
#include "engine/base/Scheduler.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "navigation/Navigate2D.h"
#include "navigation/ZUINode.h"
#include "net/HttpFetch.h"
#include "net/ImageCompletion.h"

namespace velnorzui {

namespace {

struct Waiter {
    ZUINode* widget = nullptr;
    engine::LifetimeToken::Watch watch;
    ImageArrival arrival;
    ImageDropped dropped;

    bool alive() const { return !watch.expired(); }
};

// One fetch of one URL for the widgets of one scene that wait for it. The request's callbacks own
// it; the table below only watches it, so a fetch that ends in any way (delivered, failed,
// cancelled, or dropped with the client) leaves the table by itself.
struct SharedFetch {
    Navigate2D* scene = nullptr;
    engine::LifetimeToken::Watch sceneWatch;
    std::vector<Waiter> waiters;
    // The response has come: the picture is on its way through the decoders and the upload, out
    // of the HTTP client's reach, so leaving the view withdraws it here (see withdrawAnswered).
    bool answered = false;
    std::shared_ptr<std::atomic<bool>> withdrawn = std::make_shared<std::atomic<bool>>(false);

    bool nobodyWaits() const {
        if (sceneWatch.expired()) {
            return true;
        }
        for (const Waiter& waiter : waiters) {
            if (waiter.alive()) {
                return false;
            }
        }
        return true;
    }

    // Only fetches whose every widget follows the view are dropped when they leave it.
    bool followsTheView() const {
        for (const Waiter& waiter : waiters) {
            if (waiter.alive() && !waiter.dropped) {
                return false;
            }
        }
        return true;
    }

    bool nobodyNear() const {
        for (const Waiter& waiter : waiters) {
            if (waiter.alive() && waiter.widget->isNearView()) {
                return false;
            }
        }
        return true;
    }

    bool isUnwanted() const { return nobodyWaits() || (followsTheView() && nobodyNear()); }

    // The nearest widget's distance from the view's centre, in view widths.
    double priority() const {
        double nearest = -1.0;
        for (const Waiter& waiter : waiters) {
            if (waiter.alive()) {
                const double distance = scene->viewWidthsFromCentre(waiter.widget->getPosition());
                nearest = nearest < 0.0 ? distance : std::min(nearest, distance);
            }
        }
        return engine::network::HttpRequest::kImagePriority + std::max(0.0, nearest);
    }
};

constexpr std::size_t kFirstSweepSize = 256;

// Fetches in flight by URL, part of the program's state in the engine object; main thread only.
struct FetchTable {
    std::unordered_map<std::string, std::weak_ptr<SharedFetch>> fetches;
    // Ended fetches are swept out when the table has grown to this size.
    std::size_t sweepAtSize = kFirstSweepSize;
    bool reviewQueued = false;
};

FetchTable& fetchTable() {
    return engine::Engine::get().programState<FetchTable>();
}

std::unordered_map<std::string, std::weak_ptr<SharedFetch>>& fetchesInFlight() {
    return fetchTable().fetches;
}

// Ended fetches are swept out now and then, so the table stays as small as what is in flight.
void sweepEndedFetches() {
    auto& fetches = fetchesInFlight();
    for (auto it = fetches.begin(); it != fetches.end();) {
        it = it->second.expired() ? fetches.erase(it) : std::next(it);
    }
}

std::shared_ptr<SharedFetch> joinableFetch(const std::string& url, const Navigate2D* scene) {
    auto& fetches = fetchesInFlight();
    const auto found = fetches.find(url);
    if (found == fetches.end()) {
        return nullptr;
    }
    std::shared_ptr<SharedFetch> fetch = found->second.lock();
    if (fetch == nullptr || fetch->scene != scene || fetch->sceneWatch.expired()) {
        return nullptr;
    }
    return fetch;
}

void forget(const std::shared_ptr<SharedFetch>& fetch, const std::string& url) {
    auto& table = fetchesInFlight();
    const auto found = table.find(url);
    if (found != table.end() && found->second.lock() == fetch) {
        table.erase(found);
    }
}

void deliver(const std::shared_ptr<SharedFetch>& fetch, engine::Texture2D* texture) {
    // Arrivals may ask for more pictures; they see this fetch as ended.
    const std::vector<Waiter> waiters = std::move(fetch->waiters);
    fetch->waiters.clear();
    for (const Waiter& waiter : waiters) {
        if (waiter.alive() && waiter.arrival) {
            waiter.arrival(texture);
        }
    }
}

void announceDropped(const std::shared_ptr<SharedFetch>& fetch) {
    const std::vector<Waiter> waiters = std::move(fetch->waiters);
    fetch->waiters.clear();
    for (const Waiter& waiter : waiters) {
        if (waiter.alive() && waiter.dropped) {
            waiter.dropped();
        }
    }
}

// Answered pictures whose widgets all left the view are given up before their decode or upload;
// each of those widgets hears `dropped` and asks again when it comes back (from the disk cache,
// which kept the response). Cost follows the fetches in flight.
void withdrawAnswered() {
    std::vector<std::pair<std::string, std::shared_ptr<SharedFetch>>> leaving;
    for (const auto& [url, watch] : fetchesInFlight()) {
        std::shared_ptr<SharedFetch> fetch = watch.lock();
        if (fetch != nullptr && fetch->answered && !fetch->withdrawn->load() && fetch->isUnwanted()) {
            leaving.emplace_back(url, std::move(fetch));
        }
    }
    // Dropped callbacks may ask for pictures, which changes the table.
    for (auto& [url, fetch] : leaving) {
        fetch->withdrawn->store(true);
        forget(fetch, url);
        announceDropped(fetch);
    }
}

}  // namespace

void reviewImageRequestsSoon() {
    engine::network::HttpClient::getInstance()->reviewRequestsSoon();
    FetchTable& table = fetchTable();
    if (table.reviewQueued) {
        return;
    }
    table.reviewQueued = true;
    engine::Director::getInstance()->getScheduler()->performFunctionInMainThread([] {
        fetchTable().reviewQueued = false;
        withdrawAnswered();
    });
}

void requestWidgetImage(const std::string& url, ZUINode* widget, ImageArrival arrival, ImageDropped dropped) {
    Navigate2D* scene = widget->_ownerScene;
    if (scene == nullptr) {
        return;
    }
    if (engine::Texture2D* cached =
            engine::Director::getInstance()->getTextureCache()->getTextureForKey(url)) {
        arrival(cached);
        return;
    }
    if (std::shared_ptr<SharedFetch> fetch = joinableFetch(url, scene)) {
        fetch->waiters.push_back(Waiter{widget, widget->lifetime(), std::move(arrival), std::move(dropped)});
        return;
    }

    auto fetch = std::make_shared<SharedFetch>();
    fetch->scene = scene;
    fetch->sceneWatch = scene->lifetime();
    fetch->waiters.push_back(Waiter{widget, widget->lifetime(), std::move(arrival), std::move(dropped)});
    FetchTable& inFlight = fetchTable();
    auto& fetches = inFlight.fetches;
    if (fetches.size() >= inFlight.sweepAtSize) {
        sweepEndedFetches();
        inFlight.sweepAtSize = std::max(kFirstSweepSize, fetches.size() * 2);
    }
    fetches[url] = fetch;

    FetchOptions options;
    options.priority = engine::network::HttpRequest::kImagePriority +
                       static_cast<double>(scene->viewWidthsFromCentre(widget->getPosition()));
    options.isCancelled = [fetch] { return fetch->isUnwanted(); };
    options.priorityUpdate = [fetch] { return fetch->nobodyWaits() ? 0.0 : fetch->priority(); };
    options.onDropped = [fetch, url] {
        forget(fetch, url);
        announceDropped(fetch);
    };
    options.withdrawn = fetch->withdrawn;
    engine::network::HttpRequestCallback handler = makeWidgetImageHandler(
        url, widget, 0.0f,
        [fetch](CallData* record) {
            forget(fetch, record->url);
            engine::Sprite* sprite = createSpriteFromRecord(*record);
            deliver(fetch, sprite != nullptr ? sprite->getTexture() : nullptr);
        },
        options.withdrawn);
    sendGetRequest(
        url,
        [fetch, handler = std::move(handler)](engine::network::HttpClient* client,
                                              engine::network::HttpResponse* response) {
            fetch->answered = true;
            handler(client, response);
        },
        std::move(options));
}

}  // namespace velnorzui
