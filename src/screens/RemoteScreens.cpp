#include "screens/RemoteScreens.h"

#include <functional>
#include <memory>
#include <optional>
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

// The screen built from `document` for the screen that asked (`origin`, null for none); null
// when it opens nothing: the user has gone on to another screen, or the document is no screen
// (then `fail` hears why).
Navigate2D* screenForAsker(Navigate2D* origin, const engine::LifetimeToken::Watch& originWatch,
                           const FetchedScreenDocument& document,
                           const std::function<void(const LoadFailure&)>& fail) {
    engine::Director* now = engine::Director::getInstance();
    // The answer belongs to the screen that asked. When the user has gone on to another screen
    // meanwhile it opens nothing (it is kept, so asking again opens it at once).
    if (origin != nullptr &&
        (originWatch.expired() || now->getRunningScene() != origin || now->isSceneChangePending())) {
        return nullptr;
    }
    const std::shared_ptr<const ScreenModel> model = modelOf(document);
    // A page that is no screen (an HTML page, another JSON answer) leaves the user where they
    // were; the notice says why nothing opened.
    if (!model->isScreenDocument) {
        fail(LoadFailure::unreadableDocument(model->notAScreen));
        return nullptr;
    }
    Navigate2D* scene = buildScreen(*model);
    scene->screenPath = document.url;
    return scene;
}

// Once the screen is on its way to the window with the view it wants, the widgets near the view
// ask for their pictures in this frame rather than in the screen's first one, and an offline copy
// says so.
void showOpenedScreen(Navigate2D& scene, const FetchedScreenDocument& document) {
    scene.meetNewWidgets();
    if (document.offlineCopyTime != 0) {
        LoadingStatus::shared().showNotice(describeOfflineCopy(document.url, document.offlineCopyTime));
    }
}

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
    Navigate2D* scene = screenForAsker(origin, opening->originWatch, document, opening->fail);
    if (scene == nullptr) {
        return;
    }
    if (opening->onReady) {
        opening->onReady(scene);
    }
    // The scene is autoreleased, so it lives until the frame ends even if `onReady` kept nothing.
    showOpenedScreen(*scene, document);
    opening->fetch->shown();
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

std::optional<Navigate2D*> openArrivedScreen(const std::string& url) {
    ScreenDocuments& documents = ScreenDocuments::shared();
    // Takes up an answer left on its request for this opening.
    if (documents.isOnItsWay(url) || documents.kept(url) == nullptr) {
        return std::nullopt;
    }
    const auto fail = [&url](const LoadFailure& failure) {
        LoadingStatus::shared().showNotice(describeLoadFailure(url, failure));
    };
    // A kept document, or a failure kept for this opening, is handed over before this returns.
    std::optional<FetchedScreenDocument> document;
    bool failed = false;
    documents.request(
        url, [&document](const FetchedScreenDocument& here) { document = here; },
        [&failed, &fail](const LoadFailure& failure) {
            failed = true;
            fail(failure);
        });
    if (!document) {
        return failed ? std::optional<Navigate2D*>(nullptr) : std::nullopt;
    }
    auto* origin = dynamic_cast<Navigate2D*>(engine::Director::getInstance()->getSceneInCharge());
    Navigate2D* scene = screenForAsker(
        origin, origin != nullptr ? origin->lifetime() : engine::LifetimeToken::Watch(), *document, fail);
    if (scene != nullptr) {
        // Pushed on top, so the screen that asked stays underneath for the toolbar's back.
        engine::Director::getInstance()->pushScene(scene);
        showOpenedScreen(*scene, *document);
    }
    return scene;
}

engine::Scene* openScreen(const std::string& pathOrUrl, bool remote) {
    if (!remote) {
        return loadScreenFromFile(pathOrUrl);
    }
    fetchScreen(pathOrUrl, [](Navigate2D* scene) { engine::Director::getInstance()->pushScene(scene); });
    return nullptr;
}

}  // namespace velnorzui
