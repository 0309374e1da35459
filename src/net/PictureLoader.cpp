#include "net/PictureLoader.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/Director.h"
#include "engine/base/Engine.h"
#include "engine/base/LifetimeToken.h"
#include "engine/base/Scheduler.h"
#include "engine/image/DecodePool.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "navigation/Navigate2D.h"
#include "navigation/ZUINode.h"
#include "net/HttpFetch.h"
#include "net/ImageCompletion.h"
#include "net/PicturePriority.h"
#include "net/ViewGlide.h"

// [SECTION] Widgets waiting for a fetch
// [SECTION] Fetches in flight
// [SECTION] Pictures wanted while the view glides fast
// [SECTION] Loading

namespace velnorzui {

namespace {

// ---------------------------------------------------------------------------------------------------
// [SECTION] Widgets waiting for a fetch
// ---------------------------------------------------------------------------------------------------

bool isSet(const std::shared_ptr<std::atomic<bool>>& flag) {
    return flag != nullptr && flag->load();
}

struct Waiter {
    ZUINode* widget = nullptr;
    engine::LifetimeToken::Watch watch;
    engine::Vec2 centre;
    int finerLevels = 0;
    ImageArrival arrival;
    ImageDropped dropped;
    std::shared_ptr<std::atomic<bool>> withdrawn;

    bool alive() const { return !watch.expired() && !isSet(withdrawn); }
};

Waiter waiterOf(PictureWish& wish) {
    return Waiter{wish.widget,
                  wish.widget->lifetime(),
                  wish.centre,
                  wish.finerLevels,
                  std::move(wish.arrival),
                  std::move(wish.dropped),
                  std::move(wish.withdrawn)};
}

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
    // Seen by the decoders; the only waiter's own flag for a wish that brought one.
    std::shared_ptr<std::atomic<bool>> withdrawn;
    bool joinable = true;

    bool nobodyWaits() const {
        if (sceneWatch.expired()) {
            return true;
        }
        return std::none_of(waiters.begin(), waiters.end(),
                            [](const Waiter& waiter) { return waiter.alive(); });
    }

    // Only fetches whose every widget follows the view are dropped when they leave it.
    bool followsTheView() const {
        return std::none_of(waiters.begin(), waiters.end(),
                            [](const Waiter& waiter) { return waiter.alive() && !waiter.dropped; });
    }

    bool nobodyNear() const {
        return std::none_of(waiters.begin(), waiters.end(), [](const Waiter& waiter) {
            return waiter.alive() && waiter.widget->isNearView();
        });
    }

    bool isUnwanted() const { return nobodyWaits() || (followsTheView() && nobodyNear()); }

    // The most urgent waiter's standing decides.
    double priority() const {
        double best = 0.0;
        bool any = false;
        for (const Waiter& waiter : waiters) {
            if (waiter.alive()) {
                const double priority = standingPriority(waiter);
                best = any ? std::min(best, priority) : priority;
                any = true;
            }
        }
        return any ? best : 0.0;
    }

