#include "screens/RemoteScreens.h"

#include <functional>
#include <memory>
#include <utility>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "net/LoadFailure.h"
#include "net/OfflineCopyNotice.h"
#include "screens/LoadingStatus.h"
#include "screens/ScreenBuilder.h"
#include "screens/ScreenDocuments.h"
#include "screens/ScreenLoader.h"

namespace velnorzui {

void fetchScreen(const std::string& url, std::function<void(Navigate2D*)> onReady) {
    fetchScreen(url, std::move(onReady), ScreenDocuments::Freshness::KeptCopyWillDo);
}

namespace {

// What an answer for a screen needs to open it on the screen that asked for it.
struct ScreenOpening {
    std::function<void(Navigate2D*)> onReady;
    std::function<void(const LoadFailure&)> fail;
    std::shared_ptr<LoadingStatus::Fetch> fetch;
    Navigate2D* origin = nullptr;
    engine::LifetimeToken::Watch originWatch;
};

void openFetchedScreen(const std::shared_ptr<const ScreenOpening>& opening,
                       const FetchedScreenDocument& document) {
    engine::Director* now = engine::Director::getInstance();
    Navigate2D* origin = opening->origin;
    // A screen named on the command line is asked for before the first frame, by the scene about
    // to run; its answer (a kept copy comes at once) may come in that frame before the scene has
    // started to run. It opens once it runs, in the next frame.
    if (origin != nullptr && !opening->originWatch.expired() && now->getRunningScene() == nullptr &&
        now->getSceneInCharge() == origin) {
        now->getScheduler()->performFunctionInMainThread(
            [opening, document] { openFetchedScreen(opening, document); });
        return;
    }
    // The answer belongs to the screen that asked. When the user has gone on to another screen
    // meanwhile it opens nothing (it is kept, so asking again opens it at once).
    if (origin != nullptr &&
        (opening->originWatch.expired() || now->getRunningScene() != origin || now->isSceneChangePending())) {
        return;
    }
    const std::shared_ptr<const ScreenModel> model = modelOf(document);
    // A page that is no screen (an HTML page, another JSON answer) leaves the user where they
    // were; the notice says why nothing opened.
    if (!model->isScreenDocument) {
        opening->fail(LoadFailure::unreadableDocument(model->notAScreen));
        return;
    }
    Navigate2D* scene = buildScreen(*model);
    scene->screenPath = document.url;
    if (opening->onReady) {
        opening->onReady(scene);
    }
    // Once `onReady` has set the view it wants, the widgets near it ask for their pictures in
    // this frame rather than in the scene's first one. The scene is autoreleased, so it lives
    // until the frame ends even if `onReady` kept nothing.
    scene->meetNewWidgets();
    opening->fetch->shown();
    if (document.offlineCopyTime != 0) {
        LoadingStatus::shared().showNotice(describeOfflineCopy(document.url, document.offlineCopyTime));
    }
}

}  // namespace

void fetchScreen(const std::string& url, std::function<void(Navigate2D*)> onReady,
                 ScreenDocuments::Freshness freshness, ScreenFailure onFailure) {
    // The user waits on the screen they are on, and on the showcase beside the jump they tapped.
    LoadingStatus& status = LoadingStatus::shared();
    engine::Director* director = engine::Director::getInstance();
    // Before the first frame (a screen named on the command line) the scene about to run asks.
    auto* origin = dynamic_cast<Navigate2D*>(director->getSceneInCharge());
    const std::shared_ptr<LoadingStatus::Fetch> fetch = status.begin(origin, status.tappedJump());

    auto fail = [url, fetch, onFailure = std::move(onFailure)](const LoadFailure& failure) {
        fetch->failed(describeLoadFailure(url, failure));
        if (onFailure) {
            onFailure(failure);
        }
    };
    auto opening = std::make_shared<const ScreenOpening>(
        ScreenOpening{std::move(onReady), fail, fetch, origin,
                      origin != nullptr ? origin->lifetime() : engine::LifetimeToken::Watch()});
    ScreenDocuments::shared().request(
        url, [opening](const FetchedScreenDocument& document) { openFetchedScreen(opening, document); },
        std::move(fail), freshness);
}

engine::Scene* openScreen(const std::string& pathOrUrl, bool remote) {
    if (!remote) {
        return loadScreenFromFile(pathOrUrl);
    }
    fetchScreen(pathOrUrl, [](Navigate2D* scene) { engine::Director::getInstance()->pushScene(scene); });
    return nullptr;
}

}  // namespace velnorzui
