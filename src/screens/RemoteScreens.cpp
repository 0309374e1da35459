#include "screens/RemoteScreens.h"

#include <memory>
#include <utility>

#include "engine/base/Director.h"
#include "net/HttpFetch.h"
#include "net/LoadFailure.h"
#include "net/OfflineCopyNotice.h"
#include "screens/LoadingStatus.h"
#include "screens/ScreenBuilder.h"
#include "screens/ScreenLoader.h"

namespace velnorzui {

void fetchScreen(const std::string& url, std::function<void(Navigate2D*)> onReady) {
    // The user waits on the screen they are on, and on the showcase beside the jump they tapped.
    LoadingStatus& status = LoadingStatus::shared();
    auto* origin = dynamic_cast<Navigate2D*>(engine::Director::getInstance()->getRunningScene());
    const std::shared_ptr<LoadingStatus::Fetch> fetch = status.begin(origin, status.tappedJump());

    auto complete = [onReady = std::move(onReady), fetch](CallData* record) {
        // The handler appended the terminator, so the body reads as text.
        bool documentRead = false;
        Navigate2D* scene = buildFetchedScreen(record->body.data(), record->url, nullptr, &documentRead);
        if (scene == nullptr) {
            return;
        }
        scene->screenPath = record->url;
        if (onReady) {
            onReady(scene);
        }
        // Once `onReady` has set the view it wants, the widgets near it ask for their pictures in
        // this frame rather than in the scene's first one. The scene is autoreleased, so it lives
        // until the frame ends even if `onReady` kept nothing.
        scene->meetNewWidgets();
        // A body that is no screen document still opens the empty screen; the notice says why
        // it is empty.
        if (documentRead && record->offlineCopyTime != 0) {
            fetch->shown();
            LoadingStatus::shared().showNotice(describeOfflineCopy(record->url, record->offlineCopyTime));
        } else if (documentRead) {
            fetch->shown();
        } else {
            fetch->failed(describeLoadFailure(record->url, LoadFailure::unreadableDocument()));
        }
    };
    auto fail = [url, fetch](const LoadFailure& failure) {
        fetch->failed(describeLoadFailure(url, failure));
    };
    fetchScreenDocument(url, std::move(complete), std::move(fail));
}

engine::Scene* openScreen(const std::string& pathOrUrl, bool remote) {
    if (!remote) {
        return loadScreenFromFile(pathOrUrl);
    }
    fetchScreen(pathOrUrl, [](Navigate2D* scene) { engine::Director::getInstance()->pushScene(scene); });
    return nullptr;
}

}  // namespace velnorzui