    double standingPriority(const Waiter& waiter) const {
        PictureStanding standing;
        standing.viewWidthsFromCentre = scene->viewWidthsFromCentre(waiter.centre);
        standing.finerLevels = waiter.finerLevels;
        standing.inView = waiter.widget->isInView();
        return picturePriority(standing);
    }
};

// ---------------------------------------------------------------------------------------------------
// [SECTION] Fetches in flight
// ---------------------------------------------------------------------------------------------------

constexpr std::size_t kFirstSweepSize = 256;

// A picture wanted while its scene's view glided fast, waiting for the glide to slow down.
struct ParkedWish {
    PictureWish wish;
    Navigate2D* scene = nullptr;
    engine::LifetimeToken::Watch sceneWatch;
    engine::LifetimeToken::Watch widgetWatch;
};

// Fetches in flight by URL, part of the program's state in the engine object; main thread only.
struct FetchTable {
    std::vector<ParkedWish> parked;
    bool parkedWatchQueued = false;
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
    if (fetch == nullptr || !fetch->joinable || fetch->scene != scene || fetch->sceneWatch.expired() ||
        fetch->withdrawn->load()) {
        return nullptr;
    }
    return fetch;
}

void remember(const std::shared_ptr<SharedFetch>& fetch, const std::string& url) {
    FetchTable& table = fetchTable();
    if (table.fetches.size() >= table.sweepAtSize) {
        sweepEndedFetches();
        table.sweepAtSize = std::max(kFirstSweepSize, table.fetches.size() * 2);
    }
    // A fetch of its own (a withdrawable wish) does not displace the one others may join.
    const auto found = table.fetches.find(url);
    if (!fetch->joinable && found != table.fetches.end() && !found->second.expired()) {
        return;
    }
    table.fetches[url] = fetch;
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

// ---------------------------------------------------------------------------------------------------
// [SECTION] Pictures wanted while the view glides fast
// ---------------------------------------------------------------------------------------------------

void sendWish(PictureWish wish, Navigate2D* scene);
void watchParked();

void queueParkedWatch() {
    FetchTable& table = fetchTable();
    if (table.parkedWatchQueued) {
        return;
    }
    table.parkedWatchQueued = true;
    engine::Director::getInstance()->getScheduler()->performFunctionInMainThread([] {
        fetchTable().parkedWatchQueued = false;
        watchParked();
    });
}

void park(PictureWish wish, Navigate2D* scene) {
    engine::LifetimeToken::Watch widgetWatch = wish.widget->lifetime();
    fetchTable().parked.push_back(
        ParkedWish{std::move(wish), scene, scene->lifetime(), std::move(widgetWatch)});
    queueParkedWatch();
}

// Once a frame while pictures wait: where the glide has slowed down, the pictures whose widgets
// are still near are sent, in one go so that the HTTP client puts them in line together; the
// others are dropped (the widgets ask again when they come near).
void watchParked() {
    std::vector<ParkedWish> waiting = std::move(fetchTable().parked);
    std::vector<ParkedWish> stay;
    std::vector<ParkedWish> leave;
    for (ParkedWish& parked : waiting) {
        if (parked.sceneWatch.expired() || parked.widgetWatch.expired() || isSet(parked.wish.withdrawn)) {
            continue;
        }
        (glidesFast(*parked.scene) ? stay : leave).push_back(std::move(parked));
    }
    // Moved first: what the widgets do now may park more pictures.
    std::vector<ParkedWish>& table = fetchTable().parked;
    for (ParkedWish& parked : stay) {
        table.push_back(std::move(parked));
    }
    if (!table.empty()) {
        queueParkedWatch();
    }
    for (ParkedWish& parked : leave) {
        if (parked.widgetWatch.expired()) {
            continue;
        }
        if (parked.wish.dropped && !parked.wish.widget->isNearView()) {
            parked.wish.dropped();
        } else {
            sendWish(std::move(parked.wish), parked.scene);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] Loading
// ---------------------------------------------------------------------------------------------------

void fetchPicture(PictureWish wish, Navigate2D* scene) {
    const std::string url = wish.location;
    auto fetch = std::make_shared<SharedFetch>();
    fetch->scene = scene;
    fetch->sceneWatch = scene->lifetime();
    fetch->joinable = wish.withdrawn == nullptr;
    fetch->withdrawn = fetch->joinable ? std::make_shared<std::atomic<bool>>(false) : wish.withdrawn;
    ZUINode* widget = wish.widget;
    fetch->waiters.push_back(waiterOf(wish));
    remember(fetch, url);

    FetchOptions options;
    options.priority = fetch->priority();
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
        [fetch, url, handler = std::move(handler)](engine::network::HttpClient* client,
                                                   engine::network::HttpResponse* response) {
            fetch->answered = true;
            // Judged before the handler takes the body on its way to the decoders.
            const bool failed = acceptedBody(response) == nullptr;
            handler(client, response);
            // A picture the server refused or that never came is no longer on its way: its
            // widgets hear it as a picture that failed (a cancelled fetch is dropped, not answered).
            if (failed) {
                forget(fetch, url);
                deliver(fetch, nullptr);
            }
        },
        std::move(options));
}

// The decoders read the file; the picture is uploaded and handed over while the widget wants it.
void readPicture(PictureWish wish) {
    auto waiter = std::make_shared<Waiter>(waiterOf(wish));
    std::shared_ptr<std::atomic<bool>> withdrawn = waiter->withdrawn;
    engine::LifetimeToken::Watch watch = waiter->watch;
    engine::DecodePool::getInstance()->decodeFile(
        wish.location,
        [waiter, key = wish.location](engine::Image* image) {
            if (!waiter->alive()) {
                return;
            }
            if (image == nullptr) {
                if (waiter->arrival) {
                    waiter->arrival(nullptr);
                }
                return;
            }
            engine::Director::getInstance()->getTextureCache()->addImageAsync(
                image, key, [waiter](engine::Texture2D* texture) {
                    if (waiter->alive() && waiter->arrival) {
                        waiter->arrival(texture);
                    }
                });
        },
        [watch, withdrawn] { return !watch.expired() && !isSet(withdrawn); });
}

void sendWish(PictureWish wish, Navigate2D* scene) {
    if (wish.withdrawn == nullptr) {
        if (std::shared_ptr<SharedFetch> fetch = joinableFetch(wish.location, scene)) {
            fetch->waiters.push_back(waiterOf(wish));
            return;
        }
    }
    fetchPicture(std::move(wish), scene);
}

}  // namespace

void loadPicture(PictureWish wish) {
    Navigate2D* scene = wish.widget->_ownerScene;
    if (scene == nullptr) {
        return;
    }
    if (engine::Texture2D* cached =
            engine::Director::getInstance()->getTextureCache()->getTextureForKey(wish.location)) {
        wish.arrival(cached);
        return;
    }
    if (wish.source == PictureSource::File) {
        readPicture(std::move(wish));
        return;
    }
    if (glidesFast(*scene)) {
        park(std::move(wish), scene);
        return;
    }
    sendWish(std::move(wish), scene);
}

void reviewPicturesSoon() {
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

}  // namespace velnorzui
